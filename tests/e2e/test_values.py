"""The Values request: every value channel of the profile, wherever its bytes lie, in the fewest
multi-item requests, against the simulated PLC: values from five memories equal to the bytes it
serves, in every flavour; a channel the PLC refuses left out with a warning; a PLC that refuses
multi-item reads read item by item with the same values; the packing at the PDU's edges; the
errors of a profile without channels or with too many."""

import re
import xml.etree.ElementTree as ElementTree

import harness
from harness import crlf, dump_lines
from result_documents import (DB10_BYTES, DB20_BYTES, FIVE_MEMORY_ITEMS, FIVE_MEMORY_LINES,
                              FIVE_MEMORY_MESSAGE, FIVE_MEMORY_RESULTS, FIVE_MEMORY_VALUES,
                              FLAG_BYTES, INPUT_BYTES, NO_SUCH_BLOCK_ADVICE, OUTPUT_BYTES,
                              PUT_GET_ADVICE, READ_TIME, REFUSED_READ_ADVICE,
                              error_document,
                              masked_read_time, value_result, values_document)

(ADDRESS, SINGLE_ITEMS, PDU_240, PUT_GET_OFF, OPTIMIZED,
 NEIGHBOURS_AT_PDU_240) = harness.loopback_addresses(__file__)

ITEM_NOT_AVAILABLE = "SPS CPU : Item not available"
# A traced Values run asks the CPU's mode before its values.
MODE_LINES = ["SPS List 0x0424/0x0000: 1 record of 20 bytes", "SPS CPU mode: RUN"]
ADDRESS_OUT_OF_RANGE = "SPS CPU : Address out of range"
# A channel left out for a refusal names what to change after the library's text.
NO_SUCH_BLOCK = f"{ITEM_NOT_AVAILABLE}: {NO_SUCH_BLOCK_ADVICE}"
BEYOND_THE_END = (f"{ADDRESS_OUT_OF_RANGE}: the address reaches past the end of its memory or "
                  "data block; correct the channel line")
# The bytes of each memory the items of FIVE_MEMORY_ITEMS name.
MEMORIES = {"Inputs": INPUT_BYTES, "Outputs": OUTPUT_BYTES, "Markers": FLAG_BYTES,
            "DB10": DB10_BYTES, "DB30": bytes.fromhex("40880000035505002090")}


def span_dumps(items):
    """The trace's dump of each span read, headed by its memory and start."""
    lines = []
    for memory, start, size in items:
        lines.append(f"SPS Span {memory}: Start={start}, Size={size}")
        lines += dump_lines(MEMORIES[memory][start:start + size])
    return lines


def value_lines(values):
    return [f"SPS Value {name}: {value}" + (f" {unit}" if unit else "")
            for name, value, unit in values]


def item_lines(items, result="OK"):
    return [f"SPS Item {memory}: Start={start}, Size={size}: {result}"
            for memory, start, size in items]


class ValuesCase(harness.SensorTestCase):
    plc_address = ADDRESS

    def run_values(self, *arguments, flavour=None, **profile):
        """A traced Values run of the test profile with `profile`'s lines; standard output with
        the Read time masked, after checking it is a plausible number of milliseconds."""
        self.write_profile(**profile)
        if flavour:
            self.home.write("Ludmark.Ini", flavour)
        run = self.run_sensor("Profiler.Prf", *(arguments or ("Values",)))
        run.stdout, milliseconds = masked_read_time(run.stdout)
        if milliseconds is not None:
            self.assertLess(milliseconds, 10000, "Read time")
        return run


