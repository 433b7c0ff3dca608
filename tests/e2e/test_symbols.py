"""Channels by name: a profile whose channel lines name the members of a data block by the
symbols of its exported source reads the same values as the same profile with STEP 7 addresses,
in every request and output format; the lines `--list` writes for the source, pasted into a
profile, read them again; a symbol the source lacks, or a block without offsets, ends the run
before the PLC is contacted with what to do."""

import json
import os
import re
import shutil
import subprocess

import harness
from result_documents import early_error_document

[ADDRESS] = harness.loopback_addresses(__file__)

EXAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples")

# The simulated PLC's data block 30, as TIA Portal exports its source.
SOURCE = "Tanks.db"

# The same channels by name and by address; the third takes the symbol as its name.
CHANNELS = [
    ('"Tank farm".Level', "DB30.DBD0:REAL", "'Tank level' m3 warn=1..8.5 error=0.5..9.5"),
    ('"Tank farm".Temperature', "DB30.DBW4:INT", "'Boiler temperature' C scale=0.1 warn=..85"),
    ('"Tank farm"."Pump on"', "DB30.DBX6.0", "ok=1"),
    ('"TANK FARM"."door open"', "DB30.DBX6.1", "'Door open' ok=0"),
    ('"Tank farm".Heating', "DB30.DBX6.2", "'Heating' lookup=ludmark.onoff"),
    ('"Tank farm"."Run-on time"', "DB30.DBW8:S5TIME", "'Run-on time' s"),
    ('"Tank farm"."Batch counter"', "DB30.DBD14:DINT", "'Batch counter'"),
    ('"Tank farm".Status', "DB30.DBW18:WORD", "'Status'"),
]

REQUESTS = ["DataBase,DbNo=30", "DBase=30,Strt=0,No=20", "DBase=30,Strt=4,No=6", "Values"]
FORMATS = ["Xml", "Statistic", "Context", "Nagios", "Checkmk", "Json", "PrtgScript"]


def masked(stdout):
    """`stdout` with the milliseconds of a Values run's Read time masked, which differ from run
    to run."""
    return re.sub(r"(Read.time[^0-9]{0,80})\d+", r"\1N", stdout)


# The simulated PLC's data block 40 of texts, points in time and 64-bit values, as TIA Portal
# exports the source of such a block: its members lie at the offsets `ludmark-plcsim --help`
# names for them.
RECIPES_SOURCE = """DATA_BLOCK "Recipes"
{ S7_Optimized_Access := 'FALSE' }
VERSION : 0.1
NON_RETAIN
   STRUCT 
      Recipe : String[20];
      Heartbeat : DTL;
      "Stale heartbeat" : DTL;
      "Batch start" : Date_And_Time;
      Operator : WString[10];
      Grade : Char;
      Sign : WChar;
      Day : Date;
      Shift : Time_Of_Day;
      Pulse : LTime;
      Noon : LTOD;
      Yesterday : LDT;
      Offset : LInt;
      Total : ULInt;
      Pattern : LWord;
   END_STRUCT;


BEGIN

END_DATA_BLOCK
"""
RECIPES_LINES = [
    "DB40.DBB0:STRING[20] 'Recipes.Recipe'", "DB40.DBB22:DTL 'Recipes.Heartbeat'",
    "DB40.DBB34:DTL 'Recipes.Stale heartbeat'", "DB40.DBB46:DT 'Recipes.Batch start'",
    "DB40.DBB54:WSTRING[10] 'Recipes.Operator'", "DB40.DBB78:CHAR 'Recipes.Grade'",
    "DB40.DBW80:WCHAR 'Recipes.Sign'", "DB40.DBW82:DATE 'Recipes.Day'",
    "DB40.DBD84:TOD 'Recipes.Shift'", "DB40.DBB88:LTIME 'Recipes.Pulse'",
    "DB40.DBB96:LTOD 'Recipes.Noon'", "DB40.DBB104:LDT 'Recipes.Yesterday'",
    "DB40.DBB112:LINT 'Recipes.Offset'", "DB40.DBB120:ULINT 'Recipes.Total'",
    "DB40.DBB128:LWORD 'Recipes.Pattern'"]


