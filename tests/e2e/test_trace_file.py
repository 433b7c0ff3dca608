"""The trace file of the Linux sensor: two traced runs at once, a run killed while it waits, and
files in the trace file's place (trace_file_cases.py)."""

import harness
from trace_file_cases import TraceFileCases


class TraceFile(TraceFileCases, harness.SensorTestCase):
    plc_address = "127.0.0.190"
    silent_address = "127.0.0.191"
    refused_address = "127.0.0.192"


if __name__ == "__main__":
    harness.main()
