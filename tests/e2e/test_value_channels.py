"""Value channels: channel lines of the profile report the simulated PLC's typed values after the
read's two channels, in every flavour; a value that cannot be reported, or a channel line that
cannot be understood, is the run's one error."""

import os
import struct
import xml.etree.ElementTree as ElementTree

import harness
from harness import IDENTITY_LINE, crlf
from result_documents import (FLOAT, LIMITS, VALUE_CHANNEL_READS, early_error_document,
                              range_document, value_document, value_result)

[ADDRESS] = harness.loopback_addresses(__file__)


def shortest_real_text(value):
    """The fewest significant digits, rounded, that read back as the REAL `value` (scientific)."""
    for digits in range(1, 10):
        text = f"{value:.{digits - 1}e}"
        if struct.unpack(">f", struct.pack(">f", float(text)))[0] == value:
            return text
    raise AssertionError(f"no REAL text for {value}")


class ValueChannels(harness.SensorTestCase):
    plc_address = ADDRESS

    def fresh_home(self):
        self.home = harness.SensorHome()
        self.addCleanup(self.home.remove)

    def assertStrictXml(self, document):
        """The document parses, and each result holds a channel name and a value."""
        root = ElementTree.fromstring(document)
        self.assertEqual(root.tag, "Prtg")
        for result in root.iter("Result"):
            self.assertIsNotNone(result.find("Channel"))
            self.assertIsNotNone(result.find("Value"))
        return root

    def test_reads(self):
        for settings, lines, request, flavour, stdout, values in VALUE_CHANNEL_READS:
            with self.subTest(request=request, flavour=flavour, first_line=lines[0]):
                self.fresh_home()
                self.write_profile(settings=settings, extra_lines=lines)
                if flavour:
                    self.home.write("Ludmark.Ini", flavour)
                run = self.run_sensor("Profiler.Prf", request)
                self.assertSensorRun(run, stdout)
                if flavour is None:
                    self.assertStrictXml(run.stdout)
                trace = self.trace()
                self.assertEqual(trace[-1], "SPS Ending Connection...")
                self.assertEqual(trace[-1 - len(values):-1], values)

    def test_the_documented_examples_give_what_the_bytes_hold(self):
        # The simulator's bytes, independently of the sensor: inputs i, flags a text first,
        # DB10 0x30 + i, DB1 "S7-300 CPU:".
        inputs = bytes(range(256))
        flags = b"Flags of ludmark-plcsim: $-_.:!"
        db10 = bytes(0x30 + i for i in range(100))
        db1 = bytes.fromhex("53372D333030204350553A00FF245F2E")
        level = struct.unpack(">f", db10[4:8])[0]
        volume = struct.unpack(">f", db10[8:12])[0]
        pressure = struct.unpack(">h", inputs[64:66])[0] * 0.000361690
        counter = struct.unpack(">h", flags[20:22])[0]
        boiler = struct.unpack(">h", db1[2:4])[0] * 0.1
        door = db10[12] & 1
        self.write_profile(extra_lines=[
            "Channel....: DB10.DBD4:REAL 'Tank level' m3 warn=1..8.5 error=0.5..9.5",
            "Channel....: DB10.DBD8:REAL 'Tank volume' l scale=1000",
            "Channel....: I0.3 'Pump on' ok=1",
            "Channel....: IW64:INT 'Pressure' bar scale=0.000361690 error=..9",
            "Channel....: MW20:INT 'Batch counter'",
            "Channel....: %DB10.DBX12.0 'Door open' ok=0",
            "Channel....: VW2:INT 'Boiler temperature' \xb0C scale=0.1 warn=..85",
        ])
        cases = [
            ("DBase=10,Strt=0,No=16", [
                # A tiny REAL: its shortest digits, in fixed notation.
                value_result("Tank level", "0.00000016876662", "m3", FLOAT, LIMITS,
                             "<LimitMinWarning>1</LimitMinWarning>",
                             "<LimitMaxWarning>8.5</LimitMaxWarning>",
                             "<LimitMinError>0.5</LimitMinError>",
                             "<LimitMaxError>9.5</LimitMaxError>"),
                # Scaled: the shortest decimal times the scale, not the float's binary value.
                value_result("Tank volume", f"{float(shortest_real_text(volume)) * 1000:.15g}",
                             "l", FLOAT),
                value_result("Door open", str(door), None, LIMITS,
                             "<LimitMaxError>0</LimitMaxError>")]),
            ("Inputs,Strt=0,No=80", [
                value_result("Pump on", str(inputs[0] >> 3 & 1), None, LIMITS,
                             "<LimitMinError>1</LimitMinError>"),
                value_result("Pressure", f"{pressure:.15g}", "bar", FLOAT, LIMITS,
                             "<LimitMaxError>9</LimitMaxError>")]),
            ("Markers,Strt=16,No=8", [value_result("Batch counter", str(counter))]),
            ("DBase=1,Strt=0,No=16", [
                value_result("Boiler temperature", f"{boiler:.15g}", "&#176;C", FLOAT, LIMITS,
                             "<LimitMaxWarning>85</LimitMaxWarning>")]),
        ]
        self.assertEqual(shortest_real_text(level), "1.6876662e-07")
        self.assertEqual(shortest_real_text(volume), "4.416167e-05")
        for request, results in cases:
            with self.subTest(request=request):
                area = request.split(",")[0].split("=")[0]
                first = int(request.split("Strt=")[1].split(",")[0])
                count = int(request.split("No=")[1])
                run = self.run_sensor("Profiler.Prf", request)
                self.assertSensorRun(run, value_document(
                    ("Start at position", first), ("Data-Bytes read", count), results,
                    f"(SPS) Boiler room: {area}-Reading: {request}"))
                self.assertStrictXml(run.stdout)

    def test_a_traced_run_names_each_line_that_looks_like_a_channel_line_and_is_not(self):
        # Lines 11 and 12, after the comment, seven settings and two DB lines: both comments.
        self.write_profile(extra_lines=["Channel...: DB10.DBD4:REAL 'Tank level'",
                                        "  Channel....: DB10.DBX12.0 'Door open' ok=0"])
        run = self.run_sensor("Profiler.Prf", "DBase=10,Strt=0,No=16")
        self.assertSensorRun(run, range_document(
            0, 16, "(SPS) Boiler room: DBase-Reading: DBase=10,Strt=0,No=16"))
        self.assertEqual(self.trace()[:3], [
            'SNS Profile line 11 ignored: "Channel...:" is not "Channel....: " in column 1',
            'SNS Profile line 12 ignored: "  Channel....:" is not "Channel....: " in column 1',
            IDENTITY_LINE])

    def test_a_lookup_of_the_release_package_stands_in_place_of_the_limits(self):
        lookups = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir,
                               "packaging")
        for lookup_id in ("ludmark.okalarm", "ludmark.onoff"):
            with self.subTest(lookup=lookup_id):
                # The id the channel line names is the one the shipped lookup file gives itself.
                with open(os.path.join(lookups, lookup_id + ".ovl"), "rb") as file:
                    self.assertEqual(ElementTree.fromstring(file.read()).get("id"), lookup_id)
                door = (0x30 + 12) >> 1 & 1  # the simulator's DB10 byte 12, bit 1
                self.write_profile(extra_lines=[
                    f"Channel....: DB10.DBX12.1 'Door alarm' lookup={lookup_id}"])
                run = self.run_sensor("Profiler.Prf", "DBase=10,Strt=0,No=16")
                self.assertSensorRun(run, value_document(
                    ("Start at position", 0), ("Data-Bytes read", 16),
                    [["", "<Result><Channel>Door alarm</Channel>", "<Unit>Custom</Unit>",
                      f"<Value>{door}</Value>",
                      f"<ValueLookup>{lookup_id}</ValueLookup></Result>"]],
                    "(SPS) Boiler room: DBase-Reading: DBase=10,Strt=0,No=16"))
                self.assertStrictXml(run.stdout)

    def test_a_lookup_beside_limits_and_names_one_as_written_end_the_run_before_the_plc(self):
        # flavour, channel lines after the profile's ten lines, the Error 1010 text
        cases = [
            (None, ["Channel....: I0.3 'Pump' ok=1 lookup=ludmark.onoff"],
             'Profile line 11: "lookup=ludmark.onoff" and limits: the lookup takes their place'),
            # UTF-8 and Windows-1252, one character for PRTG.
            (None, ["Channel....: MW0:INT 'F\xc3\xbcll'", "Channel....: MW2:INT 'F\xfcll'"],
             "Profile line 12: 'F&#252;ll' is written as the channel of line 11"),
            ("Output-Form: Statistic", ["Channel....: MW0:INT 'a b'", "Channel....: MW2:INT 'a_b'"],
             "Profile line 12: 'a_b' is written as the channel of line 11"),
        ]
        for flavour, lines, text in cases:
            with self.subTest(flavour=flavour, lines=lines):
                self.fresh_home()
                self.write_profile("Plant.Prf", extra_lines=lines)
                if flavour:
                    self.home.write("Ludmark.Ini", flavour)
                connections = self.plc.count("Client added")
                run = self.run_sensor("Plant.Prf", "Markers,Strt=0,No=8")
                error = "Error 1010: " + text
                self.assertSensorRun(run, crlf(error) if flavour else early_error_document(error))
                self.assertEqual(self.plc.count("Client added"), connections)

    def test_statistic_shows_eight_value_channels_beside_the_reads_two(self):
        self.write_profile("Plant.Prf", extra_lines=[
            f"Channel....: I1.{bit} 'Bit {bit}'" for bit in range(8)] + ["Channel....: IB1 'Byte 1'"])
        self.home.write("Ludmark.Ini", "Output-Form: Statistic")
        run = self.run_sensor("Plant.Prf", "Inputs,Strt=0,No=2")
        self.assertEqual(run.stdout.count("Statistic."), 10)
        self.assertIn("Statistic.Bit_7: 0\r\n", run.stdout)
        self.assertNotIn("Byte 1", run.stdout)

    def test_a_channel_line_that_cannot_be_understood_ends_the_run_before_the_plc(self):
        for flavour, stdout in [
                (None, early_error_document('Error 1010: Profile line 12: unknown type "REEL"')),
                ("Output-Form: Context", crlf('Error 1010: Profile line 12: unknown type "REEL"'))]:
            with self.subTest(flavour=flavour):
                self.fresh_home()
                self.write_profile("Plant.Prf", extra_lines=[
                    "Channel....: DB10.DBD4:REAL 'Tank level'",
                    "Channel....: DB10.DBD8:REEL 'Pressure'"])
                if flavour:
                    self.home.write("Ludmark.Ini", flavour)
                connections = self.plc.count("Client added")
                run = self.run_sensor("Plant.Prf", "DataBase,DbNo=10")
                self.assertSensorRun(run, stdout)
                self.assertEqual(self.plc.count("Client added"), connections)


if __name__ == "__main__":
    harness.main()
