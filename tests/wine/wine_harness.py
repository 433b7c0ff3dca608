"""Shared harness of the wine suites: Ludmark.exe of the Windows build, run under wine.

Every suite runs as

    python3 test_x.py --bin-dir LINUX_BIN --windows-bin WINDOWS_BIN --prefix DIR
                      --release-zip ZIP [unittest arguments]

LINUX_BIN holds `ludmark-plcsim`, WINDOWS_BIN `Ludmark.exe` and `snap7.dll`, ZIP is the release
package. Before its first case a suite creates a fresh wine prefix at DIR (its drive_c is C:\\);
after its last case it stops that prefix's wineserver, and removes the prefix when every case
passed (a failed suite leaves it for a look inside).

The prefix keeps one wineserver and wine's own background processes for the whole suite, all
started with their standard streams on /dev/null. A wine process started later would otherwise
start them itself, they would inherit the pipes that capture the sensor's output, and every run
would wait for them to exit. The wineserver outlasts its last program by a minute only, so a
suite that is killed leaves nothing running for long.

A sensor home is a folder below drive_c holding copies of Ludmark.exe and snap7.dll (the sensor
recognises its home directory by a file with its own name in it); the simulated PLC and the
trace checks come from the Linux end-to-end harness.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "e2e"))

import harness  # noqa: E402  (the Linux end-to-end harness, found through the path above)
from harness import crlf, loopback_addresses  # noqa: E402,F401  (re-exported for the suites)
from result_documents import (  # noqa: E402,F401  (re-exported for the suites)
    block_document, early_error_document, error_document, range_document)

WINDOWS_BIN = None
RELEASE_ZIP = None
WINE = None

PROGRAM_FILES = ("Ludmark.exe", "snap7.dll")
PREFIX_TIMEOUT = 180.0
# How long the wineserver waits after the last wine program before it ends, far above any pause
# between two runs of a suite.
SERVER_LINGER_SECONDS = 60


class WinePrefix:
    """One wine prefix and the environment that runs wine programs in it."""

    def __init__(self, path):
        self.path = os.path.abspath(path)
        self.drive_c = os.path.join(self.path, "drive_c")
        # The output of the prefix's own wine commands, beside the prefix.
        self.log_path = self.path + ".log"
        self.environment = dict(
            os.environ, WINEPREFIX=self.path, WINEDEBUG="-all",
            # No Mono and no Gecko: the sensor needs neither, and their installers only ask.
            WINEDLLOVERRIDES="mscoree,mshtml=")

    def create(self):
        """A fresh prefix with its wineserver and background processes running."""
        if os.path.isdir(self.path):
            self.stop()  # whatever a killed run of the suite left behind
        shutil.rmtree(self.path, ignore_errors=True)
        if os.path.exists(self.log_path):
            os.remove(self.log_path)
        os.makedirs(self.path)
        self._quiet("wineserver", f"-p{SERVER_LINGER_SECONDS}")
        self._quiet("wineboot", "--init")
        return self

    def stop(self):
        """Stops the prefix's wineserver and with it every wine process of the prefix."""
        self._quiet("wineserver", "-k", check=False)

    def _quiet(self, *command, check=True):
        # Output goes to a file: a pipe would be held open by the background processes.
        with open(self.log_path, "ab") as log:
            completed = subprocess.run(command, env=self.environment, stdin=subprocess.DEVNULL,
                                       stdout=log, stderr=log, timeout=PREFIX_TIMEOUT)
        if check and completed.returncode != 0:
            with open(self.log_path, "rb") as log:
                text = log.read().decode("latin-1")
            raise RuntimeError(f"{' '.join(command)} exited with {completed.returncode}:\n{text}")

    def unix_path(self, windows_path):
        """The Linux path of a path on C:, such as C:\\Sensors\\Plant.Prf."""
        drive, _, rest = windows_path.partition(":")
        if drive.upper() != "C":
            raise ValueError(f"{windows_path} is not on C:")
        return os.path.join(self.drive_c, *[part for part in rest.split("\\") if part])

    def windows_path(self, unix_path):
        """The path wine shows for a Linux path: below drive_c on C:, anywhere else on Z:."""
        unix_path = os.path.realpath(unix_path)
        relative = os.path.relpath(unix_path, os.path.realpath(self.drive_c))
        if relative == os.curdir:
            return "C:\\"
        if not relative.startswith(os.pardir):
            return "C:\\" + relative.replace("/", "\\")
        return "Z:" + unix_path.replace("/", "\\")

    def start(self, program, *arguments, cwd):
        """Starts `program` (a Windows path) under wine with the Linux folder `cwd` as its
        current directory."""
        return harness.StartedRun(["wine", program, *arguments], cwd, env=self.environment)

    def run(self, program, *arguments, cwd, timeout=harness.SENSOR_TIMEOUT):
        """Runs `program` as start() does and waits for its end."""
        return self.start(program, *arguments, cwd=cwd).finish(timeout)


