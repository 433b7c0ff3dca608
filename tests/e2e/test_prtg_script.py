"""The PrtgScript format, selected by Ludmark.Ini, against the simulated PLC: a table of runs (in
range, a warning, an error, a BOOL alarm, a lookup, a Values run with a missing channel, no PLC,
a bad profile, a number that is none), each object exact but for the channel ids and read by the
checker written from Paessler's schema; units as kinds; ids that stay when lines are added,
moved or a channel renamed with id=; parameters on standard input as on the command line; a
message cut to what PRTG keeps. The exit status is 0 after every run."""

import json
import os
import re
import subprocess

import harness
import prtg_script_checker as checker
from plugin_runs import CHANNELS, MESSAGE, NO_ADDRESS, NOBODY, PLC, REQUEST, VALUES_MESSAGE, tank

ADDRESS, NOBODY_LISTENS = harness.loopback_addresses(__file__)

ID = "ID"  # a channel id, masked in the table (the ids have tests of their own)
READ_TIME = "T"


def channel(name, value, type_name="integer", kind="count", unit=None):
    written = {"id": ID, "name": name, "type": type_name, "kind": kind, "value": value}
    if unit is not None:
        written["display_unit"] = unit
    return written


OWN = [channel("Start at position", 0), channel("Data-Bytes read", 8, kind="size_bytes")]
TANK = channel("Tank level", 4.25, "float", "custom", "m3")


def result(status, message, channels=None):
    document = {"version": 2, "status": status, "message": message}
    if channels is not None:
        document["channels"] = channels
    return document


# name, extra profile lines, where the profile points, request, the object written.
CASES = [
    ("in range", CHANNELS, PLC, REQUEST, result("ok", MESSAGE, OWN + [
        TANK, channel("Boiler temperature", 85.3, "float", "temperature_celsius"),
        channel("Pump on", 1)])),
    ("below a warning", tank("warn=5..8.5 error=0.5..9.5"), PLC, REQUEST,
     result("warning", f"Tank level 4.25 m3 below 5 / {MESSAGE}", OWN + [TANK])),
    ("above an error", tank("warn=..3 error=..4"), PLC, REQUEST,
     result("error", f"Tank level 4.25 m3 above 4 / {MESSAGE}", OWN + [TANK])),
    ("a BOOL alarm", ["Channel....: DB30.DBX6.0 'Overflow' ok=0"], PLC, REQUEST,
     result("error", f"Overflow 1, ok is 0 / {MESSAGE}", OWN + [channel("Overflow", 1)])),
    ("a lookup", ["Channel....: DB30.DBX6.0 'Pump state' lookup=ludmark.onoff"], PLC, REQUEST,
     result("ok", MESSAGE, OWN + [{"id": ID, "name": "Pump state", "type": "lookup",
                                   "lookup_name": "ludmark.onoff", "value": 1}])),
    ("a Values run with a missing channel",
     tank("warn=1..8.5") + ["Channel....: DB99.DBW0:INT 'Flow'"], PLC, "Values",
     result("warning", VALUES_MESSAGE, [channel("Values read", 1),
                                        channel("Read time", READ_TIME, kind="time_milliseconds"),
                                        {"id": ID, "name": "CPU state", "type": "lookup",
                                         "lookup_name": "ludmark.cpustate", "value": 1},
                                        TANK])),
    ("no PLC", CHANNELS, NOBODY, REQUEST,
     result("error",
            f"Unit Connection: SPS TCP : Connection refused ({NOBODY_LISTENS} port 102)")),
    ("a bad profile", CHANNELS, NO_ADDRESS, REQUEST,
     result("error", "Error 1007: Profile Parameters invalid...")),
    ("a number that is none", CHANNELS, PLC, "DBase=30,Strt=0,No=x",
     result("error", "'x' is not a valid integer value")),
]


def masked(document):
    """The object with each channel's id and the read time masked."""
    for item in document.get("channels", []):
        item["id"] = ID
        if item["name"] == "Read time":
            item["value"] = READ_TIME
    return document


