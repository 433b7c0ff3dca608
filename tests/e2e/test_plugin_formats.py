"""The Nagios, Checkmk and Json formats, selected by Ludmark.Ini: a table of runs against the
simulated PLC (values in range, below a warning, above an error, a BOOL alarm, no PLC, a bad
profile, a number that is none) x the three formats, each output exact and read by the checkers
written from the formats' own rules."""

import decimal
import json
import xml.etree.ElementTree

import harness
import plugin_checkers as check

ADDRESS, NOBODY_LISTENS = harness.loopback_addresses(__file__)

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


NAGIOS_OWN = "'Start at position'=0 'Data-Bytes read'=8B"
NAGIOS_OWN_LINES = "Start at position: 0\nData-Bytes read: 8 Bytes\n"
CHECKMK_OWN = "Start_at_position=0|Data_Bytes_read=8"

# name, extra profile lines (None: no IP-Addr....), profile address, request;
# then per format its standard output and exit status.
CASES = [
    ("in range", CHANNELS, ADDRESS, REQUEST,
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
    ("below a warning", tank("warn=5..8.5 error=0.5..9.5"), ADDRESS, REQUEST,
     (f"LUDMARK WARNING - Tank level 4.25 m3 below 5; {MESSAGE} | {NAGIOS_OWN} "
      f"'Tank level [m3]'=4.25;5:8.5;0.5:9.5\n{NAGIOS_OWN_LINES}Tank level: 4.25 m3 (WARNING)\n", 1),
     (f"P {SERVICE} {CHECKMK_OWN}|Tank_level=4.25;5:8.5;0.5:9.5 "
      f"Tank level 4.25 m3 below 5; {MESSAGE}\n", 0),
     (run_json("warning", f"Tank level 4.25 m3 below 5; {MESSAGE}", channels=own_channels() + [
         tank_json({"low": 5, "high": 8.5}, {"low": 0.5, "high": 9.5}, "warning")]), 0)),
    ("above an error", tank("warn=..3 error=..4"), ADDRESS, REQUEST,
     (f"LUDMARK CRITICAL - Tank level 4.25 m3 above 4; {MESSAGE} | {NAGIOS_OWN} "
      f"'Tank level [m3]'=4.25;~:3;~:4\n{NAGIOS_OWN_LINES}Tank level: 4.25 m3 (CRITICAL)\n", 2),
     (f"P {SERVICE} {CHECKMK_OWN}|Tank_level=4.25;3;4 Tank level 4.25 m3 above 4; {MESSAGE}\n", 0),
     (run_json("critical", f"Tank level 4.25 m3 above 4; {MESSAGE}", channels=own_channels() + [
         tank_json({"low": None, "high": 3}, {"low": None, "high": 4}, "critical")]), 0)),
    ("a BOOL alarm", ["Channel....: DB30.DBX6.0 'Overflow' ok=0"], ADDRESS, REQUEST,
     (f"LUDMARK CRITICAL - Overflow 1, ok is 0; {MESSAGE} | {NAGIOS_OWN} 'Overflow'=1;;0:0;0;1\n"
      f"{NAGIOS_OWN_LINES}Overflow: 1 (CRITICAL)\n", 2),
     (f"P {SERVICE} {CHECKMK_OWN}|Overflow=1;;1 Overflow 1, ok is 0; {MESSAGE}\n", 0),
     (run_json("critical", f"Overflow 1, ok is 0; {MESSAGE}", channels=own_channels() + [
         {"name": "Overflow", "value": 1, "unit": None,
          "limits": {"warning": None, "error": {"low": 0, "high": 0}}, "state": "critical"}]), 0)),
    ("no PLC", CHANNELS, NOBODY_LISTENS, REQUEST,
     ("LUDMARK CRITICAL - Unit Connection: SPS TCP : Connection refused\n", 2),
     (f"2 {SERVICE} - Unit Connection: SPS TCP : Connection refused\n", 0),
     (run_json("critical", "Unit Connection: SPS TCP : Connection refused",
               "Unit Connection: SPS TCP : Connection refused"), 0)),
    ("a bad profile", CHANNELS, None, REQUEST,
     ("LUDMARK UNKNOWN - Error 1007: Profile Parameters invalid...\n", 3),
     (f"3 {SERVICE} - Error 1007: Profile Parameters invalid...\n", 0),
     (run_json("unknown", "Error 1007: Profile Parameters invalid...",
               "Error 1007: Profile Parameters invalid..."), 0)),
    ("a number that is none", CHANNELS, ADDRESS, "DBase=30,Strt=0,No=x",
     ("LUDMARK UNKNOWN - 'x' is not a valid integer value\n", 3),
     ('3 "Ludmark Plant DBase=30,Strt=0,No=x" - \'x\' is not a valid integer value\n', 0),
     (run_json("unknown", "'x' is not a valid integer value", "'x' is not a valid integer value"),
      1)),
]
FORMATS = ("Nagios", "Checkmk", "Json")
STATES = {"OK": 0, "WARNING": 1, "CRITICAL": 2, "UNKNOWN": 3}


class PluginFormats(harness.SensorTestCase):
    plc_address = ADDRESS

    def run_case(self, output_form, lines, address, request):
        """The run's standard output as UTF-8, its exit status and standard error."""
        settings = {"IP-Addr....": address}
        self.write_profile("Plant.Prf", settings, extra_lines=lines, db_lines=())
        if output_form:
            self.home.write("Ludmark.Ini", f"Output-Form: {output_form}")
        run = self.run_sensor("Plant.Prf", request)
        return run.stdout.encode("latin-1").decode("utf-8"), run.status, run.stderr

    def assertStderr(self, stderr, request):
        if request.endswith("=x"):
            self.assertRegex(stderr, r"^ConversionError in ludmark at src/\S+: 'x' is not a valid "
                                     r"integer value\.\n$")
        else:
            self.assertEqual(stderr, "")

    def test_each_run_in_each_format(self):
        for name, lines, address, request, *expected in CASES:
            for output_form, (stdout, status) in zip(FORMATS, expected):
                with self.subTest(run=name, format=output_form):
                    written, exit_status, stderr = self.run_case(output_form, lines, address,
                                                                 request)
                    if output_form == "Json":
                        self.assertEqual(check.parse_json(written), stdout, written)
                    else:
                        self.assertEqual(written, stdout)
                    self.assertEqual(exit_status, status, "exit status")
                    self.assertStderr(stderr, request)
                    if output_form == "Nagios":
                        self.check_nagios(written, exit_status)
                    elif output_form == "Checkmk":
                        self.check_checkmk(written, nagios_status=expected[0][1])
                    else:
                        self.check_json(written, request)

    def check_nagios(self, written, exit_status):
        """The guidelines' grammar; the state matches the exit status and, for a run that read,
        the perfdata's own thresholds, as the checker and Debian's nagiosplugin read them."""
        state, _, perfdata, _ = check.parse_nagios(written)
        self.assertEqual(STATES[state], exit_status)
        if perfdata:
            self.assertEqual(check.perfdata_state(perfdata), exit_status)
        pairs = [[datum[kind], datum["value"]] for datum in perfdata for kind in ("warn", "crit")
                 if datum[kind]]
        verdicts = check.nagiosplugin_alerts(pairs)
        if verdicts is not None:
            self.assertEqual(verdicts, [check.alerts(spec, value) for spec, value in pairs])

    def check_checkmk(self, written, nagios_status):
        """Checkmk's grammar; for P the state Checkmk computes is Ludmark's own verdict, else
        the state written is."""
        state, _, metrics, _ = check.parse_checkmk(written)
        if state == "P":
            self.assertEqual(check.checkmk_state(metrics), nagios_status)
        else:
            self.assertEqual(int(state), nagios_status)

    def check_json(self, written, request):
        """Every number of the object equals the Xml value of the same run, as written."""
        document = json.loads(written, parse_float=decimal.Decimal, parse_int=decimal.Decimal)
        if not document["channels"]:
            return
        xml_values = self.xml_values(request)
        self.assertEqual({channel["name"]: channel["value"] for channel in document["channels"]},
                         {name: decimal.Decimal(value) for name, value in xml_values.items()})

    def xml_values(self, request):
        """Channel names and values of the same run in the Xml format."""
        self.home.write("Ludmark.Ini", "Output-Form: Xml")
        run = self.run_sensor("Plant.Prf", request)
        root = xml.etree.ElementTree.fromstring(run.stdout.encode("latin-1"))
        return {result.findtext("Channel"): result.findtext("Value")
                for result in root.iter("Result")}


if __name__ == "__main__":
    harness.main()
