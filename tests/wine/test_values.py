"""Ludmark.exe under wine: the Values request gives the documents the Linux sensor gives, byte
for byte (the Read time masked): values from five memories, a channel the PLC refuses left out
with a warning, and a PLC that refuses multi-item reads read item by item."""

import wine_harness  # first: it puts the Linux end-to-end harness on the path
from result_documents import (FIVE_MEMORY_LINES, FIVE_MEMORY_MESSAGE, FIVE_MEMORY_RESULTS,
                              NO_SUCH_BLOCK_ADVICE, masked_read_time, values_document)

(ADDRESS, SINGLE_ITEMS) = wine_harness.loopback_addresses(__file__)

MISSING = [FIVE_MEMORY_LINES[0], "Channel....: DB99.DBW0:INT 'Gone'"]
MISSING_MESSAGE = (FIVE_MEMORY_MESSAGE + " / missing 'Gone' DB99.DBW0: SPS CPU : Item not available: "
                   + NO_SUCH_BLOCK_ADVICE)


class ValuesCase(wine_harness.WineTestCase):
    def run_values(self, lines):
        self.write_profile(extra_lines=lines)
        run = self.run_sensor("Profiler.Prf", "Values")
        run.stdout, milliseconds = masked_read_time(run.stdout)
        self.assertIsNotNone(milliseconds)
        return run


class Values(ValuesCase):
    plc_address = ADDRESS

    def test_values_from_five_memories(self):
        run = self.run_values(FIVE_MEMORY_LINES)
        self.assertSensorRun(run, values_document(FIVE_MEMORY_RESULTS, FIVE_MEMORY_MESSAGE))
        self.assertIn("SPS Values-Read: 1 request sent", self.trace())

    def test_a_channel_in_a_data_block_that_does_not_exist(self):
        run = self.run_values(MISSING)
        self.assertSensorRun(run, values_document([FIVE_MEMORY_RESULTS[0]], MISSING_MESSAGE,
                                                  warning=True))


class SingleItemReads(ValuesCase):
    plc_address = SINGLE_ITEMS
    plc_options = ("--single-item-reads",)

    def test_is_read_item_by_item_with_the_same_values(self):
        run = self.run_values(FIVE_MEMORY_LINES)
        self.assertSensorRun(run, values_document(FIVE_MEMORY_RESULTS, FIVE_MEMORY_MESSAGE))
        self.assertIn("SPS Values-Read: 6 requests sent", self.trace())


if __name__ == "__main__":
    wine_harness.main()
