"""Ludmark.exe under wine: a profile with SPS-Proto..: S7CommPlus ends the run before any PLC is
contacted with the error that says why Windows does not read by name yet, in the formats' own
form of an early error; --list of such a profile says the same."""

import wine_harness  # first: it puts the Linux end-to-end harness on the path
from result_documents import early_error_document

[ADDRESS] = wine_harness.loopback_addresses(__file__)

UNAVAILABLE = ("Error 1011: SPS-Proto S7CommPlus is not available on Windows yet: its TLS 1.3 "
               "comes through SChannel (Windows 11 and Windows Server 2022 on), which a later "
               "version uses; read this CPU from a Linux probe, or with SPS-Proto..: S7 where it "
               "permits PUT/GET")


class ByNameOnWindows(wine_harness.WineTestCase):
    # No PLC listens at this address: the run must not try to reach one.
    plc_address = ADDRESS
    start_plc = False

    def setUp(self):
        super().setUp()
        self.write_profile("Tanks.Prf", {"SPS-Proto..": "S7CommPlus", "SPS-Type...": "S7-1500"},
                           extra_lines=["Channel....: \"Tank\".Level 'Tank level' m3"])

    def test_the_run_tells_why_before_contacting_the_plc(self):
        run = self.run_sensor("Tanks.Prf", "Values")
        self.assertEqual((run.stdout, run.stderr), (early_error_document(UNAVAILABLE), ""))
        self.home.write("Ludmark.Ini", "Output-Form: Statistic")
        self.assertEqual(self.run_sensor("Tanks.Prf", "Values").stdout,
                         UNAVAILABLE + "\r\n")

    def test_the_listing_tells_the_same(self):
        listing = self.home.run("--list", "Tanks.Prf")
        self.assertEqual((listing.status, listing.stdout), (1, ""))
        self.assertEqual(listing.stderr, UNAVAILABLE + "\r\n")


if __name__ == "__main__":
    wine_harness.main()
