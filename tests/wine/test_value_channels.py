"""Ludmark.exe under wine: value channels of the simulated PLC in every flavour (an inputs read
with channels inside and outside it, a whole-block upload, a LOGO!'s V memory, a NaN), and a
channel line that cannot be understood. Standard output is compared byte for byte and each Xml
document parsed."""

import xml.etree.ElementTree as ElementTree

import wine_harness  # first: it puts the Linux end-to-end harness on the path
from result_documents import VALUE_CHANNEL_READS, early_error_document

[ADDRESS] = wine_harness.loopback_addresses(__file__)


class ValueChannels(wine_harness.WineTestCase):
    plc_address = ADDRESS

    def test_reads(self):
        for settings, lines, request, flavour, stdout, values in VALUE_CHANNEL_READS:
            with self.subTest(request=request, flavour=flavour, first_line=lines[0]):
                self.home = wine_harness.WineHome()
                self.addCleanup(self.home.remove)
                self.write_profile(settings=settings, extra_lines=lines)
                if flavour:
                    self.home.write("Ludmark.Ini", flavour)
                run = self.run_sensor("Profiler.Prf", request)
                self.assertSensorRun(run, stdout)
                if flavour is None:
                    self.assertEqual(ElementTree.fromstring(run.stdout).tag, "Prtg")
                trace = self.trace()
                self.assertEqual(trace[-1 - len(values):-1], values)

    def test_a_channel_line_that_cannot_be_understood_is_error_1010(self):
        self.write_profile(extra_lines=["Channel....: DB10.DBW4:INT 'Level'",
                                        "Channel....: DB10.DBD4:INT 'Pressure'"])
        run = self.run_sensor("Profiler.Prf", "DataBase,DbNo=10")
        self.assertSensorRun(run, early_error_document(
            'Error 1010: Profile line 12: INT does not fit "DB10.DBD4", a double word'))


if __name__ == "__main__":
    wine_harness.main()