class ChannelsByName(harness.SensorTestCase):
    plc_address = ADDRESS

    def setUp(self):
        super().setUp()
        shutil.copy(os.path.join(EXAMPLES, SOURCE), os.path.join(self.home.path, SOURCE))

    def by_name(self, extra=()):
        return [f"SPS-Symbols: {SOURCE}", 'SPS-Block..: "Tank farm" = 30'] + list(extra) + [
            f"Channel....: {symbol} {options}" for symbol, _, options in CHANNELS]

    def by_address(self):
        # The channel without a name of its own is named by its symbol as written.
        return [f"Channel....: {address} "
                f"{options if options.startswith(chr(39)) else repr(symbol) + ' ' + options}"
                for symbol, address, options in CHANNELS]

    def test_names_read_what_addresses_read_in_every_request_and_format(self):
        self.write_profile("Names.Prf", extra_lines=self.by_name())
        self.write_profile("Addresses.Prf", extra_lines=self.by_address())
        for output_format in FORMATS:
            self.home.write("Ludmark.Ini", f"Output-Form: {output_format}")
            for request in REQUESTS:
                with self.subTest(output_format=output_format, request=request):
                    by_name = self.run_sensor("Names.Prf", request)
                    by_address = self.run_sensor("Addresses.Prf", request)
                    self.assertEqual((by_name.status, by_name.stderr),
                                     (by_address.status, ""))
                    self.assertEqual(masked(by_name.stdout), masked(by_address.stdout))
                    self.assertNotIn("1010", by_name.stdout)
        self.home.write("Ludmark.Ini", "Output-Form: Xml")
        xml = self.run_sensor("Names.Prf", "DataBase,DbNo=30").stdout
        for value in ("<Value>4.25</Value>", "<Value>85.3</Value>", "<Value>123456</Value>",
                      "<Channel>\"Tank farm\".\"Pump on\"</Channel>"):
            self.assertIn(value, xml)

    def test_the_listed_lines_pasted_into_a_profile_read_the_values_again(self):
        listing = subprocess.run([os.path.join(self.home.path, "ludmark"), "--list", SOURCE, "30"],
                                 cwd=self.home.path, capture_output=True, timeout=60)
        self.assertEqual((listing.returncode, listing.stderr), (0, b""))
        self.assertEqual(listing.stdout.decode("utf-8"), "".join(
            f"Channel....: {line}\n" for line in [
                "DB30.DBD0:REAL 'Tank farm.Level'",
                "DB30.DBW4:INT 'Tank farm.Temperature'",
                "DB30.DBX6.0:BOOL 'Tank farm.Pump on'",
                "DB30.DBX6.1:BOOL 'Tank farm.Door open'",
                "DB30.DBX6.2:BOOL 'Tank farm.Heating'",
                "DB30.DBW8:S5TIME 'Tank farm.Run-on time'",
                "DB30.DBD10:REAL 'Tank farm.Flow'",
                "DB30.DBD14:DINT 'Tank farm.Batch counter'",
                "DB30.DBW18:WORD 'Tank farm.Status'"]))
        # The NaN of DBD10 is left out with its reason; every other value is read.
        self.write_profile("Listed.Prf", extra_lines=listing.stdout.decode("utf-8").splitlines())
        run = self.run_sensor("Listed.Prf", "DataBase,DbNo=30")
        for name, value in [("Level", "4.25"), ("Temperature", "853"), ("Pump on", "1"),
                            ("Door open", "0"), ("Heating", "1"), ("Run-on time", "90"),
                            ("Batch counter", "123456")]:
            self.assertIn(f"<Channel>Tank farm.{name}</Channel>", run.stdout)
            self.assertRegex(run.stdout, f"<Channel>Tank farm.{name}</Channel>\r\n"
                                         f"(<Unit>.*\r\n)?<Value>{value}</Value>")
        self.assertIn("missing 'Tank farm.Flow' DB30.DBD10: REAL is not a number", run.stdout)

    def test_texts_times_and_64_bit_values_by_name(self):
        with open(os.path.join(self.home.path, "Recipes.db"), "w", encoding="utf-8") as file:
            file.write(RECIPES_SOURCE)
        listing = subprocess.run([os.path.join(self.home.path, "ludmark"), "--list",
                                  "Recipes.db", "40"], cwd=self.home.path, capture_output=True,
                                 timeout=60)
        self.assertEqual((listing.returncode, listing.stderr), (0, b""))
        self.assertEqual(listing.stdout.decode("utf-8"),
                         "".join(f"Channel....: {line}\n" for line in RECIPES_LINES))
        # The listed lines read the block's values, texts and ages among them.
        self.write_profile("Listed.Prf", extra_lines=listing.stdout.decode("utf-8").splitlines())
        self.home.write("Ludmark.Ini", "Output-Form: Json")
        run = self.run_sensor("Listed.Prf", "DataBase,DbNo=40")
        values = {channel["name"]: channel["value"]
                  for channel in json.loads(run.stdout.encode("latin-1"))["channels"]}
        self.assertEqual({name: values[name] for name in (
            "Recipes.Recipe", "Recipes.Operator", "Recipes.Grade", "Recipes.Sign",
            "Recipes.Offset", "Recipes.Total", "Recipes.Pattern", "Recipes.Stale heartbeat")}, {
            "Recipes.Recipe": "Cheddar 3", "Recipes.Operator": "J\u00fcrgen \u03a9",
            "Recipes.Grade": "A", "Recipes.Sign": "\u00b5", "Recipes.Offset": -9000000000,
            "Recipes.Total": 18000000000000000000, "Recipes.Pattern": 0x0123456789ABCDEF,
            "Recipes.Stale heartbeat": values["Recipes.Stale heartbeat"]})
        # The clock is read to the second, the block written after it to the millisecond.
        self.assertIn(values["Recipes.Stale heartbeat"], (3599, 3600, 3601))
        # By name and by address alike, in a Values run with the channels of no age.
        self.write_profile("Names.Prf", extra_lines=[
            "SPS-Symbols: Recipes.db", 'SPS-Block..: "Recipes" = 40',
            "Channel....: \"Recipes\".Recipe", "Channel....: Recipes.Total"])
        self.write_profile("Addresses.Prf", extra_lines=[
            "Channel....: DB40.DBB0:STRING[20] '\"Recipes\".Recipe'",
            "Channel....: DB40.DBB120:ULINT 'Recipes.Total'"])
        self.assertEqual(masked(self.run_sensor("Names.Prf", "Values").stdout),
                         masked(self.run_sensor("Addresses.Prf", "Values").stdout))

    def test_what_cannot_be_resolved_ends_the_run_before_the_plc_is_contacted(self):
        optimized = os.path.join(self.home.path, "Optimized.db")
        with open(os.path.join(EXAMPLES, SOURCE), "rb") as file:
            text = file.read().replace(b"'FALSE'", b"'TRUE'")
        with open(optimized, "wb") as file:
            file.write(text)
        cases = [
            (self.by_name(["Channel....: \"Tank farm\".Levl 'Level'"]),
             "Error 1010: Profile line 13: unknown symbol \"Tank farm\".Levl: \"Tank farm\" has "
             "no member \"Levl\"; closest: \"Tank farm\".Level, \"Tank farm\".Flow, "
             "\"Tank farm\".Heating"),
            (["SPS-Symbols: Optimized.db", 'SPS-Block..: "Tank farm" = 30',
              "Channel....: \"Tank farm\".Level"],
             "Error 1010: Profile line 13: \"Tank farm\".Level: the data block at Optimized.db "
             "line 1, column 1 has optimized access, which gives its members no addresses: in "
             "TIA Portal clear \"Optimized block access\" in the block's properties "
             "(Attributes), compile, download, and export its source again"),
            (["SPS-Symbols: Tanks.db", "Channel....: \"Tank farm\".Level"],
             "Error 1010: Profile line 12: \"Tank farm\".Level: the source names the data "
             "block \"Tank farm\" without its number: add a line SPS-Block..: \"Tank farm\" = "
             "&lt;its number&gt;"),
            (["Channel....: \"Tank farm\".Level"],
             "Error 1010: Profile line 11: \"\"Tank farm\".Level\" is a symbol, and no "
             "SPS-Symbols line names its source"),
        ]
        for extra, text in cases:
            with self.subTest(text=text):
                self.write_profile("Names.Prf", extra_lines=extra)
                run = self.run_sensor("Names.Prf", "Values")
                self.assertSensorRun(run, early_error_document(text))
        # --list says the same, on standard error.
        listing = subprocess.run([os.path.join(self.home.path, "ludmark"), "--list",
                                  "Optimized.db", "30"], cwd=self.home.path, capture_output=True,
                                 timeout=60)
        self.assertEqual((listing.returncode, listing.stdout), (1, b""))
        self.assertIn(b"has optimized access", listing.stderr)


if __name__ == "__main__":
    harness.main()
