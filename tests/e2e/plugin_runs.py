"""Runs of the plug-in formats against the simulated PLC, shared by the Linux and the wine suites:
the profile's channel lines, its address and the request, then for Nagios, Checkmk and Json the
exact standard output (Json as the object it parses to) and the exit status."""

import json
import re
import struct
import xml.etree.ElementTree

import plugin_checkers as check

from result_documents import NO_SUCH_BLOCK_ADVICE

# Where a profile points: the suite's simulated PLC, an address where nothing listens, or
# nowhere (the profile lacks its IP-Addr.... line).
PLC, NOBODY, NO_ADDRESS = "the PLC", "nobody", None
# A refused connection names the address it tried: a suite writes the address where nothing
# listens as NOBODY_SHOWN.
NOBODY_SHOWN = "NOBODY"
REFUSED = f"Unit Connection: SPS TCP : Connection refused ({NOBODY_SHOWN} port 102)"

REQUEST = "DBase=30,Strt=0,No=8"
SERVICE = f'"Ludmark Plant {REQUEST}"'
MESSAGE = f"(SPS) Boiler room: DBase-Reading: {REQUEST}"
TANK_LIMITS = "warn=1..8.5 error=0.5..9.5"
# The simulated PLC's DB30 holds the REAL 4.25 at DBD0, the INT 853 at DBW4, bit 6.0 set.
CHANNELS = [
    f"Channel....: DB30.DBD0:REAL 'Tank level' m3 {TANK_LIMITS}",
    "Channel....: DB30.DBW4:INT 'Boiler temperature' \xb0C scale=0.1 warn=..90",
    "Channel....: DB30.DBX6.0 'Pump on' ok=1",
]


def tank(limits):
    return [f"Channel....: DB30.DBD0:REAL 'Tank level' m3 {limits}"]


def own_channels(size=8):
    """The run's own two channels in Json."""
    return [{"name": "Start at position", "value": 0, "unit": None, "limits": None, "state": "ok"},
            {"name": "Data-Bytes read", "value": size, "unit": "Bytes", "limits": None,
             "state": "ok"}]


def tank_json(warning, error, state):
    return {"name": "Tank level", "value": 4.25, "unit": "m3",
            "limits": {"warning": warning, "error": error}, "state": state}


def run_json(state, message, error=None, channels=()):
    return {"state": state, "message": message, "error": error, "channels": list(channels)}


# A Values run's read time differs from run to run: both sides show it as READ_TIME (see
# masked_read_time).
READ_TIME = "T"
VALUES_MESSAGE = ("(SPS) Boiler room: Values-Reading: Values / missing 'Flow' DB99.DBW0: "
                  "SPS CPU : Item not available: " + NO_SUCH_BLOCK_ADVICE.replace("; ", ", "))


def masked_read_time(output_form, written):
    """The output with the Values run's read time written as READ_TIME."""
    if output_form == "Json":
        return re.sub(r'("name":"Read time","value":)\d+', rf'\1"{READ_TIME}"', written)
    return re.sub(r"(Read time'=|Read time: |Read_time=)\d+", rf"\g<1>{READ_TIME}", written)


NO_SUCH_BLOCK = ("DBase-Read: SPS CPU : Item not available: the PLC has no such data block, check "
                 "its number")

NAGIOS_OWN = "'Start at position'=0 'Data-Bytes read'=8B"
NAGIOS_OWN_LINES = "Start at position: 0\nData-Bytes read: 8 Bytes\n"
CHECKMK_OWN = "Start_at_position=0|Data_Bytes_read=8"

