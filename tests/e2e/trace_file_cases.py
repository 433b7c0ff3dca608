"""The trace file Profiler.Trc under concurrency, kills and files in its place, for the Linux and
the wine suites alike: a test class mixes TraceFileCases into its harness's test case and names
three loopback addresses, `plc_address` (the simulated PLC), `silent_address` (a PLC that falls
silent after connecting) and `refused_address` (nothing listens)."""

import os
import shutil
import tempfile
import time

import harness
from harness import crlf, dump_lines
import hostile_plc
from hostile_plc import SILENCE
from result_documents import block_document, error_document, tried

TRACE = "Profiler.Trc"
TRACE_FAILED = crlf("* Trace-File failed...")
# The first run holds the trace file for the two seconds before its retry; the second starts
# while it does.
SECOND_RUN_AFTER = 0.3
WAIT_BOUND = 30.0      # a run that waits longer on something in the trace file's place hangs

DB20_BYTES = bytes(i % 251 for i in range(65535))
REFUSED_PARAMS = ("Refused.Prf", "Inputs,Strt=0,No=8", "Profiler.Prf")
BLOCK_PARAMS = ("Profiler.Prf", "DataBase,DbNo=20")
KEPT_TEXT = b"a file the trace must not touch\r\n"

# What may stand in the trace file's place, made by a function of the home folder and the path of
# a file outside it that must stay as it is.
SPECIAL_FILES = [
    ("a FIFO", lambda home, outside: os.mkfifo(os.path.join(home, TRACE))),
    ("a hard link", lambda home, outside: os.link(outside, os.path.join(home, TRACE))),
]
SYMBOLIC_LINKS = [
    ("a symbolic link to a file", lambda home, outside: os.symlink(
        outside, os.path.join(home, TRACE))),
    ("a symbolic link to nowhere", lambda home, outside: os.symlink(
        outside + ".new", os.path.join(home, TRACE))),
]


class TraceFileCases:
    plc_address = None
    silent_address = None
    refused_address = None

    def refused_trace(self):
        return [
            harness.IDENTITY_LINE,
            "SNS Params: " + " ".join(REFUSED_PARAMS),
            f"SNS IP={self.refused_address},SPS=S7-300",
            "SPS Starting Connection...",
            "SPS Connection-Type: PG",
            "SPS Connection failed - Retry",
            "SPS Unit Connection --> SPS TCP : Connection refused" + tried(self.refused_address),
            "SPS Ending Connection...",
        ]

    def block_trace(self):
        return self.s7_trace("Plant DataBase,DbNo=20", [
            "SPS DB-Get: OK", "DBS DataBase-Size is 65535 Bytes", *dump_lines(DB20_BYTES)])

    def trace_path(self):
        return os.path.join(self.home.path, TRACE)

    def test_two_traced_runs_at_once_leave_one_whole_trace(self):
        # The one run waits for the other to finish with the file, then writes its own trace.
        self.write_profile()
        self.write_profile("Refused.Prf", settings={"IP-Addr....": self.refused_address})
        refused_result = error_document("Unit Connection: SPS TCP : Connection refused" +
                                        tried(self.refused_address))
        block_result = block_document(
            20, 65535, "(SPS) Boiler room: DB-Reading: DataBase,DbNo=20 / Archive")
        for first, second in ((REFUSED_PARAMS, BLOCK_PARAMS), (BLOCK_PARAMS, REFUSED_PARAMS)):
            with self.subTest(first=first):
                first_run = self.home.start(*first)
                time.sleep(SECOND_RUN_AFTER)
                second_run = self.home.start(*second)
                runs = {first: first_run.finish(), second: second_run.finish()}
                self.assertSensorRun(runs[REFUSED_PARAMS], refused_result)
                self.assertSensorRun(runs[BLOCK_PARAMS], block_result)
                self.assertIn(self.trace(), [self.refused_trace(), self.block_trace()])

    def test_killed_run_leaves_the_lines_written_so_far(self):
        # The PLC takes the connection and falls silent at the clock request: the host's
        # time-out kills the run while it waits.
        plc = hostile_plc.HostilePlc(self.silent_address, answers={
            "clock": lambda plc, request: [SILENCE]})
        self.addCleanup(plc.stop)
        self.write_profile(settings={"IP-Addr....": self.silent_address})
        run = self.home.start("Profiler.Prf", "Inputs,Strt=0,No=8")
        deadline = time.monotonic() + WAIT_BOUND
        while "clock" not in plc.kinds():
            self.assertLess(time.monotonic(), deadline, "the run never asked for the clock")
            time.sleep(0.05)
        run.kill()
        self.assertEqual(self.trace(), [
            harness.IDENTITY_LINE,
            "SNS Params: Plant Inputs,Strt=0,No=8",
            f"SNS IP={self.silent_address},SPS=S7-300",
            "SPS Starting Connection...",
            "SPS Connection-Type: PG",
            "SPS Unit Connection: OK",
            f"SPS Connected: {self.silent_address} Rack=0, Slot=2",
            f"PDU Requested = {harness.PDU_LENGTH}",
            f"PDU Negotiated = {harness.PDU_LENGTH}",
        ])

    NOT_A_FILE_OF_ITS_OWN = SPECIAL_FILES + SYMBOLIC_LINKS

    def test_trace_file_must_be_a_plain_file_of_its_own(self):
        for what, make in self.NOT_A_FILE_OF_ITS_OWN:
            with self.subTest(what):
                # Beside the home, on the same file system, so that a hard link can be made.
                outside = tempfile.mkdtemp(dir=os.path.dirname(self.home.path))
                self.addCleanup(shutil.rmtree, outside)
                kept = os.path.join(outside, "Kept.Txt")
                with open(kept, "wb") as file:
                    file.write(KEPT_TEXT)
                self.write_profile()
                if os.path.lexists(self.trace_path()):
                    os.remove(self.trace_path())
                make(self.home.path, kept)
                run = self.home.run("Profiler.Prf", "Inputs,Strt=0,No=8", timeout=WAIT_BOUND)
                self.assertSensorRun(run, TRACE_FAILED)
                self.assertFalse(os.path.lexists(kept + ".new"), "file created through the link")
                with open(kept, "rb") as file:
                    self.assertEqual(file.read(), KEPT_TEXT)
