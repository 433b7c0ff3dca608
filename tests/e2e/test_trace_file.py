"""The trace file of the Linux sensor: two traced runs at once, a run killed while it waits, files
in the trace file's place (trace_file_cases.py), and a run started with standard descriptors
closed."""

import os

import harness
from trace_file_cases import TraceFileCases


class TraceFile(TraceFileCases, harness.SensorTestCase):
    plc_address, silent_address, refused_address = harness.loopback_addresses(__file__)

    def test_closed_standard_descriptors_keep_the_trace_its_own(self):
        # A closed descriptor would be taken by the next file opened: standard output's by the
        # trace file, and the result document would be written into it.
        for closed in ((1,), (0, 1, 2)):
            with self.subTest(closed=closed):
                self.write_profile()
                run = self.home.start("Profiler.Prf", "Inputs,Strt=0,No=8",
                                      preexec_fn=lambda: [os.close(fd) for fd in closed]).finish()
                self.assertEqual(run.status, 0)
                self.assertEqual(self.trace(), self.s7_trace("Plant Inputs,Strt=0,No=8", [
                    "SPS Get Inputs: Start=0, Items=8, Size=8",
                    "SPS Inputs-Read: OK",
                    "SPS Data-Bytes read: 8 Bytes",
                    *harness.dump_lines(bytes(range(8))),
                ]))


if __name__ == "__main__":
    harness.main()