# name, extra profile lines, where the profile points, request;
# then per format its standard output and exit status.
CASES = [
    ("in range", CHANNELS, PLC, REQUEST,
     (f"LUDMARK OK - {MESSAGE} | {NAGIOS_OWN} 'Tank level [m3]'=4.25;1:8.5;0.5:9.5 "
      "'Boiler temperature'=85.3C;~:90 'Pump on'=1;;1:1;0;1\n"
      f"{NAGIOS_OWN_LINES}Tank level: 4.25 m3\nBoiler temperature: 85.3 \u00b0C\nPump on: 1\n", 0),
     (f"P {SERVICE} {CHECKMK_OWN}|Tank_level=4.25;1:8.5;0.5:9.5|Boiler_temperature=85.3;90|"
      f"Pump_on=1;;1: {MESSAGE}\n", 0),
     (run_json("ok", MESSAGE, channels=own_channels() + [
         tank_json({"low": 1, "high": 8.5}, {"low": 0.5, "high": 9.5}, "ok"),
         {"name": "Boiler temperature", "value": 85.3, "unit": "\u00b0C",
          "limits": {"warning": {"low": None, "high": 90}, "error": None}, "state": "ok"},
         {"name": "Pump on", "value": 1, "unit": None,
          "limits": {"warning": None, "error": {"low": 1, "high": 1}}, "state": "ok"}]), 0)),
    ("below a warning", tank("warn=5..8.5 error=0.5..9.5"), PLC, REQUEST,
     (f"LUDMARK WARNING - Tank level 4.25 m3 below 5 / {MESSAGE} | {NAGIOS_OWN} "
      f"'Tank level [m3]'=4.25;5:8.5;0.5:9.5\n{NAGIOS_OWN_LINES}Tank level: 4.25 m3 (WARNING)\n", 1),
     (f"P {SERVICE} {CHECKMK_OWN}|Tank_level=4.25;5:8.5;0.5:9.5 "
      f"Tank level 4.25 m3 below 5 / {MESSAGE}\n", 0),
     (run_json("warning", f"Tank level 4.25 m3 below 5 / {MESSAGE}", channels=own_channels() + [
         tank_json({"low": 5, "high": 8.5}, {"low": 0.5, "high": 9.5}, "warning")]), 0)),
    ("above an error", tank("warn=..3 error=..4"), PLC, REQUEST,
     (f"LUDMARK CRITICAL - Tank level 4.25 m3 above 4 / {MESSAGE} | {NAGIOS_OWN} "
      f"'Tank level [m3]'=4.25;~:3;~:4\n{NAGIOS_OWN_LINES}Tank level: 4.25 m3 (CRITICAL)\n", 2),
     (f"P {SERVICE} {CHECKMK_OWN}|Tank_level=4.25;3;4 Tank level 4.25 m3 above 4 / {MESSAGE}\n", 0),
     (run_json("critical", f"Tank level 4.25 m3 above 4 / {MESSAGE}", channels=own_channels() + [
         tank_json({"low": None, "high": 3}, {"low": None, "high": 4}, "critical")]), 0)),
    ("a BOOL alarm", ["Channel....: DB30.DBX6.0 'Overflow' ok=0"], PLC, REQUEST,
     (f"LUDMARK CRITICAL - Overflow 1, ok is 0 / {MESSAGE} | {NAGIOS_OWN} 'Overflow'=1;;0:0;0;1\n"
      f"{NAGIOS_OWN_LINES}Overflow: 1 (CRITICAL)\n", 2),
     (f"P {SERVICE} {CHECKMK_OWN}|Overflow=1;;1 Overflow 1, ok is 0 / {MESSAGE}\n", 0),
     (run_json("critical", f"Overflow 1, ok is 0 / {MESSAGE}", channels=own_channels() + [
         {"name": "Overflow", "value": 1, "unit": None,
          "limits": {"warning": None, "error": {"low": 0, "high": 0}}, "state": "critical"}]), 0)),
    ("a Values run with a missing channel",
     tank(TANK_LIMITS) + ["Channel....: DB99.DBW0:INT 'Flow'"], PLC, "Values",
     (f"LUDMARK WARNING - {VALUES_MESSAGE} | 'Values read'=1 'Read time'={READ_TIME}ms "
      f"'CPU state'=1 'Tank level [m3]'=4.25;1:8.5;0.5:9.5\nValues read: 1\n"
      f"Read time: {READ_TIME} ms\nCPU state: 1\nTank level: 4.25 m3\n", 1),
     (f'1 "Ludmark Plant Values" Values_read=1|Read_time={READ_TIME}|CPU_state=1|'
      f"Tank_level=4.25;1:8.5;0.5:9.5 {VALUES_MESSAGE}\n", 0),
     (run_json("warning", VALUES_MESSAGE, channels=[
         {"name": "Values read", "value": 1, "unit": None, "limits": None, "state": "ok"},
         {"name": "Read time", "value": READ_TIME, "unit": "ms", "limits": None, "state": "ok"},
         {"name": "CPU state", "value": 1, "unit": None, "limits": None, "state": "ok"},
         tank_json({"low": 1, "high": 8.5}, {"low": 0.5, "high": 9.5}, "ok")]), 0)),
    # The advice's "; " would show as ": " in Nagios.
    ("a refusal with advice", CHANNELS, PLC, "DBase=5,Strt=0,No=8",
     (f"LUDMARK CRITICAL - {NO_SUCH_BLOCK}\n", 2),
     (f'2 "Ludmark Plant DBase=5,Strt=0,No=8" - {NO_SUCH_BLOCK}\n', 0),
     (run_json("critical", NO_SUCH_BLOCK, NO_SUCH_BLOCK), 0)),
    ("no PLC", CHANNELS, NOBODY, REQUEST,
     (f"LUDMARK CRITICAL - {REFUSED}\n", 2),
     (f"2 {SERVICE} - {REFUSED}\n", 0),
     (run_json("critical", REFUSED, REFUSED), 0)),
    ("a bad profile", CHANNELS, NO_ADDRESS, REQUEST,
     ("LUDMARK UNKNOWN - Error 1007: Profile Parameters invalid...\n", 3),
     (f"3 {SERVICE} - Error 1007: Profile Parameters invalid...\n", 0),
     (run_json("unknown", "Error 1007: Profile Parameters invalid...",
               "Error 1007: Profile Parameters invalid..."), 0)),
    ("a number that is none", CHANNELS, PLC, "DBase=30,Strt=0,No=x",
     ("LUDMARK UNKNOWN - 'x' is not a valid integer value\n", 3),
     ('3 "Ludmark Plant DBase=30,Strt=0,No=x" - \'x\' is not a valid integer value\n', 0),
     (run_json("unknown", "'x' is not a valid integer value", "'x' is not a valid integer value"),
      1)),
]
FORMATS = ("Nagios", "Checkmk", "Json")
STATES = {"OK": 0, "WARNING": 1, "CRITICAL": 2, "UNKNOWN": 3}


