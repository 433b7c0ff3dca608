"""The built sensor under valgrind's memcheck: no invalid access, no uninitialised value that
decides anything, and no memory lost, whichever way a run ends. A lost Snap7 client handle shows
as a definite leak, so these runs also prove that the handle is destroyed on each ending.

Runs through the end-to-end harness (tests/e2e), with the simulated PLC on one of its loopback
addresses and nothing listening on the other."""

import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

import harness  # noqa: E402
from result_documents import (  # noqa: E402
    NO_SUCH_BLOCK_ADVICE, block_document, error_document, tried)

PLC, NOBODY_LISTENS = harness.loopback_addresses(__file__)

# Exit status of a run in which memcheck found an error or a definite or indirect leak.
MEMCHECK_FAILED = 99
# Valgrind makes the sensor some twenty to fifty times slower.
VALGRIND_TIMEOUT = 240.0


class MemcheckRun(harness.SensorTestCase):
    """Runs the sensor of the test's home directory under memcheck."""

    def run_under_memcheck(self, *arguments):
        valgrind = shutil.which("valgrind")
        if valgrind is None:
            self.fail("valgrind not found: apt-get install valgrind (scripts/check does)")
        log = os.path.join(self.home.path, "memcheck.log")
        command = [
            valgrind, "--tool=memcheck", "--leak-check=full",
            "--show-leak-kinds=definite,indirect", "--errors-for-leak-kinds=definite,indirect",
            "--track-origins=yes", f"--error-exitcode={MEMCHECK_FAILED}", f"--log-file={log}",
            os.path.join(self.home.path, "ludmark"), *arguments]
        started = time.monotonic()
        completed = subprocess.run(command, cwd=self.home.path, stdin=subprocess.DEVNULL,
                                   capture_output=True, timeout=VALGRIND_TIMEOUT)
        run = harness.SensorRun(completed, time.monotonic() - started)
        with open(log, encoding="latin-1") as file:
            report = file.read()
        self.assertNotEqual(run.status, MEMCHECK_FAILED, "memcheck found errors:\n" + report)
        self.assertIn("ERROR SUMMARY: 0 errors", report, report)
        return run


class WholeDataBlock(MemcheckRun):
    plc_address = PLC

    def test_traced_upload_of_the_largest_block(self):
        self.write_profile()
        run = self.run_under_memcheck("Profiler.Prf", "DataBase,DbNo=20")
        self.assertSensorRun(run, block_document(
            20, 65535, "(SPS) Boiler room: DB-Reading: DataBase,DbNo=20 / Archive"))
        trace = self.trace()
        self.assertEqual(trace[12:-1], harness.dump_lines(bytes(i % 251 for i in range(65535))))
        self.assertEqual(trace[-1], "SPS Ending Connection...")

    def test_traced_upload_of_a_block_the_plc_lacks(self):
        self.write_profile()
        run = self.run_under_memcheck("Profiler.Prf", "DataBase,DbNo=5")
        self.assertSensorRun(run, error_document(
            "DB-Get: SPS CPU : Item not available: " + NO_SUCH_BLOCK_ADVICE))
        self.assertEqual(self.trace()[-2:], [
            "SPS DB-Get --> SPS CPU : Item not available", "SPS Ending Connection..."])


class FailedConnection(MemcheckRun):
    plc_address = NOBODY_LISTENS
    start_plc = False

    def test_no_plc_listening(self):
        for name, settings in [
                ("S7 way, with its retry", {}),
                ("LOGO! way", {"SPS-Type...": "LOGO!", "SPS-Local..": "10.00",
                               "SPS-Remote.": "20.00"})]:
            with self.subTest(name):
                self.write_profile(settings=settings)
                run = self.run_under_memcheck("Profiler.Prf", "Inputs,Strt=0,No=8")
                self.assertSensorRun(
                    run, error_document("Unit Connection: SPS TCP : Connection refused" +
                                        tried(self.plc_address)))
                self.assertEqual(self.trace()[-1], "SPS Ending Connection...")


class EarlyEnding(MemcheckRun):
    def test_missing_profile(self):
        run = self.run_under_memcheck("Plant.Prf", "Inputs,Strt=0,No=8")
        self.assertSensorRun(run, harness.crlf(
            "<Prtg>", "", "<Error>1</Error>",
            f"<Text>Error 1006: Profile {self.home.path}/Plant.Prf missing...</Text>", "",
            "</Prtg>"))


if __name__ == "__main__":
    harness.main()
