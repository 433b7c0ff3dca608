"""The CPU's own state: the channel "CPU state" of a Values run (and of a range read whose
profile asks for it) against the simulated PLC in RUN, in STOP and switched between them while
it runs, in every format; the Status request against each model the simulator imitates; modes
and refusals written byte by byte by the hostile PLC; and the round trips an untraced Values
run takes."""

import json
import re
import signal

import harness
from hostile_plc import HostilePlc, RUN_MODE_RECORD

(RUNNING, STOPPED, S7_300, S7_1200, S7_1500, LOGO, PUT_GET_OFF,
 HOSTILE) = harness.loopback_addresses(__file__)

TANK = "Channel....: DB30.DBD0:REAL 'Tank level' m3"
STOP_TEXT = "PLC in STOP: the values are the last it held"
LOGO_SETTINGS = {"SPS-Type...": "LOGO!", "SPS-Slot...": "0", "SPS-Local..": "10.00",
                 "SPS-Remote.": "20.00"}


def channel_value(document, name):
    """The value of the result named `name` in an Xml document; None where there is none."""
    match = re.search(rf"<Channel>{re.escape(name)}</Channel>\r\n(?:<Unit>[^<]*</Unit>\r\n)?"
                      rf"(?:<CustomUnit>[^<]*</CustomUnit>\r\n)?<Value>([^<]*)</Value>", document)
    return match.group(1) if match else None


def text_of(document):
    return re.search(r"<Text>(.*)</Text>", document).group(1)


class StateCase(harness.SensorTestCase):
    def run_format(self, form, request="Values", settings=None, lines=(TANK,)):
        self.write_profile(settings=settings, extra_lines=lines)
        if form != "Xml":
            self.home.write("Ludmark.Ini", f"Output-Form: {form}")
        return self.run_sensor("Profiler.Prf", request)


class StoppedCpu(StateCase):
    plc_address = STOPPED
    plc_options = ("--stop",)

    def test_values_are_reported_with_the_stop_first_in_every_format(self):
        run = self.run_format("Xml")
        self.assertEqual(run.status, 0)
        self.assertNotIn("<Error>", run.stdout)  # PRTG would drop the values
        self.assertEqual(channel_value(run.stdout, "CPU state"), "0")
        self.assertIn("<ValueLookup>ludmark.cpustate</ValueLookup>", run.stdout)
        self.assertEqual(channel_value(run.stdout, "Tank level"), "4.25")
        self.assertEqual(text_of(run.stdout),
                         f"{STOP_TEXT} / (SPS) Boiler room: Values-Reading: Values")

        nagios = self.run_format("Nagios")
        self.assertEqual(nagios.status, 2)
        self.assertTrue(nagios.stdout.startswith(f"LUDMARK CRITICAL - {STOP_TEXT} / (SPS) "),
                        nagios.stdout)
        self.assertIn("'Tank level [m3]'=4.25", nagios.stdout)

        checkmk = self.run_format("Checkmk")
        self.assertTrue(checkmk.stdout.startswith('2 "Ludmark Plant Values" '), checkmk.stdout)
        self.assertIn(STOP_TEXT, checkmk.stdout)

        result = json.loads(self.run_format("Json").stdout)
        self.assertEqual(result["state"], "critical")
        self.assertTrue(result["message"].startswith(STOP_TEXT))
        states = {each["name"]: (each["value"], each["state"]) for each in result["channels"]}
        self.assertEqual(states["CPU state"], (0, "critical"))
        self.assertEqual(states["Tank level"], (4.25, "ok"))

    def test_a_range_read_checks_the_mode_only_where_the_profile_asks(self):
        plain = self.run_format("Xml", "DBase=30,Strt=0,No=8")
        self.assertIsNone(channel_value(plain.stdout, "CPU state"))
        self.assertEqual(text_of(plain.stdout), "(SPS) Boiler room: DBase-Reading: DBase=30,Strt=0,No=8")

        asked = self.run_format("Xml", "DBase=30,Strt=0,No=8", {"SPS-State..": "on"})
        names = re.findall(r"<Channel>([^<]*)</Channel>", asked.stdout)
        self.assertEqual(names, ["Start at position", "Data-Bytes read", "CPU state", "Tank level"])
        self.assertEqual(channel_value(asked.stdout, "CPU state"), "0")
        self.assertTrue(text_of(asked.stdout).startswith(STOP_TEXT))

    def test_a_values_run_leaves_the_check_out_where_the_profile_says_off(self):
        run = self.run_format("Xml", settings={"SPS-State..": "off"})
        self.assertIsNone(channel_value(run.stdout, "CPU state"))
        self.assertEqual(text_of(run.stdout), "(SPS) Boiler room: Values-Reading: Values")

    def test_a_state_setting_other_than_on_or_off_is_refused(self):
        run = self.run_format("Xml", settings={"SPS-State..": "yes"})
        self.assertIn("SPS-State", run.stdout)
        self.assertIn("on or off", run.stdout)
        self.assertIn("<Error>1</Error>", run.stdout)