# A profile without a Description line, a whole block's read without its data-block line: the
# plug-in formats leave out what would join the missing text, Xml keeps its text as it is.
# name, profile settings, data-block lines, request, the plug-in formats' message, Xml's text
WHOLE_BLOCK = "DataBase,DbNo=30"
DESCRIPTION_RUNS = [
    ("no Description", {"Description": None}, (), REQUEST,
     f"(SPS) DBase-Reading: {REQUEST}", f"(SPS) : DBase-Reading: {REQUEST}"),
    ("no data-block line", {}, (), WHOLE_BLOCK,
     f"(SPS) Boiler room: DB-Reading: {WHOLE_BLOCK}",
     f"(SPS) Boiler room: DB-Reading: {WHOLE_BLOCK} /"),
    ("neither", {"Description": None}, (), WHOLE_BLOCK,
     f"(SPS) DB-Reading: {WHOLE_BLOCK}", f"(SPS) : DB-Reading: {WHOLE_BLOCK} /"),
    ("both", {}, ("* DB30: Plant values",), WHOLE_BLOCK,
     f"(SPS) Boiler room: DB-Reading: {WHOLE_BLOCK} / Plant values",
     f"(SPS) Boiler room: DB-Reading: {WHOLE_BLOCK} / Plant values"),
]

