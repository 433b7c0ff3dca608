"""Texts, points in time, durations and 64-bit values, read in every format from two peers: an
independent S7 server (hostile_plc.HostilePlc) serving a data block whose bytes this file builds
from the types' encodings, and the simulated PLC, whose DB40 keeps a heartbeat current and has
one that stopped an hour ago. A text goes into the message (Json keeps it as a channel), a point
in time is its age in seconds against the PLC's clock, with its moment in Json and the trace."""

import datetime
import json
import struct
import time
import xml.etree.ElementTree as ElementTree

import harness
import hostile_plc

SERVER, SIMULATOR = harness.loopback_addresses(__file__)

BLOCK = 40
FLAVOURS = ["Xml", "Json", "Nagios", "Checkmk", "PrtgScript", "Statistic", "Context"]


def bcd(value):
    return (value // 10) << 4 | value % 10


def dt_bytes(moment):
    """DATE_AND_TIME: BCD year (two digits), month, day, hour, minute, second, three digits of
    milliseconds and the weekday (1 is Sunday)."""
    milliseconds = moment.microsecond // 1000
    weekday = moment.isoweekday() % 7 + 1
    return bytes([bcd(moment.year % 100), bcd(moment.month), bcd(moment.day), bcd(moment.hour),
                  bcd(moment.minute), bcd(moment.second), bcd(milliseconds // 10),
                  (milliseconds % 10) << 4 | weekday])


def dtl_bytes(moment):
    """DTL: year (16 bit), month, day, weekday (1 is Sunday), hour, minute, second, nanoseconds."""
    return struct.pack(">HBBBBBBI", moment.year, moment.month, moment.day,
                       moment.isoweekday() % 7 + 1, moment.hour, moment.minute, moment.second,
                       moment.microsecond * 1000)


def ldt_bytes(moment):
    """LDT: nanoseconds since 1970-01-01 00:00 of the same calendar."""
    delta = moment - datetime.datetime(1970, 1, 1)
    return struct.pack(">Q", (delta.days * 86400 + delta.seconds) * 10**9 + delta.microseconds * 1000)


def iso(moment):
    return moment.strftime("%Y-%m-%dT%H:%M:%S.") + f"{moment.microsecond // 1000:03d}"


class Layout:
    """A data block built channel by channel: each channel line and what it holds."""

    def __init__(self):
        self.data = bytearray()
        self.lines = []
        self.expected = {}  # name -> (Json value, moment or None)

    def add(self, address_kind, type_word, name, data, value, moment=None, settings=""):
        if address_kind != "B" and len(self.data) % 2:
            self.data.append(0)
        self.lines.append(f"Channel....: DB{BLOCK}.DB{address_kind}{len(self.data)}:{type_word} '{name}'"
                          + (" " + settings if settings else ""))
        self.data += data
        if value is not None:
            self.expected[name] = (value, moment)


def served_block(now):
    """The block of every type and what each channel must read; `now` is the PLC's clock when
    the block is built, to the second."""
    block = Layout()
    block.add("B", "STRING[20]", "Recipe", bytes([20, 9]) + b"Cheddar 3" + bytes(11), "Cheddar 3")
    text = "K\u00e4se \u20ac"  # a umlaut and the euro sign, 0xE4 and 0x80 in Windows-1252
    block.add("B", "STRING[6]", "Cheese", bytes([6, 6]) + text.encode("cp1252"), text)
    block.add("B", "STRING[3]", "Cut", bytes([3, 40]) + b"abc", "abc (length 40 > 3)")
    block.add("B", "STRING[2]", "Empty", bytes([2, 0, 0x41, 0x42]), "")
    wide = "J\u00fcrgen \U0001f404"  # a cow: a surrogate pair in UTF-16
    units = wide.encode("utf-16-be")
    block.add("B", "WSTRING[10]", "Operator",
              struct.pack(">HH", 10, len(units) // 2) + units + bytes(20 - len(units)), wide)
    block.add("B", "CHAR", "Grade", b"\x80", "\u20ac")
    block.add("W", "WCHAR", "Sign", "\u03a9".encode("utf-16-be"), "\u03a9")
    block.add("B", "STRING[4]", "Mode", bytes([4, 3]) + b"RUN\0", "RUN", settings="ok='RUN'")
    beat = now - datetime.timedelta(seconds=3)
    block.add("B", "DTL", "Heartbeat", dtl_bytes(beat.replace(microsecond=250000)), 3,
              beat.replace(microsecond=250000), "error=..60")
    stale = now - datetime.timedelta(hours=1)
    block.add("B", "DTL", "Stale heartbeat", dtl_bytes(stale), 3600, stale)
    batch = now - datetime.timedelta(seconds=90)
    block.add("B", "DT", "Batch start", dt_bytes(batch.replace(microsecond=854000)), 90,
              batch.replace(microsecond=854000))
    block.add("B", "DT", "Broken stamp", bytes([0x26, 0x13, 0x16, 0x10, 0, 0, 0, 0x04]), None)
    service = now - datetime.timedelta(days=1)
    block.add("B", "LDT", "Last service", ldt_bytes(service), 86400, service)
    today = now.replace(hour=0, minute=0, second=0, microsecond=0)
    days = (today - datetime.datetime(1990, 1, 1)).days
    block.add("W", "DATE", "Day", struct.pack(">H", days), int((now - today).total_seconds()), today)
    block.add("D", "TOD", "Shift start", struct.pack(">I", 6 * 3600 * 1000), 21600)
    block.add("B", "LTIME", "Cycle", struct.pack(">q", 1_500_000), 0.0015)
    block.add("B", "LTOD", "Lunch", struct.pack(">Q", 45_000 * 10**9 + 5), 45000.000000005)
    block.add("B", "LINT", "Energy", struct.pack(">q", -9_000_000_000), -9_000_000_000)
    block.add("B", "ULINT", "Bottles", struct.pack(">Q", 2**64 - 1), 2**64 - 1)
    block.add("B", "LWORD", "Flags", bytes.fromhex("0123456789ABCDEF"), 0x0123456789ABCDEF)
    return block


TEXTS = ["Recipe", "Cheese", "Cut", "Empty", "Operator", "Grade", "Sign", "Mode"]
AGES = ["Heartbeat", "Stale heartbeat", "Batch start", "Last service", "Day"]


class IndependentServer(harness.SensorTestCase):
    plc_address = SERVER
    start_plc = False

    def run_flavour(self, flavour, request, block, data):
        self.home.write("Ludmark.Ini", f"Output-Form: {flavour}")
        plc = hostile_plc.HostilePlc(self.plc_address, blocks={BLOCK: bytes(data)})
        try:
            return self.run_sensor("Profiler.Prf", request)
        finally:
            plc.stop()

    def assertAge(self, value, expected, name):
        """An age within the time since the block was built (at a whole second), which the runs
        read one after another: not less, and not more than that time and the clock's second."""
        self.assertGreaterEqual(value, expected, name)
        self.assertLessEqual(value, expected + time.monotonic() - self.built + 1, name)

    def test_every_type_reads_right_in_every_format(self):
        now = datetime.datetime.now().replace(microsecond=0)
        self.built = time.monotonic()
        block = served_block(now)
        self.write_profile(extra_lines=block.lines)
        for request in ["Values", f"DataBase,DbNo={BLOCK}", f"DBase={BLOCK},Strt=0,No={len(block.data)}"]:
            for flavour in FLAVOURS:
                with self.subTest(request=request, flavour=flavour):
                    run = self.run_flavour(flavour, request, block, block.data)
                    self.assertEqual(run.stderr, "")
                    self.check(flavour, run, block)

    def check(self, flavour, run, block):
        output = run.stdout.encode("latin-1").decode("utf-8")
        texts = " / ".join(f"{name}: {block.expected[name][0]}" for name in TEXTS)
        broken = "missing 'Broken stamp' DB40.DBB{}: DT month 13 is invalid"
        broken = broken.format(next(line for line in block.lines if "'Broken stamp'" in line)
                               .split(".DBB")[1].split(":")[0])
        if flavour == "Json":
            result = json.loads(output)
            self.assertEqual(result["state"], "warning")  # the broken stamp is left out
            self.assertTrue(result["message"].startswith(texts + " / (SPS) Boiler room: "),
                            result["message"])
            self.assertTrue(result["message"].endswith(broken), result["message"])
            channels = {channel["name"]: channel for channel in result["channels"]}
            self.assertNotIn("Broken stamp", channels)
            for name, (value, moment) in block.expected.items():
                channel = channels[name]
                if name in AGES:
                    self.assertAge(channel["value"], value, name)
                    self.assertEqual(channel["unit"], "s", name)
                    self.assertEqual(channel["time"], iso(moment)[:10] if name == "Day" else iso(moment),
                                     name)
                else:
                    self.assertEqual(channel["value"], value, name)
                    self.assertNotIn("time", channel, name)
        elif flavour == "Xml":
            root = ElementTree.fromstring(run.stdout.encode("latin-1"))
            self.assertTrue(run.stdout.isascii())
            results = {result.findtext("Channel"): result for result in root.iter("Result")}
            for name in TEXTS:
                self.assertNotIn(name, results)
            self.assertEqual(root.findtext("Text"), (texts + " / (SPS) Boiler room: ")
                             + root.findtext("Text").split(" / (SPS) Boiler room: ")[1])
            for name in AGES:
                self.assertEqual(results[name].findtext("Unit"), "TimeSeconds", name)
                self.assertAge(int(results[name].findtext("Value")), block.expected[name][0], name)
            self.assertEqual(results["Bottles"].findtext("Value"), "18446744073709551615")
            self.assertEqual(results["Cycle"].findtext("Value"), "0.0015")
            self.assertEqual(results["Lunch"].findtext("Value"), "45000.000000005")
            self.assertEqual(results["Heartbeat"].findtext("LimitMaxError"), "60")
        elif flavour in ("Nagios", "Checkmk"):
            status = output.split("\n")[0]
            self.assertIn(" " + texts + " / (SPS) Boiler room: ", status)
            for name in TEXTS:
                self.assertNotIn(f"'{name}'=", status)
                self.assertNotIn(f"|{name}=", status)
            self.assertIn("Energy'=-9000000000" if flavour == "Nagios" else "|Energy=-9000000000|",
                          status)
            self.assertTrue(status.startswith("LUDMARK WARNING - " if flavour == "Nagios" else "1 "),
                            status)
        elif flavour == "PrtgScript":
            result = json.loads(output)
            self.assertEqual(result["status"], "warning")
            channels = {channel["name"]: channel for channel in result["channels"]}
            self.assertFalse(set(TEXTS) & set(channels))
            self.assertEqual(channels["Heartbeat"]["kind"], "time_seconds")
            self.assertTrue(result["message"].startswith(texts + " / "))
        else:
            lines = output.split("\r\n")
            self.assertIn("# " + texts + " / (SPS) Boiler room: ", "\r\n".join(lines))
            self.assertFalse(any("Recipe" in line for line in lines if not line.startswith("#")))

    def test_a_text_that_is_not_ok_is_the_runs_error(self):
        now = datetime.datetime.now().replace(microsecond=0)
        block = served_block(now)
        self.write_profile(extra_lines=block.lines)
        data = bytearray(block.data)
        at = data.find(bytes([4, 3]) + b"RUN")
        data[at + 2:at + 6] = b"STOP"
        data[at + 1] = 4
        run = self.run_flavour("Xml", "Values", block, data)
        self.assertEqual(run.stdout, harness.crlf("", "<Prtg>", "<Error>1</Error>",
                                                  "<Text>Mode: STOP, ok is RUN</Text>", "", "",
                                                  "</Prtg>", ""))
        run = self.run_flavour("Nagios", "Values", block, data)
        self.assertTrue(run.stdout.startswith("LUDMARK CRITICAL - Mode: STOP, ok is RUN / Recipe: "),
                        run.stdout)
        self.assertEqual(run.status, 2)


class SimulatedPlc(harness.SensorTestCase):
    plc_address = SIMULATOR

    def test_a_fresh_heartbeat_is_seconds_old_and_a_stale_one_an_error(self):
        self.write_profile(extra_lines=[
            "Channel....: DB40.DBB0:STRING[20] 'Recipe'",
            "Channel....: DB40.DBB22:DTL 'Heartbeat' error=..60",
            "Channel....: DB40.DBB34:DTL 'Stale heartbeat' error=..60",
            "Channel....: DB40.DBB46:DT 'Batch start'",
            "Channel....: DB40.DBB54:WSTRING[10] 'Operator'",
        ])
        for flavour in ["Json", "Nagios"]:
            with self.subTest(flavour=flavour):
                self.home.write("Ludmark.Ini", f"Output-Form: {flavour}")
                run = self.run_sensor("Profiler.Prf", "Values")
                if flavour == "Nagios":
                    self.assertEqual(run.status, 2)
                    self.assertRegex(run.stdout.split("\n")[0],
                                     r"^LUDMARK CRITICAL - Stale heartbeat 36\d\d s above 60 / "
                                     "Recipe: Cheddar 3 / Operator: J\u00fcrgen \u03a9 / \\(SPS\\) "
                                     .encode("utf-8").decode("latin-1"))
                    continue
                result = json.loads(run.stdout.encode("latin-1").decode("utf-8"))
                ages = {channel["name"]: channel["value"] for channel in result["channels"]}
                # The simulator writes its heartbeat as it serves the read, after the clock read.
                self.assertLessEqual(ages["Heartbeat"], run.seconds + 1)
                self.assertGreaterEqual(ages["Heartbeat"], 0)
                self.assertLessEqual(abs(ages["Stale heartbeat"] - 3600), run.seconds + 1)
                self.assertLessEqual(abs(ages["Batch start"] - 90), run.seconds + 1)
                self.assertEqual(result["state"], "critical")
                heartbeat = [line for line in self.trace() if line.startswith("SPS Value Heartbeat")]
                self.assertRegex(heartbeat[0], r"^SPS Value Heartbeat: \d+ s \(\d{4}-\d\d-\d\dT"
                                               r"\d\d:\d\d:\d\d\.\d{3}\)$")


if __name__ == "__main__":
    harness.main()