class SwitchedCpu(StateCase):
    plc_address = RUNNING

    def test_the_channel_follows_the_cpu_from_run_to_stop_and_back(self):
        self.assertEqual(channel_value(self.run_format("Xml").stdout, "CPU state"), "1")
        self.plc.signal(signal.SIGUSR1, "CPU switched to STOP")
        stopped = self.run_format("Xml").stdout
        self.assertEqual(channel_value(stopped, "CPU state"), "0")
        self.assertTrue(text_of(stopped).startswith(STOP_TEXT))
        self.plc.signal(signal.SIGUSR2, "CPU switched to RUN")
        running = self.run_format("Xml").stdout
        self.assertEqual(channel_value(running, "CPU state"), "1")
        self.assertEqual(text_of(running), "(SPS) Boiler room: Values-Reading: Values")


class StatusCase(StateCase):
    settings = None

    def status(self, form="Xml"):
        return self.run_format(form, "Status", self.settings, lines=())


class StatusOfAnS7300(StatusCase):
    plc_address = S7_300
    plc_options = ("--model", "S7-300")

    def test_every_part_is_told(self):
        run = self.status()
        self.assertEqual(run.status, 0)
        self.assertEqual(channel_value(run.stdout, "CPU state"), "1")
        self.assertEqual(channel_value(run.stdout, "Connections free"), "15")
        age = int(channel_value(run.stdout, "Last event age"))
        self.assertGreaterEqual(age, 0)
        self.assertLess(age, 120)
        self.assertRegex(text_of(run.stdout), re.compile(
            r"\(SPS\) Boiler room: CPU 315-2 PN/DP \(6ES7 315-2EH14-0AB0, V3\.2\.6\) in RUN, "
            r"15 of 16 connections free, last event \d+ s ago: STARTUP to RUN \(.+\), "
            r"STOP to STARTUP \(.+\), module fault \(.+\) / plant Line 2 / "
            r"serial number S C-X4U421302009 / protection level 1, mode switch RUN"))
        self.assertIn("<LimitMinWarning>2</LimitMinWarning>", run.stdout)
        self.assertIn("<LimitMinError>1</LimitMinError>", run.stdout)

    def test_the_trace_shows_each_list_and_what_it_told(self):
        self.write_profile(extra_lines=())
        self.run_sensor("Profiler.Prf", "Status", "Trace")
        trace = self.trace()
        for line in ["SPS List 0x0424/0x0000: 1 record of 20 bytes", "SPS CPU mode: RUN",
                     "SPS List 0x0011/0x0000: 3 records of 28 bytes",
                     "SPS Order number: 6ES7 315-2EH14-0AB0, firmware V3.2.6",
                     "SPS Protection level 1, mode switch RUN",
                     "SPS Connections: 1 of 16 in use"]:
            self.assertIn(line, trace)
        events = [line for line in trace if line.startswith("SPS Event ")]
        self.assertEqual(len(events), 4)
        self.assertRegex(events[-1], r"^SPS Event 4: \d{4}-\d\d-\d\d \d\d:\d\d:\d\d 16#4300 power on$")

    def test_json_tells_the_same(self):
        result = json.loads(self.status("Json").stdout)
        self.assertEqual(result["state"], "ok")
        self.assertEqual([each["name"] for each in result["channels"]],
                         ["Lists read", "CPU state", "Connections free", "Last event age"])
        self.assertIn("6ES7 315-2EH14-0AB0", result["message"])


class StatusOfAnS71200(StatusCase):
    plc_address = S7_1200
    plc_options = ("--model", "S7-1200")
    settings = {"SPS-Slot...": "1"}

    def test_what_it_refuses_is_left_out_with_its_reason(self):
        run = self.status()
        self.assertEqual(run.status, 0)
        self.assertNotIn("<Error>", run.stdout)
        self.assertIn("<Warning>1</Warning>", run.stdout)
        self.assertEqual(channel_value(run.stdout, "CPU state"), "1")
        self.assertIsNone(channel_value(run.stdout, "Connections free"))
        self.assertIsNone(channel_value(run.stdout, "Last event age"))
        text = text_of(run.stdout)
        self.assertTrue(text.startswith(
            "(SPS) Boiler room: CPU 1214C DC/DC/DC (6ES7 214-1AG40-0XB0, V4.5.2) in RUN"), text)
        self.assertIn("the CPU does not tell its protection (CPU : Item not available)", text)
        self.assertIn("'Connections free'", text)
        self.assertIn("'Last event age'", text)
        self.assertIn("the CPU does not tell its diagnostic buffer", text)

    def test_nagios_warns(self):
        run = self.status("Nagios")
        self.assertEqual(run.status, 1)
        self.assertTrue(run.stdout.startswith("LUDMARK WARNING - (SPS) Boiler room: CPU 1214C"))