# Nagios writes the unit m3, which its hosts do not know, into the label: 'Tank [m3]' twice. The
# profile's lines, Nagios's standard output and exit status.
LABELS_ALIKE = (["Channel....: MB0 'Tank' m3", "Channel....: MB1 'Tank [m3]'"],
                "LUDMARK UNKNOWN - Error 1010: Profile line 10: 'Tank [m3]' is written as the "
                "channel of line 9\n", 3)

# Nagios 3 keeps 8 KB of a plug-in's output. 48 LREALs of DB20, whose byte i holds i mod 251, from
# byte 80 to 127: from about 1e79 to 1e306, hundreds of digits each in fixed notation.
NAGIOS_LIMIT = 8191
EXTREME_BYTES = range(80, 128)
EXTREME_LREALS = [f"Channel....: DB20.DBB{byte}:LREAL 'LREAL {byte}'" for byte in EXTREME_BYTES]


def extreme_lreal(byte):
    """The LREAL the simulated PLC's DB20 holds from `byte` on."""
    return struct.unpack(">d", bytes((byte + i) % 251 for i in range(8)))[0]


def written_message(output_form, stdout):
    """The message a run wrote in `output_form`, read as its host reads it."""
    if output_form == "Nagios":
        return check.parse_nagios(stdout)[1]
    if output_form == "Checkmk":
        return check.parse_checkmk(stdout)[3]
    if output_form == "Json":
        return json.loads(stdout)["message"]
    return xml.etree.ElementTree.fromstring(stdout.encode("latin-1")).findtext("Text")


def extreme_lreal_readings(stdout):
    """The perfdata's value channels and the long text's lines of a Nagios run of EXTREME_LREALS,
    each as (label, number)."""
    _, _, perfdata, long_text = check.parse_nagios(stdout)
    lines = [line.partition(": ") for line in long_text[2:]]
    return ([(datum["label"], datum["value"]) for datum in perfdata[2:]],
            [(label, float(value)) for label, _, value in lines])


class SharedPluginRuns:
    """The runs the Linux suite and the wine suite make alike, on the class's simulated PLC: the
    messages without the profile's descriptions, two Nagios labels alike with the unit, and
    LREALs of hundreds of digits within what Nagios keeps. check_extreme_run(run) is the suite's
    own check of the last."""

    def test_a_message_without_descriptions(self):
        for name, settings, db_lines, request, message, xml_text in DESCRIPTION_RUNS:
            for output_form in FORMATS + ("Xml",):
                with self.subTest(run=name, format=output_form):
                    self.write_profile("Plant.Prf", {"IP-Addr....": self.plc_address, **settings},
                                       db_lines=db_lines)
                    self.home.write("Ludmark.Ini", f"Output-Form: {output_form}")
                    run = self.run_sensor("Plant.Prf", request)
                    self.assertEqual(written_message(output_form, run.stdout),
                                     xml_text if output_form == "Xml" else message)

    def test_two_labels_alike_with_the_unit(self):
        lines, stdout, status = LABELS_ALIKE
        self.write_profile("Plant.Prf", {"IP-Addr....": self.plc_address}, extra_lines=lines,
                           db_lines=())
        self.home.write("Ludmark.Ini", "Output-Form: Nagios")
        run = self.run_sensor("Plant.Prf", REQUEST)
        self.assertEqual((run.stdout, run.status), (stdout, status))

    def test_extreme_lreals_stay_within_what_nagios_keeps(self):
        self.write_profile("Plant.Prf", {"IP-Addr....": self.plc_address},
                           extra_lines=EXTREME_LREALS, db_lines=())
        self.home.write("Ludmark.Ini", "Output-Form: Nagios")
        run = self.run_sensor("Plant.Prf", "Values")
        self.assertLessEqual(len(run.stdout), NAGIOS_LIMIT)
        expected = [(f"LREAL {byte}", extreme_lreal(byte)) for byte in EXTREME_BYTES]
        self.assertEqual(extreme_lreal_readings(run.stdout), (expected, expected))
        self.check_extreme_run(run)
