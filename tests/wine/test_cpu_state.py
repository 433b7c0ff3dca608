"""Ludmark.exe under wine tells the CPU's state as the Linux sensor does, byte for byte (the
times that differ from run to run masked): a Values run of a CPU in STOP in each format, and the
Status request of an S7-300, an S7-1200 without the lists it refuses, a LOGO! and a CPU without
PUT/GET access."""

import re

import wine_harness  # first: it puts the Linux end-to-end harness on the path
import harness

(STOPPED, S7_1200, LOGO, PUT_GET_OFF) = wine_harness.loopback_addresses(__file__)

# What differs from run to run: the read time, the age of the newest event, the events' times.
VARYING = [
    (re.compile(r"(Read time</Channel>\r\n<Unit>TimeResponse</Unit>\r\n<Value>)\d+"), r"\1T"),
    (re.compile(r"('Read time'=|Read time: |\"name\":\"Read time\",\"value\":)\d+"), r"\1T"),
    (re.compile(r"(\"name\":\"Read time\",[^}]*\"value\":)\d+"), r"\1T"),
    (re.compile(r"(Read_time=)\d+"), r"\1T"),
    (re.compile(r"(Last event age</Channel>\r\n<Unit>TimeSeconds</Unit>\r\n<Value>)-?\d+"),
     r"\1A"),
    (re.compile(r"last event -?\d+ (s|min|h|d) ago"), "last event A ago"),
    (re.compile(r"\d{4}-\d\d-\d\d[ T]\d\d:\d\d:\d\d(\.\d{3})?"), "YYYY-MM-DD hh:mm:ss"),
]


def masked(text):
    for pattern, replacement in VARYING:
        text = pattern.sub(replacement, text)
    return text


class SameAsLinux(wine_harness.WineTestCase):
    settings = None

    def assertSameAsLinux(self, request, output_form="Xml", lines=()):
        linux = harness.SensorHome()
        self.addCleanup(linux.remove)
        for home in (self.home, linux):
            home.write("Plant.Prf", *self.profile_lines(self.settings, extra_lines=lines))
            home.write("Ludmark.Ini", f"Output-Form: {output_form}")
        windows_run = self.home.run("Plant.Prf", request)
        linux_run = linux.run("Plant.Prf", request)
        self.assertEqual(masked(windows_run.stdout), masked(linux_run.stdout))
        self.assertEqual(windows_run.status, linux_run.status, "exit status")
        return windows_run


class StoppedCpu(SameAsLinux):
    plc_address = STOPPED
    plc_options = ("--stop",)

    def test_values_in_stop_in_each_format(self):
        for output_form in ("Xml", "Nagios", "Checkmk", "Json", "PrtgScript"):
            with self.subTest(format=output_form):
                run = self.assertSameAsLinux("Values", output_form,
                                             ["Channel....: DB30.DBD0:REAL 'Tank level' m3"])
                self.assertIn("PLC in STOP: the values are the last it held", run.stdout)

    def test_status(self):
        run = self.assertSameAsLinux("Status")
        self.assertIn("CPU 315-2 PN/DP (6ES7 315-2EH14-0AB0, V3.2.6) in STOP", run.stdout)


class StatusOfAnS71200(SameAsLinux):
    plc_address = S7_1200
    plc_options = ("--model", "S7-1200")
    settings = {"SPS-Slot...": "1"}

    def test_status(self):
        run = self.assertSameAsLinux("Status")
        self.assertIn("the CPU does not tell its diagnostic buffer", run.stdout)


class StatusOfALogo(SameAsLinux):
    plc_address = LOGO
    plc_options = ("--model", "LOGO!")
    settings = {"SPS-Type...": "LOGO!", "SPS-Slot...": "0", "SPS-Local..": "10.00",
                "SPS-Remote.": "20.00"}

    def test_status(self):
        run = self.assertSameAsLinux("Status")
        self.assertIn("CPU (6ED1 052-1MD08-0BA1, V1.83.2)", run.stdout)


class StatusWithoutPutGet(SameAsLinux):
    plc_address = PUT_GET_OFF
    plc_options = ("--model", "S7-1500", "--put-get", "off")
    settings = {"SPS-Slot...": "1"}

    def test_status(self):
        run = self.assertSameAsLinux("Status", "Json")
        self.assertIn("PUT/GET access permitted", run.stdout)


if __name__ == "__main__":
    wine_harness.main()