class Values(ValuesCase):
    def test_values_from_five_memories_equal_the_bytes_served(self):
        run = self.run_values(extra_lines=FIVE_MEMORY_LINES)
        self.assertSensorRun(run, values_document(FIVE_MEMORY_RESULTS, FIVE_MEMORY_MESSAGE))
        ElementTree.fromstring(run.stdout)
        self.assertEqual(self.trace(), self.s7_trace("Plant Values", [
            *MODE_LINES,
            "SPS Get Values: 6 channels, 5 spans",
            "SPS Request 1: 5 items",
            *item_lines(FIVE_MEMORY_ITEMS),
            "SPS Values-Read: 1 request sent",
            *span_dumps(FIVE_MEMORY_ITEMS),
            *value_lines(FIVE_MEMORY_VALUES),
        ]))

    def test_every_flavour_and_any_letter_case(self):
        lines = [FIVE_MEMORY_LINES[1], FIVE_MEMORY_LINES[4]]
        setpoint, valve = FIVE_MEMORY_VALUES[1][1], FIVE_MEMORY_VALUES[4][1]
        cases = [
            ("values", "Output-Form: Statistic", crlf(
                "Message.Values_read: Values read (#)", "Statistic.Values_read: 2", "",
                "Message.Read_time: Read time (ms)", f"Statistic.Read_time: {READ_TIME}", "",
                "Message.CPU_state: CPU state (#)", "Statistic.CPU_state: 1", "",
                "Message.Setpoint: Setpoint (#)", f"Statistic.Setpoint: {setpoint}", "",
                "Message.Valve_open: Valve open (#)", f"Statistic.Valve_open: {valve}", "",
                "# (SPS) Boiler room: Values-Reading: values", "")),
            ("VALUES", "Output-Form: Context", crlf(
                "ConText.Values_read 2, <Values read (#)>",
                f"ConText.Read_time {READ_TIME}, <Read time (ms)>",
                "ConText.CPU_state 1, <CPU state (#)>",
                f"ConText.Setpoint {setpoint}, <Setpoint (#)>",
                f"ConText.Valve_open {valve}, <Valve open (#)>",
                "# (SPS) Boiler room: Values-Reading: VALUES", "")),
        ]
        for request, flavour, stdout in cases:
            with self.subTest(request=request):
                run = self.run_values(request, flavour=flavour, extra_lines=lines)
                self.assertSensorRun(run, stdout)

    def test_a_channel_in_a_data_block_that_does_not_exist_leaves_the_others_reported(self):
        lines = [FIVE_MEMORY_LINES[0], "Channel....: DB99.DBW0:INT 'Gone'",
                 FIVE_MEMORY_LINES[3], "Channel....: DB10.DBX200.1 'Far bit'"]
        message = (FIVE_MEMORY_MESSAGE + f" / missing 'Gone' DB99.DBW0: {NO_SUCH_BLOCK}"
                   f" / missing 'Far bit' DB10.DBX200.1: {BEYOND_THE_END}")
        run = self.run_values(extra_lines=lines)
        self.assertSensorRun(run, values_document(
            [FIVE_MEMORY_RESULTS[0], FIVE_MEMORY_RESULTS[3]], message, warning=True))
        self.assertDocumentText(run.stdout, message)
        items = [("Inputs", 64, 2), ("DB10", 200, 1), ("DB30", 0, 4), ("DB99", 0, 2)]
        self.assertEqual(self.trace()[10:-1], [
            *MODE_LINES,
            "SPS Get Values: 4 channels, 4 spans",
            "SPS Request 1: 4 items",
            "SPS Item Inputs: Start=64, Size=2: OK",
            f"SPS Item DB10: Start=200, Size=1 --> {ADDRESS_OUT_OF_RANGE}",
            "SPS Item DB30: Start=0, Size=4: OK",
            f"SPS Item DB99: Start=0, Size=2 --> {ITEM_NOT_AVAILABLE}",
            "SPS Values-Read: 1 request sent",
            *span_dumps([items[0], items[2]]),
            "SPS Value Tank level: 4.25 m3",
            f"SPS Value Gone: missing, DB99.DBW0: {NO_SUCH_BLOCK}",
            "SPS Value Pressure raw: " + FIVE_MEMORY_VALUES[3][1],
            f"SPS Value Far bit: missing, DB10.DBX200.1: {BEYOND_THE_END}",
        ])

    def test_a_value_that_cannot_be_reported_is_missing_too(self):
        # DB30.DBD10 holds a NaN: a broken sensor's value leaves the others standing.
        run = self.run_values(extra_lines=[FIVE_MEMORY_LINES[0],
                                           "Channel....: DB30.DBD10:REAL 'Broken level'"])
        self.assertSensorRun(run, values_document(
            [FIVE_MEMORY_RESULTS[0]],
            FIVE_MEMORY_MESSAGE + " / missing 'Broken level' DB30.DBD10: REAL is not a number",
            warning=True))

    def test_an_address_beyond_a_blocks_end_merged_with_others_leaves_out_only_itself(self):
        lines = ["Channel....: DB10.DBW96:INT 'Last word'", "Channel....: DB10.DBW100:INT 'Beyond'"]
        run = self.run_values(extra_lines=lines)
        last = str(int.from_bytes(DB10_BYTES[96:98], "big", signed=True))
        self.assertSensorRun(run, values_document(
            [value_result("Last word", last)],
            FIVE_MEMORY_MESSAGE + f" / missing 'Beyond' DB10.DBW100: {BEYOND_THE_END}",
            warning=True))
        self.assertIn("SPS Values-Read: 2 requests sent", self.trace())

    def test_when_no_item_can_be_read_the_run_reports_one_error(self):
        run = self.run_values(extra_lines=["Channel....: DB99.DBW0:INT 'Gone'",
                                           "Channel....: DB98.DBX0.0 'Gone too'"])
        self.assertSensorRun(run, error_document(
            f"Values-Read: {ITEM_NOT_AVAILABLE}: {NO_SUCH_BLOCK_ADVICE}"))

    def test_a_profile_without_channels_or_with_too_many_is_one_error(self):
        too_many = [f"Channel....: IB{i} 'Input {i}'" for i in range(49)]
        cases = [
            ([], "Values-Read: the profile has no channel line: write the values to read as "
                 "Channel....: lines"),
            (too_many, "Values-Read: 49 value channels lie in this read, 48 fit beside its two "
                       "channels"),
        ]
        for lines, text in cases:
            with self.subTest(channels=len(lines)):
                connections = self.plc.count("Client added")
                run = self.run_values(extra_lines=lines)
                self.assertSensorRun(run, error_document(text))
                self.assertEqual(self.plc.count("Client added"), connections,
                                 "the PLC was not contacted")


