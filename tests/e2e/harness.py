"""Shared harness of the end-to-end tests.

Every test module runs as `python3 test_x.py --bin-dir DIR [unittest arguments]`, DIR being the
build's bin/ with `ludmark`, `ludmark-plcsim` and `libsnap7.so`. A test class takes a loopback
address of its own, so that CTest can run the modules in parallel; the simulated PLC is started on
it once per class and stopped by its process id. Each module takes its addresses from the one list
of them, tests/support/loopback_addresses.txt, with loopback_addresses(__file__); importing this
harness fails when the list gives an address twice.
Every test gets a fresh home directory: a temp folder holding a file named `ludmark` (a symlink to
the built program, which recognises its home directory by a file with its own name), the
profiles and, where a test wants one, a Ludmark.Ini.
"""

import argparse
import datetime
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.realpath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tools", "plcsim"))

from simulated_plc import READY_TIMEOUT, SimulatedPlc  # noqa: E402  (through the path above)

BIN_DIR = None
LOOPBACK_LIST = os.path.join(ROOT, "tests", "support", "loopback_addresses.txt")

# How long the simulator may take to start, or to refuse its command line.
PLCSIM_READY_TIMEOUT = READY_TIMEOUT
SENSOR_TIMEOUT = 60.0


def read_loopback_list():
    """Each file's loopback addresses from LOOPBACK_LIST, by the file's path from the repository's
    root; fails when a file or an address appears twice, so that no two suites share one."""
    addresses = {}
    owners = {}
    with open(LOOPBACK_LIST, encoding="ascii") as file:
        for line in file:
            fields = line.split("#", 1)[0].split()
            if not fields:
                continue
            path, *taken = fields
            if path in addresses:
                raise AssertionError(f"{LOOPBACK_LIST} names {path} twice")
            for address in taken:
                if address in owners:
                    raise AssertionError(f"{LOOPBACK_LIST} gives {address} to both "
                                         f"{owners[address]} and {path}")
                owners[address] = path
            addresses[path] = taken
    return addresses


LOOPBACK_ADDRESSES = read_loopback_list()


def loopback_addresses(file):
    """The addresses the list gives `file` (a module's __file__), in the list's order."""
    return LOOPBACK_ADDRESSES[os.path.relpath(os.path.realpath(file), ROOT)]


def main():
    """Runs the calling test module: takes --bin-dir, hands everything else to unittest."""
    global BIN_DIR
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--bin-dir", required=True)
    known, rest = parser.parse_known_args()
    BIN_DIR = os.path.abspath(known.bin_dir)
    unittest.main(module="__main__", argv=[sys.argv[0]] + rest, verbosity=2)


def crlf(*lines):
    """The text of `lines`, each ended by CR LF, as the sensor writes its outputs."""
    return "".join(line + "\r\n" for line in lines)


def simulator(address, *options):
    """ludmark-plcsim of BIN_DIR on `address`, with its `options`; not started yet."""
    return SimulatedPlc(os.path.join(BIN_DIR, "ludmark-plcsim"), address, *options)


class SensorRun:
    def __init__(self, completed, seconds):
        self.stdout = completed.stdout.decode("latin-1")
        self.stderr = completed.stderr.decode("latin-1")
        self.status = completed.returncode
        self.seconds = seconds


class StartedRun:
    """A sensor run going on in the background, its outputs collected."""

    def __init__(self, command, cwd, env=None, **options):
        self.started = time.monotonic()
        options.setdefault("stdout", subprocess.PIPE)
        self.process = subprocess.Popen(command, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE, **options)

    def finish(self, timeout=SENSOR_TIMEOUT):
        """Waits for the run's end; a run still going after `timeout` is killed and fails."""
        try:
            stdout, stderr = self.process.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.kill()
            raise
        completed = subprocess.CompletedProcess(self.process.args, self.process.returncode,
                                                stdout or b"", stderr)
        return SensorRun(completed, time.monotonic() - self.started)

    def kill(self):
        """Ends the run at once, as a host does at its time-out."""
        self.process.kill()
        self.process.communicate()


