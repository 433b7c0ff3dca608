"""The trace file of Ludmark.exe under wine: two traced runs at once, a run killed while it
waits, and a FIFO or a hard link in the trace file's place (trace_file_cases.py)."""

import wine_harness  # first: it puts the Linux end-to-end harness on the path
from trace_file_cases import SPECIAL_FILES, TraceFileCases


class TraceFile(TraceFileCases, wine_harness.WineTestCase):
    plc_address, silent_address, refused_address = wine_harness.loopback_addresses(__file__)
    # Wine shows a Linux symbolic link to a Windows program as the file it points to, with no
    # reparse point: the Windows build can tell only the links Windows makes.
    NOT_A_FILE_OF_ITS_OWN = SPECIAL_FILES


if __name__ == "__main__":
    wine_harness.main()