def reported(document):
    """The channels of an Xml document by name, each with its value, and its text."""
    root = ElementTree.fromstring(document)
    values = {result.findtext("Channel"): result.findtext("Value") for result in root.iter("Result")}
    return values, root.findtext("Text")


class RefusedNeighbours(ValuesCase):
    """Channels merged into one item with a channel that reaches past the end of its data
    block: the PLC refuses the item as out of range, and each channel is read again by an item of
    its own. A channel that lies wholly inside the one past the end gets the bytes of its own
    item, never those of the other's, and a channel the PLC did not answer is never a value.
    DB10 holds 100 bytes (byte i = 0x30 + i), DB1 16 (byte 14 = 0x5F)."""

    def test_each_channel_gets_the_answer_to_its_own_item(self):
        beyond = f"{BEYOND_THE_END}"
        cases = [
            ("a byte inside a DINT past the end",
             ["DB10.DBD97:DINT 'Over end'", "DB10.DBB99 'Last byte'"],
             {"Last byte": "147"}, ["'Over end' DB10.DBD97"]),
            ("the same, the byte's line first",
             ["DB10.DBB99 'Last byte'", "DB10.DBD97:DINT 'Over end'"],
             {"Last byte": "147"}, ["'Over end' DB10.DBD97"]),
            ("an alarm bit inside a status word past the end",
             ["DB1.DBD13:DWORD 'Status word'", "DB1.DBX14.0 'Door alarm' ok=0"],
             {"Door alarm": "1"}, ["'Status word' DB1.DBD13"]),
            ("a byte beside two channels past the end",
             ["DB10.DBW98:INT 'Word'", "DB10.DBD98:DINT 'Over end'", "DB10.DBB96 'Byte'"],
             {"Word": str(int.from_bytes(DB10_BYTES[98:100], "big", signed=True)),
              "Byte": "144"}, ["'Over end' DB10.DBD98"]),
        ]
        for description, lines, values, missing in cases:
            with self.subTest(description):
                run = self.run_values(extra_lines=[f"Channel....: {line}" for line in lines])
                self.assertEqual(run.status, 0)
                channels, text = reported(run.stdout)
                self.assertEqual({name: channels.get(name) for name in values}, values)
                self.assertEqual(channels["Values read"], str(len(values)))
                self.assertIn("<Warning>1</Warning>", run.stdout)
                self.assertEqual(text, FIVE_MEMORY_MESSAGE + " / missing " + ", ".join(missing)
                                 + ": " + BEYOND_THE_END)

    def test_when_every_channel_lies_past_the_end_the_run_reports_one_error(self):
        # DBW100 lies inside DBD98, and neither exists.
        run = self.run_values(extra_lines=["Channel....: DB10.DBD98:DINT 'A'",
                                           "Channel....: DB10.DBW100:INT 'B'"])
        self.assertSensorRun(run, error_document(
            f"Values-Read: {ADDRESS_OUT_OF_RANGE}: the address reaches past the end of its "
            "memory or data block; correct the channel line"))