class SensorHome:
    """A temp home directory of the sensor."""

    def __init__(self):
        # The sensor compares against the current directory as the system reports it.
        self.path = os.path.realpath(tempfile.mkdtemp(prefix="ludmark-e2e-"))
        os.symlink(os.path.join(BIN_DIR, "ludmark"), os.path.join(self.path, "ludmark"))

    def remove(self):
        shutil.rmtree(self.path, ignore_errors=True)

    def write(self, name, *lines, encoding="latin-1", mark=b""):
        """Writes a text file of the home directory, lines ended by CR LF as on Windows, after
        the byte order `mark`. With latin-1 every character is one byte, so "\\xc3\\xbc" in a
        line writes those two bytes."""
        with open(os.path.join(self.path, name), "wb") as file:
            file.write(mark + crlf(*lines).encode(encoding))

    def exists(self, name):
        return os.path.exists(os.path.join(self.path, name))

    def start(self, *arguments, **options):
        """Starts the built sensor in the home directory; `options` go to Popen."""
        return StartedRun([os.path.join(self.path, "ludmark"), *arguments], self.path,
                          **options)

    def run(self, *arguments, timeout=SENSOR_TIMEOUT):
        """Runs the built sensor in the home directory."""
        return self.start(*arguments).finish(timeout)

    def read_trace(self):
        """The lines of Profiler.Trc as (time stamp, message) pairs; every line must end in CR LF
        and begin with a valid hh:mm:ss stamp and one blank."""
        with open(os.path.join(self.path, "Profiler.Trc"), "rb") as file:
            text = file.read().decode("latin-1")
        if not text:
            return []
        if not text.endswith("\r\n"):
            raise AssertionError(f"Profiler.Trc does not end in CR LF: {text[-60:]!r}")
        entries = []
        for line in text[:-2].split("\r\n"):
            match = re.fullmatch(r"([01]\d|2[0-3]):([0-5]\d):([0-5]\d) (.*)", line, re.DOTALL)
            if match is None or "\n" in line or "\r" in line:
                raise AssertionError(f"not a trace line ended by CR LF: {line!r}")
            stamp = int(match[1]) * 3600 + int(match[2]) * 60 + int(match[3])
            entries.append((stamp, match[4]))
        return entries


def project_version():
    """CMake's project version: the test commands set it; a script run by hand (bench/time_outs)
    reads it where it is written."""
    if "LUDMARK_VERSION" in os.environ:
        return os.environ["LUDMARK_VERSION"]
    cmake_lists = os.path.join(ROOT, "CMakeLists.txt")
    with open(cmake_lists, encoding="utf-8") as file:
        return re.search(r"project\(Ludmark VERSION ([0-9.]+)", file.read())[1]


# The program's version.
VERSION = project_version()
# The first trace lines of every run that reaches the PLC: the sensor's identity.
IDENTITY_LINE = f"SNS Ludmark Ver {VERSION} / 18.01.22"
# The PLC clock line with its date and time masked by SensorTestCase.trace().
MASKED_CLOCK_LINE = "PDU Date/Time: DD.MM.YY hh:mm"
# The PDU length the Snap7 client asks for, and the simulator grants.
PDU_LENGTH = 480


def dump_lines(data):
    """The trace's hex dump of `data`: 16 bytes a line, with the character column; the last
    short line padded with " .." to at least 40 characters. Used for dumps too long to write out;
    the tests anchor it with lines written out in full."""
    shown = set(b" $-_") | set(range(ord("0"), ord("9") + 1)) | \
        set(range(ord("A"), ord("Z") + 1)) | set(range(ord("a"), ord("z") + 1))
    lines = []
    for offset in range(0, len(data), 16):
        chunk = data[offset:offset + 16]
        cells = "".join(f"{byte:02X} " for byte in chunk)
        if len(chunk) == 16:
            characters = "".join(chr(byte) if byte in shown else "." for byte in chunk)
            lines.append(f"DMP {cells}  {characters}")
        else:
            while len(cells) < 40:
                cells += " .."
            lines.append(f"DMP {cells}")
    return lines