def main():
    """Runs the calling suite in a fresh wine prefix; hands unknown arguments to unittest."""
    global WINDOWS_BIN, RELEASE_ZIP, WINE
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--bin-dir", required=True)
    parser.add_argument("--windows-bin", required=True)
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--release-zip", required=True)
    known, rest = parser.parse_known_args()
    harness.BIN_DIR = os.path.abspath(known.bin_dir)
    WINDOWS_BIN = os.path.abspath(known.windows_bin)
    RELEASE_ZIP = os.path.abspath(known.release_zip)

    WINE = WinePrefix(known.prefix)
    passed = False
    try:
        WINE.create()
        program = unittest.main(module="__main__", argv=[sys.argv[0]] + rest, verbosity=2,
                                exit=False)
        passed = program.result.wasSuccessful()
    finally:
        WINE.stop()
    if passed:
        shutil.rmtree(WINE.path, ignore_errors=True)
        os.remove(WINE.log_path)
    sys.exit(0 if passed else 1)


def install_program(folder):
    """Copies Ludmark.exe and snap7.dll of the Windows build into the Linux folder `folder`."""
    os.makedirs(folder, exist_ok=True)
    for name in PROGRAM_FILES:
        shutil.copy(os.path.join(WINDOWS_BIN, name), folder)


class WineHome(harness.SensorHome):
    """A sensor home with the program installed: the Linux folder `path` (created if missing),
    by default a fresh folder below C:\\Sensors. remove() deletes the folder."""

    def __init__(self, path=None):
        if path is None:
            base = os.path.join(WINE.drive_c, "Sensors")
            os.makedirs(base, exist_ok=True)
            path = tempfile.mkdtemp(prefix="home-", dir=base)
        self.path = path
        self.windows_path = WINE.windows_path(path)
        install_program(path)

    def start(self, *arguments, cwd=None):
        """Starts this home's Ludmark.exe, by default with the home as start directory."""
        return WINE.start(self.windows_path + "\\Ludmark.exe", *arguments, cwd=cwd or self.path)

    def run(self, *arguments, cwd=None, timeout=harness.SENSOR_TIMEOUT):
        """Runs this home's Ludmark.exe, by default with the home as start directory."""
        return self.start(*arguments, cwd=cwd).finish(timeout)


class WineTestCase(harness.SensorTestCase):
    """The end-to-end test case with a fresh home below drive_c per test."""

    def setUp(self):
        self.maxDiff = None
        self.home = WineHome()
        self.addCleanup(self.home.remove)

    def assertDiagnostic(self, run, kind, message):
        """Exit status 1, nothing on standard output and the one diagnostic line on standard
        error, ended by CR LF as Windows writes a text stream, naming the program file and a
        source location of the code."""
        self.assertEqual(run.stdout, "", "standard output")
        self.assertEqual(run.status, 1, "exit status")
        self.assertRegex(
            run.stderr,
            r"\A" + re.escape(f"{kind} in Ludmark.exe at ") + r"src/[a-z_/]+\.cpp:\d+: "
            + re.escape(message) + r"\r\n\Z")