class RefusedNeighboursAtPdu240(RefusedNeighbours):
    plc_address = NEIGHBOURS_AT_PDU_240
    plc_options = ("--pdu", "240")


class OptimizedBlock(ValuesCase):
    """An S7-1500 whose DB30 has optimized access refuses each item of it: the channels of the
    block are told once, with what to change, and the others reported."""

    plc_address = OPTIMIZED
    plc_options = ("--model", "S7-1500", "--optimized", "DB30")

    def write_profile(self, **options):
        super().write_profile(settings={"SPS-Slot...": "1"}, **options)

    def test_the_refusal_is_told_once_with_its_advice(self):
        lines = FIVE_MEMORY_LINES + ["Channel....: DB30.DBW4:INT 'Boiler temperature'"]
        run = self.run_values(extra_lines=lines)
        channels, text = reported(run.stdout)
        self.assertEqual(channels["Values read"], "5")
        self.assertEqual(channels["Setpoint"], FIVE_MEMORY_VALUES[1][1])
        self.assertEqual(text, FIVE_MEMORY_MESSAGE
                         + " / missing 'Tank level' DB30.DBD0, 'Boiler temperature' DB30.DBW4: "
                         + "SPS CLI : function refused by CPU (Unknown error): " + REFUSED_READ_ADVICE)

    def test_many_channels_keep_the_message_within_what_prtg_shows(self):
        lines = [f"Channel....: DB30.DBB{i % 20} 'Temperature of zone {i:02} in the east wing of "
                 "hall 3'" for i in range(47)]
        lines[-1] = "Channel....: DB10.DBB0 'Setpoint'"
        run = self.run_values(extra_lines=lines)
        channels, text = reported(run.stdout)
        self.assertEqual(channels["Setpoint"], "48")
        self.assertLessEqual(len(text), 2000)
        self.assertFalse(text.endswith("..."), text)
        self.assertRegex(text, r"^\(SPS\) Boiler room: Values-Reading: Values / missing "
                               r"'Temperature of zone 00 in the east wing of hall 3' DB30\.DBB0, "
                               r".* and \d+ more: SPS CLI : "
                               r"function refused by CPU \(Unknown error\): the PLC refused the read")
        shown = text.count("'Temperature of zone")
        more = int(re.search(r" and (\d+) more: ", text).group(1))
        self.assertEqual(shown + more, 46)


