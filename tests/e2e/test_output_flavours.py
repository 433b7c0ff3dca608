"""The Statistic and Context flavours, selected by a Ludmark.Ini in the home directory, for a
read, a whole data block, a refused read, value channels, a failed connection and an early
error."""

import harness
from result_documents import (LINE_FLAVOUR_CHANNELS, LINE_FLAVOUR_READS, OUT_OF_RANGE_ADVICE,
                              masked_read_time, range_document)
from harness import crlf

ADDRESS, NOBODY_LISTENS = harness.loopback_addresses(__file__)


class OutputFlavours(harness.SensorTestCase):
    plc_address = ADDRESS

    # Output-Form line, area request, standard output
    CASES = LINE_FLAVOUR_READS + [
        ("Output-Form: Statistic", "Inputs,Strt=1020,No=8", crlf(
            "# Error: Inputs-Read: SPS CPU : Address out of range: " + OUT_OF_RANGE_ADVICE,
            "")),
        # Only the exact values select a line flavour.
        ("Output-Form: statistic", "Inputs,Strt=0,No=1", range_document(
            0, 1, "(SPS) Boiler room: Inputs-Reading: Inputs,Strt=0,No=1")),
    ]

    def test_flavours(self):
        for setting, request, stdout in self.CASES:
            with self.subTest(setting=setting, request=request):
                self.write_profile("Plant.Prf")
                self.home.write("Ludmark.Ini", "Settings of the sensor", setting)
                self.assertSensorRun(self.run_sensor("Plant.Prf", request), stdout)

    def test_value_channels(self):
        for setting, lines, request, stdout in LINE_FLAVOUR_CHANNELS:
            with self.subTest(setting=setting, request=request):
                self.write_profile("Plant.Prf", extra_lines=lines)
                self.home.write("Ludmark.Ini", setting)
                run = self.run_sensor("Plant.Prf", request)
                run.stdout, _ = masked_read_time(run.stdout)
                self.assertSensorRun(run, stdout)

    def test_failed_connection_in_context_flavour(self):
        self.home.write("Ludmark.Ini", "Output-Form: Context")
        self.home.write("Plant.Prf", f"IP-Addr....: {NOBODY_LISTENS}", "SPS-Rack...: 0",
                        "SPS-Slot...: 2")
        self.assertSensorRun(self.run_sensor("Plant.Prf", "Inputs,Strt=0,No=8"), crlf(
            f"# Error: Unit Connection: SPS TCP : Connection refused ({NOBODY_LISTENS} port 102)",
            ""))

    def test_early_error_in_statistic_flavour_is_a_bare_line(self):
        self.home.write("Ludmark.Ini", "Output-Form: Statistic")
        run = self.run_sensor("Missing.Prf", "Inputs,Strt=0,No=8")
        self.assertSensorRun(run, crlf(
            f"Error 1006: Profile {self.home.path}/Missing.Prf missing..."))


if __name__ == "__main__":
    harness.main()