class SensorTestCase(unittest.TestCase):
    """A fresh home per test; with `plc_address` and `start_plc`, one simulator per class."""

    plc_address = None
    plc_options = ()
    start_plc = True

    @classmethod
    def setUpClass(cls):
        if BIN_DIR is None:
            raise unittest.SkipTest("run through harness.main() with --bin-dir")
        if cls.plc_address and cls.start_plc:
            cls.plc = simulator(cls.plc_address, *cls.plc_options).start()
            cls.addClassCleanup(cls.plc.stop)

    def setUp(self):
        self.maxDiff = None
        self.home = SensorHome()
        self.addCleanup(self.home.remove)

    def profile_lines(self, settings=None, extra_lines=(),
                      db_lines=("* DB10: Setpoints", "* DB20: Archive")):
        """The lines of a profile for this class's address. `settings` maps setting names (the 11
        characters before the colon) to values that replace or add to the defaults; None leaves
        a line out. The first line is a comment: it begins with no setting name. `db_lines`
        describe data blocks; `extra_lines` (such as channel lines) end the profile."""
        values = {
            "IP-Addr....": self.plc_address,
            "SPS-Rack...": "0",
            "SPS-Slot...": "2",
            "SPS-Type...": "S7 - 300",
            "SPS-ConTyp.": "PG",
            "SPS-Profile": "Plant",
            "Description": "Boiler room",
        }
        values.update(settings or {})
        lines = ["Profile of the simulated PLC, written by the end-to-end tests"]
        lines += [f"{key}: {value}" for key, value in values.items() if value is not None]
        return lines + list(db_lines) + list(extra_lines)

    def write_profile(self, name="Profiler.Prf", settings=None, **options):
        """Writes the profile_lines(settings, ...) as `name` into the home directory."""
        self.home.write(name, *self.profile_lines(settings, **options))

    def run_sensor(self, *arguments, **options):
        return self.home.run(*arguments, **options)

    def assertSensorRun(self, run, stdout, status=0, stderr=""):
        self.assertEqual(run.stdout, stdout, "standard output")
        self.assertEqual(run.stderr, stderr, "standard error")
        self.assertEqual(run.status, status, "exit status")

    def assertDocumentText(self, document, text):
        """`document` is pure ASCII, and strict XML parsers (Python's and xmllint) read it to a
        Prtg document whose one <Text> holds `text`."""
        data = document.encode("latin-1")
        self.assertTrue(data.isascii(), f"the document is not ASCII: {document!r}")
        root = xml.etree.ElementTree.fromstring(data)
        self.assertEqual(root.tag, "Prtg")
        self.assertEqual([element.text for element in root.iter("Text")], [text], "xml.etree")
        lint = subprocess.run(["xmllint", "--xpath", "string(/Prtg/Text)", "-"], input=data,
                              capture_output=True, timeout=SENSOR_TIMEOUT)
        self.assertEqual(lint.returncode, 0, lint.stderr.decode("latin-1"))
        self.assertEqual(lint.stdout.decode("utf-8").rstrip("\n"), text, "xmllint")

    def trace(self):
        """The messages of Profiler.Trc, the PLC clock line masked after it has been checked
        against this machine's clock (the simulator answers with its local time)."""
        messages = [message for _, message in self.home.read_trace()]
        for index, message in enumerate(messages):
            if message.startswith("PDU Date/Time: "):
                self.assertPlcClock(message)
                messages[index] = MASKED_CLOCK_LINE
        return messages

    def assertPlcClock(self, message):
        match = re.fullmatch(r"PDU Date/Time: (\d\d)\.(\d\d)\.(\d\d) (\d\d):(\d\d)", message)
        self.assertIsNotNone(match, f"clock line {message!r} is not 'DD.MM.YY hh:mm'")
        day, month, year, hour, minute = (int(part) for part in match.groups())
        now = datetime.datetime.now()
        clock = datetime.datetime(2000 + year, month, day, hour, minute)
        self.assertLess(abs((clock - now).total_seconds()), 180,
                        f"PLC clock {message!r} is not the time of {now:%d.%m.%y %H:%M}")

    def s7_trace(self, params, reading, *, address=None, plc_type="S7-300",
                 connection_type="PG", rack=0, slot=2):
        """The full trace of a traced run on the S7 way that connects at the first attempt;
        `reading` holds the lines between the clock line and the closing line."""
        address = address or self.plc_address
        return [
            IDENTITY_LINE,
            "SNS Params: " + params,
            f"SNS IP={address},SPS={plc_type}",
            "SPS Starting Connection...",
            "SPS Connection-Type: " + connection_type,
            "SPS Unit Connection: OK",
            f"SPS Connected: {address} Rack={rack}, Slot={slot}",
            f"PDU Requested = {PDU_LENGTH}",
            f"PDU Negotiated = {PDU_LENGTH}",
            MASKED_CLOCK_LINE,
            *reading,
            "SPS Ending Connection...",
        ]