class SingleItemReads(ValuesCase):
    """A PLC that answers a read of several items with "function not available"."""

    plc_address = SINGLE_ITEMS
    plc_options = ("--single-item-reads",)

    def test_is_read_item_by_item_with_the_same_values(self):
        run = self.run_values(extra_lines=FIVE_MEMORY_LINES)
        self.assertSensorRun(run, values_document(FIVE_MEMORY_RESULTS, FIVE_MEMORY_MESSAGE))
        singles = []
        for number, item in enumerate(FIVE_MEMORY_ITEMS, start=2):
            singles += [f"SPS Request {number}: 1 item", *item_lines([item])]
        self.assertEqual(self.trace()[10:-1], [
            *MODE_LINES,
            "SPS Get Values: 6 channels, 5 spans",
            "SPS Request 1: 5 items --> SPS CPU : Function not available",
            "SPS Values: the PLC refuses multi-item reads: reading item by item",
            *singles,
            "SPS Values-Read: 6 requests sent",
            *span_dumps(FIVE_MEMORY_ITEMS),
            *value_lines(FIVE_MEMORY_VALUES),
        ])


class PutGetOff(ValuesCase):
    """An S7-1200/1500 without PUT/GET access refuses every read, multi-item or single."""

    plc_address = PUT_GET_OFF
    plc_options = ("--put-get", "off")

    def test_is_one_error_with_what_to_change(self):
        run = self.run_values(extra_lines=FIVE_MEMORY_LINES[:2])
        refused = "SPS CPU : Function not available"
        # The advice's "&" is written as the Xml flavour escapes it.
        self.assertSensorRun(run, error_document(
            f"Values-Read: {refused}: {PUT_GET_ADVICE}".replace("&", "&amp;")))
        self.assertEqual(self.trace()[10:-1], [
            "SPS List 0x0424/0x0000 --> SPS CLI : function refused by CPU (Unknown error)",
            "SPS CPU mode: the CPU does not tell its mode (CLI : function refused by CPU "
            "(Unknown error)); an S7-1200/1500 tells it only with PUT/GET access permitted",
            "SPS Get Values: 2 channels, 2 spans",
            f"SPS Request 1: 2 items --> {refused}",
            "SPS Values: the PLC refuses multi-item reads: reading item by item",
            "SPS Request 2: 1 item", f"SPS Item DB10: Start=2, Size=2 --> {refused}",
            "SPS Values: the PLC refuses reads as such: no further request sent",
            "SPS Values-Read: 2 requests sent",
            f"SPS Values-Read --> {refused}",
        ])


def edge_lines(last_byte):
    """Channel lines over DB20 whose bytes merge into one span from byte 0 to `last_byte`: a
    byte every 15 (a gap of 14, read along), the last one at `last_byte`."""
    starts = list(range(0, last_byte, 15)) + [last_byte]
    return [f"Channel....: DB20.DBB{start} 'Byte {start}'" for start in starts], starts


class PackingEdges(ValuesCase):
    """A 480-byte PDU: an answer carries 466 bytes after its head, one item 462 bytes of data."""

    pdu = 480

    def test_an_answer_that_just_fits_and_one_byte_more(self):
        room = self.pdu - 18
        for size, requests in ((room, 1), (room + 1, 2)):
            with self.subTest(size=size):
                lines, starts = edge_lines(size - 1)
                run = self.run_values(extra_lines=lines)
                results = [value_result(f"Byte {start}", DB20_BYTES[start]) for start in starts]
                self.assertSensorRun(run, values_document(results, FIVE_MEMORY_MESSAGE))
                trace = self.trace()
                self.assertIn(f"SPS Values-Read: {requests} request"
                              + ("s" if requests > 1 else "") + " sent", trace)
                pieces = [("DB20", 0, room)] + ([("DB20", room, 1)] if size > room else [])
                self.assertEqual([line for line in trace if line.startswith("SPS Item ")],
                                 item_lines(pieces))
                self.assertIn(f"SPS Span DB20: Start=0, Size={size}", trace)


class PackingEdgesAtPdu240(PackingEdges):
    """The simulated PLC offers a PDU of 240 bytes: an item carries 222."""

    plc_address = PDU_240
    plc_options = ("--pdu", "240")
    pdu = 240


if __name__ == "__main__":
    harness.main()
