"""Ludmark.exe under wine: a profile with channels by name, from the example source of the
simulated PLC's data block 30 in a subfolder, reads what the same profile with addresses reads,
in every request and format; --list writes the source's channel lines with CR LF, and they read
the values again."""

import os
import re
import shutil

import wine_harness  # first: it puts the Linux end-to-end harness on the path

[ADDRESS] = wine_harness.loopback_addresses(__file__)

EXAMPLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples",
                       "Tanks.db")
BY_NAME = ["SPS-Symbols: Sources\\Tanks.db", 'SPS-Block..: "Tank farm" = 30',
           "Channel....: \"Tank farm\".Level 'Tank level' m3 warn=1..8.5",
           "Channel....: \"tank farm\".\"Pump on\" ok=1",
           "Channel....: \"Tank farm\".\"Batch counter\""]
BY_ADDRESS = ["Channel....: DB30.DBD0:REAL 'Tank level' m3 warn=1..8.5",
              "Channel....: DB30.DBX6.0 '\"tank farm\".\"Pump on\"' ok=1",
              "Channel....: DB30.DBD14:DINT '\"Tank farm\".\"Batch counter\"'"]


REQUESTS = ["DataBase,DbNo=30", "DBase=30,Strt=0,No=20", "DBase=30,Strt=4,No=6", "Values"]
FORMATS = ["Xml", "Statistic", "Context", "Nagios", "Checkmk", "Json", "PrtgScript"]


def masked(stdout):
    return re.sub(r"(Read.time[^0-9]{0,80})\d+", r"\1N", stdout)


class ChannelsByName(wine_harness.WineTestCase):
    plc_address = ADDRESS

    def setUp(self):
        super().setUp()
        os.makedirs(os.path.join(self.home.path, "Sources"))
        shutil.copy(EXAMPLE, os.path.join(self.home.path, "Sources", "Tanks.db"))

    def test_names_read_what_addresses_read(self):
        self.write_profile("Names.Prf", extra_lines=BY_NAME)
        self.write_profile("Addresses.Prf", extra_lines=BY_ADDRESS)
        for output_format in FORMATS:
            self.home.write("Ludmark.Ini", f"Output-Form: {output_format}")
            for request in REQUESTS:
                with self.subTest(output_format=output_format, request=request):
                    by_name = self.run_sensor("Names.Prf", request)
                    by_address = self.run_sensor("Addresses.Prf", request)
                    self.assertEqual((by_name.status, by_name.stderr), (by_address.status, ""))
                    self.assertEqual(masked(by_name.stdout), masked(by_address.stdout))
                    if request != "DBase=30,Strt=4,No=6":
                        self.assertIn("123456", by_name.stdout)

    def test_the_listed_lines_read_the_values_again(self):
        listing = self.home.run("--list", "Sources\\Tanks.db", "30")
        self.assertEqual((listing.status, listing.stderr), (0, ""))
        lines = listing.stdout.split("\r\n")
        self.assertEqual(lines[0], "Channel....: DB30.DBD0:REAL 'Tank farm.Level'")
        self.assertEqual((len(lines), lines[-1]), (10, ""))
        self.write_profile("Listed.Prf", extra_lines=lines[:-1])
        run = self.run_sensor("Listed.Prf", "DataBase,DbNo=30")
        self.assertIn("<Channel>Tank farm.Batch counter</Channel>\r\n<Value>123456</Value>",
                      run.stdout)


if __name__ == "__main__":
    wine_harness.main()