class PrtgScript(harness.SensorTestCase):
    plc_address = ADDRESS

    def setUp(self):
        super().setUp()
        self.home.write("Ludmark.Ini", "Output-Form: PrtgScript")

    def write(self, lines, address=PLC, name="Plant.Prf"):
        settings = {"IP-Addr....": {PLC: ADDRESS, NOBODY: NOBODY_LISTENS}.get(address)}
        self.write_profile(name, settings, extra_lines=lines, db_lines=())

    def run_script(self, *arguments, stdin=b""):
        """The run as PRTG's probe makes it: standard input given (and closed); its object,
        checked against the schema, its exit status 0. Returns the object and standard error."""
        completed = subprocess.run([os.path.join(self.home.path, "ludmark"), *arguments],
                                   cwd=self.home.path, input=stdin, capture_output=True,
                                   timeout=harness.SENSOR_TIMEOUT)
        written = completed.stdout.decode("utf-8")
        self.assertEqual(completed.returncode, 0, written + completed.stderr.decode("latin-1"))
        return checker.check(written), completed.stderr.decode("latin-1")

    def ids(self, *arguments):
        document, _ = self.run_script(*arguments)
        return {item["name"]: item["id"] for item in document["channels"]}

    def test_each_run(self):
        for name, lines, address, request, expected in CASES:
            with self.subTest(run=name):
                self.write(lines, address)
                document, stderr = self.run_script("Plant.Prf", request)
                self.assertEqual(masked(document), expected)
                if request.endswith("=x"):
                    self.assertRegex(stderr, r"^ConversionError in ludmark at src/\S+: 'x' is "
                                             r"not a valid integer value\.\n$")
                else:
                    self.assertEqual(stderr, "")

    def test_units_become_kinds_where_prtg_has_one(self):
        units = {"": ("count", None), "%": ("percent", None),
                 "\xb0C": ("temperature_celsius", None), "s": ("time_seconds", None),
                 "ms": ("time_milliseconds", None), "B": ("size_bytes", None),
                 "Bytes": ("size_bytes", None), "bar": ("custom", "bar"),
                 "m\xb3/h": ("custom", "m\u00b3/h"), "C": ("custom", "C")}
        self.write([f"Channel....: DB30.DBW4:INT 'Unit {index}' {unit}"
                    for index, unit in enumerate(units)])
        document, _ = self.run_script("Plant.Prf", REQUEST)
        written = {item["name"]: (item["kind"], item.get("display_unit"))
                   for item in document["channels"][2:]}
        self.assertEqual(written, {f"Unit {index}": kind for index, kind in enumerate(units.values())})

    def test_ids_stay_when_lines_are_added_or_moved_and_with_the_request(self):
        self.write(CHANNELS)
        before = self.ids("Plant.Prf", REQUEST)
        self.assertEqual(len(set(before.values())), len(before))
        # A new channel in front, the others in another order, a comment between.
        self.write(["Channel....: DB30.DBW4:INT 'Boiler pressure'", CHANNELS[2], "* moved",
                    CHANNELS[1], CHANNELS[0]])
        after = self.ids("Plant.Prf", REQUEST)
        self.assertEqual({name: after[name] for name in before}, before)
        self.assertNotIn(after["Boiler pressure"], before.values())
        # The same channel read by a Values run is the same channel.
        self.assertEqual(self.ids("Plant.Prf", "Values")["Tank level"], before["Tank level"])

    def test_id_keeps_a_renamed_channels_history_and_is_taken_once(self):
        self.write(CHANNELS)
        old = self.ids("Plant.Prf", REQUEST)["Tank level"]
        self.write([f"Channel....: DB30.DBD0:REAL 'Tank' m3 id={old}"])
        self.assertEqual(self.ids("Plant.Prf", REQUEST)["Tank"], old)
        self.write(["Channel....: DB30.DBD0:REAL 'Tank' id=12",
                    "Channel....: DB30.DBW4:INT 'Boiler' id=12"])
        document, _ = self.run_script("Plant.Prf", REQUEST)
        self.assertEqual(document, result(
            "error", "Error 1010: Profile line 10: id 12 is the id of the channel of line 9"))

    def test_parameters_on_standard_input_give_the_command_lines_result(self):
        self.write(CHANNELS + ["Channel....: DB99.DBW0:INT 'Flow'"])
        self.write(CHANNELS, name="Boiler room.Prf")
        cases = [
            (["Plant.Prf", REQUEST], b"Plant.Prf " + REQUEST.encode() + b"\n"),
            (["Plant.Prf", "Values"], b"  Plant.Prf\tValues\r\n"),
            (["Boiler room.Prf", REQUEST], b"'Boiler room.Prf' " + REQUEST.encode()),
            (["Boiler room.Prf", REQUEST], b"Boiler\\ room.Prf \"" + REQUEST.encode() + b'"'),
            (["Plant.Prf", "Inputs,Strt=0,No=x"], b"Plant.Prf Inputs,Strt=0,No=x"),
        ]
        for arguments, stdin in cases:
            with self.subTest(stdin=stdin):
                from_arguments, stderr = self.run_script(*arguments)
                from_stdin, stdin_stderr = self.run_script(stdin=stdin)
                self.assertEqual(masked(from_stdin), masked(from_arguments))
                self.assertEqual(stdin_stderr, stderr)
        # Arguments on the command line win; standard input is not read then.
        document, _ = self.run_script("Plant.Prf", REQUEST, stdin=b"Boiler\\ room.Prf Values")
        self.assertEqual(document["message"], MESSAGE)
        # Nothing on either names no profile.
        document, _ = self.run_script()
        self.assertEqual(document, result(
            "error", f"Error 1006: Profile {self.home.path}/ missing..."))

    def test_a_message_is_cut_to_the_2000_characters_prtg_keeps(self):
        # The values outside their limits come in front of the run's message.
        names = [f"Level {index} " + "\xfc" * 200 for index in range(12)]
        self.write([f"Channel....: DB30.DBD0:REAL '{name}' m3 warn=5.." for name in names])
        document, _ = self.run_script("Plant.Prf", REQUEST)
        message = document["message"]
        self.assertEqual(len(message), 2000)
        self.assertTrue(message.endswith("\u00fc..."), message[-20:])
        self.assertTrue(message.startswith(
            f"Level 0 {'ü' * 200} 4.25 m3 below 5 / Level 1 {'ü' * 200} 4.25 m3 below 5 / "),
            message[:500])
        self.assertEqual(document["status"], "warning")
        self.assertEqual(len(document["channels"]), 14)

    def test_the_readme_shows_what_the_example_profile_gives(self):
        with open(os.path.join(harness.ROOT, "examples", "Plant.Prf"), "rb") as file:
            profile = re.sub(rb"(?m)^IP-Addr\.\.\.\.: .*$", b"IP-Addr....: " + ADDRESS.encode(),
                             file.read())
        with open(os.path.join(self.home.path, "Plant.Prf"), "wb") as file:
            file.write(profile)
        with open(os.path.join(harness.ROOT, "README.md"), encoding="utf-8") as file:
            blocks = re.findall(r"(?:^    .*\n)+", file.read(), re.M)
        shown = next(block for block in blocks if block.startswith('    {"version":2,'))
        run = self.run_sensor("Plant.Prf", "Inputs,Strt=0,No=8")
        self.assertSensorRun(run, "".join(line[4:] for line in shown.splitlines()) + "\n")
        checker.check(run.stdout)


if __name__ == "__main__":
    harness.main()