class StatusOfAnS71500(StatusCase):
    plc_address = S7_1500
    plc_options = ("--model", "S7-1500")
    settings = {"SPS-Slot...": "1"}

    def test_names_the_cpu_and_its_mode(self):
        text = text_of(self.status().stdout)
        self.assertTrue(text.startswith(
            "(SPS) Boiler room: CPU 1516-3 PN/DP (6ES7 516-3AN02-0AB0, V2.9.4) in RUN"), text)


class StatusOfALogo(StatusCase):
    plc_address = LOGO
    plc_options = ("--model", "LOGO!")
    settings = LOGO_SETTINGS

    def test_answers_what_it_can(self):
        run = self.status()
        self.assertEqual(run.status, 0)
        self.assertNotIn("<Error>", run.stdout)
        text = text_of(run.stdout)
        self.assertTrue(text.startswith("(SPS) Boiler room: CPU (6ED1 052-1MD08-0BA1, V1.83.2)"),
                        text)
        self.assertIn("the CPU does not tell its mode", text)

    def test_a_values_run_leaves_the_mode_out_with_why(self):
        run = self.run_format("Xml", settings=LOGO_SETTINGS)
        self.assertIsNone(channel_value(run.stdout, "CPU state"))
        self.assertEqual(channel_value(run.stdout, "Tank level"), "4.25")
        self.assertIn("a LOGO! does not tell its mode; SPS-State..: off leaves the check out",
                      text_of(run.stdout))


class StatusWithoutPutGet(StatusCase):
    plc_address = PUT_GET_OFF
    plc_options = ("--model", "S7-1500", "--put-get", "off")
    settings = {"SPS-Slot...": "1"}

    def test_every_part_is_refused_and_the_run_still_reports(self):
        run = self.status()
        self.assertEqual(run.status, 0)
        self.assertNotIn("<Error>", run.stdout)
        text = text_of(run.stdout)
        self.assertTrue(text.startswith("(SPS) Boiler room: CPU / the CPU does not tell its order number "), text)
        self.assertIn("an S7-1200/1500 tells it only with PUT/GET access permitted", text)


class ModesWrittenByteByByte(StateCase):
    """The hostile PLC answers the mode list with records written after the published layout."""
    plc_address = HOSTILE
    start_plc = False

    def setUp(self):
        super().setUp()
        self.hostile = HostilePlc(HOSTILE, blocks={30: bytes.fromhex("40880000")})
        self.addCleanup(self.hostile.stop)

    def mode(self, bzu_id):
        record = RUN_MODE_RECORD[:3] + bytes([bzu_id]) + RUN_MODE_RECORD[4:]
        self.hostile.system_lists = {(0x0424, 0): (20, [record])}

    def test_each_mode_has_its_value_and_state(self):
        cases = [(0x78, 1, "ok"), (0x45, 2, "warning"), (0x8A, 3, "warning"),
                 (0x84, 0, "critical"), (0x8D, 0, "critical")]
        for bzu_id, value, state in cases:
            with self.subTest(bzu_id=hex(bzu_id)):
                self.mode(bzu_id)
                result = json.loads(self.run_format("Json").stdout)
                found = [each for each in result["channels"] if each["name"] == "CPU state"]
                self.assertEqual([(each["value"], each["state"]) for each in found],
                                 [(value, state)])
                self.assertEqual(result["state"], state)

    def test_a_refused_mode_list_leaves_the_channel_out_with_a_warning(self):
        self.hostile.system_lists = {}
        run = self.run_format("Xml")
        self.assertIsNone(channel_value(run.stdout, "CPU state"))
        self.assertIn("<Warning>1</Warning>", run.stdout)
        self.assertIn("missing 'CPU state': the CPU does not tell its mode (CPU : Item not available)",
                      text_of(run.stdout))

    def test_an_untraced_values_run_takes_four_round_trips(self):
        # The connection request, the PDU negotiation, the mode and the read: the clock is read
        # only for the trace (a profile named Profiler traces its runs).
        self.write_profile("Plant.Prf", extra_lines=(TANK,))
        self.run_sensor("Plant.Prf", "Values")
        self.assertEqual(self.hostile.kinds(), ["negotiate", "system-list", "read"])
        self.hostile.requests.clear()
        self.run_format("Xml")
        self.assertEqual(self.hostile.kinds(), ["negotiate", "clock", "system-list", "read"])

if __name__ == "__main__":
    harness.main()
