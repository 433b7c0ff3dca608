"""The sensor against a hostile or broken PLC (hostile_plc.HostilePlc), which answers with
telegrams that are too long or too short, grants a PDU length the client cannot use, splits its
answers into fragments, cuts them off, states wrong lengths, sends garbage, or describes a data
block with absurd values. Every run must end with exit status 0 and either the correct result or
one error entry, within the library's time-outs, and, in the sanitizer build, without a memory
error (which would show on standard error).

Several of these answers broke the Snap7 client itself: an overrun of the caller's buffer, a
heap overflow while joining fragments, a hang, a read loop without end, values taken from stale
buffer bytes. patches/snap7-*.patch mend them; the cases here are the ones that show each fault.
"""

import harness
from harness import dump_lines
import hostile_plc
from hostile_plc import (CLOSE, SILENCE, Pause, ack_header, block_info_answer, data_telegram,
                         fragments, multi_read_answer, read_answer)
from result_documents import (REFUSED_READ_ADVICE, WRONG_PLACE_ADVICE, block_document,
                              error_document, range_document, tried)

(WRONG_SIZES, PDU_LENGTHS, FRAGMENTS, BROKEN_TELEGRAMS, BLOCK_INFO,
 CLOCK_LATE, MULTI_ITEMS, REQUEST_REFUSED, SYSTEM_LISTS) = harness.loopback_addresses(__file__)

RECEIVE_TIMEOUT = 3.0  # Snap7's receive time-out
RETRY_PAUSE = 2.0      # before the one connection retry of the S7 way
SLACK = 10.0           # catches a hang, not a busy machine or the slower sanitizer build
RUN_TIMEOUT = 30       # a run still going by then has hung
TIMED_OUT = "SPS ISO : An error occurred during recv TCP : Connection timed out"

INPUTS = "Inputs,Strt=0,No=8"
INPUTS_MESSAGE = "(SPS) Boiler room: Inputs-Reading: Inputs,Strt=0,No=8"
DB10 = "DataBase,DbNo=10"
DB10_MESSAGE = "(SPS) Boiler room: DB-Reading: DataBase,DbNo=10 / Setpoints"
# What the hostile PLC holds in DB10 unless a test gives it another block.
DB10_BYTES = bytes(0x30 + i for i in range(100))


def correct(plc, request):
    """The well-formed S7 answer to `request`."""
    return plc.correct_payload(request)


def answer(payload):
    """An answer made of one well-framed telegram around payload(plc, request)."""
    return lambda plc, request: [data_telegram(payload(plc, request))]


def framed_with_length(change):
    """The correct answer in a telegram whose TPKT length field is off by `change`."""
    def steps(plc, request):
        payload = correct(plc, request)
        return [data_telegram(payload, length=7 + len(payload) + change)]
    return steps


def telegram_cut_after(size):
    """The first `size` bytes of the correct answer's telegram, then the connection closes."""
    return lambda plc, request: [data_telegram(correct(plc, request))[:size], CLOSE]


def pattern(start, count):
    """Bytes start to start+count-1 of a block filled with byte i = i mod 251."""
    return bytes((start + i) % 251 for i in range(count))


class HostilePlcCase(harness.SensorTestCase):
    """One HostilePlc per run, on the class's address."""

    start_plc = False

    def run_against(self, request, **plc_options):
        plc_options.setdefault("blocks", {10: DB10_BYTES})
        plc = hostile_plc.HostilePlc(self.plc_address, **plc_options)
        try:
            self.write_profile()
            run = self.run_sensor("Profiler.Prf", request, timeout=RUN_TIMEOUT)
        finally:
            plc.stop()
        return run, plc

    def assertWaited(self, run, seconds):
        """The run took the library's `seconds` of waiting, and not much more."""
        self.assertGreater(run.seconds, seconds - 0.5, "run time")
        self.assertLess(run.seconds, seconds + SLACK, "run time")

    def assertReadError(self, request, run, error, seconds=0.0, advice=None):
        """The connected run's read or upload of `request` ended with the library's `error`,
        reported with `advice` after it, if any."""
        if request.startswith("DataBase"):
            entry, reading = "DB-Get", []
        else:
            entry, reading = "Inputs-Read", ["SPS Get Inputs: Start=0, Items=8, Size=8"]
        reported = f"{entry}: SPS {error}" + (f": {advice}" if advice else "")
        self.assertSensorRun(run, error_document(reported))
        self.assertWaited(run, seconds)
        self.assertEqual(self.trace(), self.s7_trace(
            "Plant " + request, reading + [f"SPS {entry} --> SPS {error}"]))

    def assertConnectionError(self, request, run, plc, error, advice=None):
        """Both connection attempts of the S7 way failed with the library's `error`, reported
        with `advice` after it, if any."""
        error += tried(self.plc_address)
        reported = f"Unit Connection: SPS {error}" + (f": {advice}" if advice else "")
        self.assertSensorRun(run, error_document(reported))
        self.assertWaited(run, RETRY_PAUSE)
        self.assertEqual(plc.connections, 2, "connection attempts")
        self.assertEqual(self.trace(), [
            harness.IDENTITY_LINE,
            "SNS Params: Plant " + request,
            f"SNS IP={self.plc_address},SPS=S7-300",
            "SPS Starting Connection...",
            "SPS Connection-Type: PG",
            "SPS Connection failed - Retry",
            f"SPS Unit Connection --> SPS {error}",
            "SPS Ending Connection...",
        ])

    def assertInputsRead(self, run):
        """The correct result of reading inputs 0 to 7 (byte i = i)."""
        self.assertSensorRun(run, range_document(0, 8, INPUTS_MESSAGE))
        self.assertEqual(self.trace(), self.s7_trace("Plant " + INPUTS, [
            "SPS Get Inputs: Start=0, Items=8, Size=8",
            "SPS Inputs-Read: OK",
            "SPS Data-Bytes read: 8 Bytes",
            *dump_lines(bytes(range(8)))]))


class ReadAnswersOfTheWrongSize(HostilePlcCase):
    """Before the mend, Snap7 copied as many bytes as the answer named: past the sensor's
    256-byte area buffer, or stale bytes, or too few while the read counted as done."""

    plc_address = WRONG_SIZES
    ERROR = "CLI : Invalid data size received"

    CASES = [
        ("300 bytes for 8 asked", answer(lambda plc, request: read_answer(request, bytes(300)))),
        ("a length field of 300 bytes over 8 sent",
         answer(lambda plc, request: read_answer(request, bytes(8), bit_count=300 * 8))),
        ("4 bytes for 8 asked", answer(lambda plc, request: read_answer(request, bytes(4)))),
        ("a TPKT length 6 bytes short of the telegram", framed_with_length(-6)),
    ]

    def test_range_read_ends_with_an_error(self):
        for description, read in self.CASES:
            with self.subTest(description):
                run, _ = self.run_against(INPUTS, answers={"read": read})
                self.assertReadError(INPUTS, run, self.ERROR)

    def test_upload_whose_slices_come_back_too_long(self):
        # 4000 bytes for each slice of 462: the sixteenth would have run past the end of the
        # sensor's 65536-byte data-block buffer; the first one ends the upload.
        run, plc = self.run_against(
            DB10, blocks={10: pattern(0, 65535)},
            answers={"read": answer(lambda plc, request: read_answer(request, bytes(4000)))})
        self.assertReadError(DB10, run, self.ERROR)
        self.assertEqual(plc.kinds().count("read"), 1)


class MultiItemAnswersOfTheWrongSize(HostilePlcCase):
    """A Values run reads an input byte and a word of DB10 in one request of two items. Before
    the mend, Snap7 copied each item by the length the answer named, past the sensor's buffer of
    the item, and walked on to the next item by it."""

    plc_address = MULTI_ITEMS
    CHANNELS = ["Channel....: IB3 'Input'", "Channel....: DB10.DBW2:INT 'Setpoint'"]

    def run_values(self, items, item_count=None):
        self.write_profile(extra_lines=self.CHANNELS)
        plc = hostile_plc.HostilePlc(self.plc_address, blocks={10: DB10_BYTES}, answers={
            "read": answer(lambda plc, request: multi_read_answer(request, items, item_count))})
        try:
            return self.run_sensor("Profiler.Prf", "Values", timeout=RUN_TIMEOUT)
        finally:
            plc.stop()

    def test_each_item_must_carry_the_bytes_it_asked_for(self):
        invalid = "CLI : Invalid data size received"
        cases = [
            ("300 bytes for the first item's 1", [bytes(300), b"23"], None, invalid),
            ("3 bytes for the second item's 2", [b"\x03", b"234"], None, invalid),
            ("1 byte for the second item's 2", [b"\x03", b"2"], None, invalid),
            ("an answer of one item for two asked", [b"\x03"], 1, "CLI : invalid CPU answer"),
            ("an item count of two over one item sent", [b"\x03"], 2, invalid),
        ]
        for description, items, item_count, error in cases:
            with self.subTest(description):
                run = self.run_values(items, item_count)
                self.assertSensorRun(run, error_document(f"Values-Read: SPS {error}"))
                self.assertIn(f"SPS Values-Read --> SPS {error}", self.trace())

    def test_a_well_formed_answer_is_read(self):
        run = self.run_values([b"\x03", b"23"])
        self.assertEqual(run.status, 0)
        self.assertIn("<Value>12851</Value>", run.stdout)  # "23": 0x3233


class SystemListAnswersOfTheWrongSize(HostilePlcCase):
    """A Values run asks the CPU's mode first. Before the mend, Snap7 copied a system status
    list's answer by its own length field: past the telegram, and with a length below 4 as a
    negative size."""

    plc_address = SYSTEM_LISTS

    def test_a_list_answer_must_hold_the_bytes_it_names(self):
        def mode_answer(length):
            def build(plc, request):
                payload = bytearray(hostile_plc.system_list_answer(
                    request, 20, [hostile_plc.RUN_MODE_RECORD]))
                # The data's length field follows its return code and transport size, after
                # the 10-byte header and the 12 bytes of parameters.
                payload[24:26] = length.to_bytes(2, "big")
                return [data_telegram(bytes(payload))]
            return build

        for description, length in [("beyond the telegram", 0xFFFF), ("below its header", 2)]:
            with self.subTest(description):
                self.write_profile(extra_lines=["Channel....: IB3 'Input'"])
                plc = hostile_plc.HostilePlc(self.plc_address,
                                             answers={"system-list": mode_answer(length)})
                try:
                    run = self.run_sensor("Profiler.Prf", "Values", timeout=RUN_TIMEOUT)
                finally:
                    plc.stop()
                # The mode is left out with why; the value is read as ever.
                self.assertEqual(run.status, 0)
                self.assertIn("<Value>3</Value>", run.stdout)
                self.assertIn("missing 'CPU state': the CPU does not tell its mode "
                              "(CLI : invalid CPU answer)", run.stdout)


class ARequestRefusedAsAWhole(HostilePlcCase):
    """A Values run of 21 input bytes too far apart to merge: two requests, of 20 items and of 1.
    The PLC answers the first with the error header alone; what the second read stands, and the
    first one's channels are left out with the library's text and no advice that would not fit."""

    plc_address = REQUEST_REFUSED
    CHANNELS = [f"Channel....: IB{20 * i} 'Input {20 * i}'" for i in range(21)]

    def refusing_the_first(self, error):
        def steps(plc, request):
            if len(request.items) == 20:
                return [data_telegram(ack_header(request, 0, 0, error))]
            return [data_telegram(correct(plc, request))]
        return steps

    def test_the_other_requests_values_are_reported(self):
        cases = [
            ("an error class the library names no refusal for", 0x8304,
             "SPS CLI : function refused by CPU (Unknown error)"),
            ("no such object", 0xD209, "SPS CPU : Item not available: the PLC has no such data "
                                       "block; check its number"),
        ]
        for description, error, reason in cases:
            with self.subTest(description):
                self.write_profile(extra_lines=self.CHANNELS)
                plc = hostile_plc.HostilePlc(self.plc_address,
                                             answers={"read": self.refusing_the_first(error)})
                try:
                    run = self.run_sensor("Profiler.Prf", "Values", timeout=RUN_TIMEOUT)
                finally:
                    plc.stop()
                self.assertEqual(run.status, 0)
                self.assertIn("<Channel>Values read</Channel>\r\n<Value>1</Value>", run.stdout)
                # The hostile PLC's inputs: byte i = i.
                self.assertIn("<Channel>Input 400</Channel>\r\n<Value>144</Value>", run.stdout)
                self.assertIn("<Warning>1</Warning>", run.stdout)
                names = ", ".join(f"'Input {20 * i}' IB{20 * i}" for i in range(20))
                self.assertIn(f"<Text>(SPS) Boiler room: Values-Reading: Values / missing {names}: "
                              f"{reason}</Text>", run.stdout)


class PduLengths(HostilePlcCase):
    plc_address = PDU_LENGTHS

    def test_length_above_the_request_is_cut_to_it(self):
        # Granted 65535, the client asked for a block of 10000 bytes in one slice no answer can
        # carry (its receive buffer holds 4096); at the length it requested, in slices of 462.
        block = pattern(0, 10000)
        run, plc = self.run_against(DB10, blocks={10: block}, pdu_length=65535)
        self.assertSensorRun(run, block_document(10, 10000, DB10_MESSAGE))
        trace = self.trace()
        self.assertEqual(trace[:12] + trace[-1:], self.s7_trace("Plant " + DB10, [
            "SPS DB-Get: OK",
            "DBS DataBase-Size is 10000 Bytes"]))
        self.assertEqual(trace[12:-1], dump_lines(block))
        counts = [request.count for request in plc.requests if request.kind == "read"]
        self.assertEqual(counts, [462] * 21 + [298])

    def test_unusable_lengths_fail_the_connection(self):
        cases = [
            # Slices of the PDU length less 18: none at all (the read looped for ever), or a
            # negative size wrapped round to 65518 bytes.
            ("18 bytes", {"pdu_length": 18}),
            ("zero", {"pdu_length": 0}),
            # It negotiated nothing, yet counted as success with an uninitialised length.
            ("an answer two bytes too long", {"answers": {"negotiate": answer(
                lambda plc, request: hostile_plc.negotiate_answer(request, 480) + bytes(2))}}),
        ]
        for description, options in cases:
            with self.subTest(description):
                run, plc = self.run_against(INPUTS, **options)
                self.assertConnectionError(INPUTS, run, plc, "CPU : Error in PDU negotiation")
                self.assertEqual(plc.kinds(), ["negotiate", "negotiate"])


class FragmentedAnswers(HostilePlcCase):
    plc_address = FRAGMENTS

    def test_fragments_are_joined(self):
        cases = [
            # Before the mend Snap7 joined the third fragment on at the wrong place.
            ("COTP fragments of 5 bytes",
             lambda plc, request: [fragments(correct(plc, request), 5)]),
            ("one byte at a time, 10 ms apart", lambda plc, request: [
                step for byte in data_telegram(correct(plc, request))
                for step in (bytes([byte]), Pause(0.01))]),
        ]
        for description, read in cases:
            with self.subTest(description):
                run, _ = self.run_against(INPUTS, answers={"read": read})
                self.assertInputsRead(run)

    def test_fragments_beyond_the_limits(self):
        cases = [
            ("a 118-byte answer in 118 fragments, over the 64 allowed", DB10,
             lambda plc, request: [fragments(correct(plc, request), 1)],
             "ISO : Too many packets without EoT flag"),
            # 50 fragments of 100 bytes and no end: before the mend they were written far past
            # the receive buffer, out of the client object (a heap overflow).
            ("5000 bytes of fragments, more than the receive buffer holds", INPUTS,
             lambda plc, request: [data_telegram(bytes(100), last=False) * 50, SILENCE],
             "ISO : The sum of fragments data exceded maximum packet size"),
        ]
        for description, request, read, error in cases:
            with self.subTest(description):
                run, _ = self.run_against(request, answers={"read": read})
                self.assertReadError(request, run, error)


class BrokenTelegrams(HostilePlcCase):
    plc_address = BROKEN_TELEGRAMS

    TIMED_OUT = "ISO : An error occurred during recv TCP : Connection timed out"

    # how the answer to the read is broken, its steps, the library's error, its wait, what the
    # report adds to the error
    CASES = [
        ("a TPKT length 10 bytes beyond the telegram, then nothing",
         lambda plc, request: framed_with_length(10)(plc, request) + [SILENCE],
         TIMED_OUT, RECEIVE_TIMEOUT, None),
        ("a TPKT length of 3, short of its own header", lambda plc, request: [data_telegram(
            correct(plc, request), length=3)], "ISO : Bad PDU format", 0.0, None),
        ("a TPKT length of 65535", lambda plc, request: [data_telegram(
            correct(plc, request), length=65535)], "ISO : Bad PDU format", 0.0, None),
        ("closed right after the telegram's header", telegram_cut_after(7),
         "ISO : An error occurred during recv TCP : Connection reset by peer", 0.0, None),
        # Snap7 sees a close only while no part of the awaited bytes has come: it waits out its
        # receive time-out for the rest.
        ("closed in the middle of the data", telegram_cut_after(20), TIMED_OUT, RECEIVE_TIMEOUT,
         None),
        # Before the mend, throwing the rest away waited for ever once 1024 bytes were left.
        ("a bad header, 1024 bytes of garbage, then nothing",
         lambda plc, request: [bytes([3, 0, 0, 3, 2, 0xF0, 0x80]) + bytes(1024), SILENCE],
         "ISO : Bad PDU format", 0.0, None),
        # to the sensor garbage looks like an item a CPU refused
        ("garbage in a well-formed frame", answer(lambda plc, request: bytes([0xA5]) * 40),
         "CLI : function refused by CPU (Unknown error)", 0.0, REFUSED_READ_ADVICE),
    ]

    def test_read_ends_with_an_error(self):
        for description, read, error, seconds, advice in self.CASES:
            with self.subTest(description):
                run, _ = self.run_against(INPUTS, answers={"read": read})
                self.assertReadError(INPUTS, run, error, seconds, advice)

    def test_garbage_instead_of_the_connection_confirm(self):
        run, plc = self.run_against(
            INPUTS, answers={"connect": lambda plc, request: [bytes(range(200))]})
        # to the sensor a peer that answers garbage looks like a PLC refusing rack and slot
        self.assertConnectionError(INPUTS, run, plc, "ISO : Bad PDU format", WRONG_PLACE_ADVICE)


class BlockInfoAnswers(HostilePlcCase):
    """A whole-block upload asks for the block info first and then reads as many bytes as it
    names."""

    plc_address = BLOCK_INFO

    def test_answers_that_end_the_upload(self):
        cases = [
            # The PLC holds 100 bytes and refuses the first slice of 462. Before the mend the
            # dates (day 65535) overflowed an int in Snap7 (undefined behaviour).
            ("a size of 65535, a load size of 4 GB, dates of day 65535", answer(
                lambda plc, request: block_info_answer(request, 65535, load_size=0xFFFFFFFF,
                                                       days=0xFFFF)),
             "CPU : Address out of range"),
            ("a length field of 10", answer(
                lambda plc, request: block_info_answer(request, 100, length_field=10)),
             "CLI : invalid CPU answer"),
            # Before the mend the size came from stale buffer bytes.
            ("cut off after 4 bytes of its data", answer(
                lambda plc, request: block_info_answer(request, 100)[:26]),
             "CLI : invalid CPU answer"),
            ("a size of 0", answer(lambda plc, request: block_info_answer(request, 0)),
             "CLI : invalid param(s) supplied"),
        ]
        for description, block_info, error in cases:
            with self.subTest(description):
                run, _ = self.run_against(DB10, answers={"block-info": block_info})
                self.assertReadError(DB10, run, error)

    def test_absurd_size_the_plc_then_serves(self):
        # Snap7 trusts the size (at most 65535, which the sensor's buffer holds) and reads it
        # all: the run reports exactly what the PLC served.
        run, _ = self.run_against(DB10, answers={
            "block-info": answer(lambda plc, request: block_info_answer(request, 65535)),
            "read": answer(lambda plc, request: read_answer(
                request, pattern(request.start, request.count)))})
        self.assertSensorRun(run, block_document(10, 65535, DB10_MESSAGE))
        self.assertEqual(self.trace()[12:-1], dump_lines(pattern(0, 65535)))


class ClockAnsweredLate(HostilePlcCase):
    """The PLC answers the clock request after the client's receive time-out. Before the mend
    the late answer stayed in the connection and was taken as the answer to the read that
    followed: "function refused by CPU" for a healthy read."""

    plc_address = CLOCK_LATE
    LATE = RECEIVE_TIMEOUT + 1.0

    def test_no_request_follows_and_the_read_reports_the_time_out(self):
        late_clock = {"clock": lambda plc, request: [
            Pause(self.LATE), data_telegram(correct(plc, request))]}
        for request, reading, entry in [
                (INPUTS, ["SPS Get Inputs: Start=0, Items=8, Size=8"], "Inputs-Read"),
                (DB10, [], "DB-Get")]:
            with self.subTest(request):
                run, plc = self.run_against(request, answers=late_clock)
                self.assertSensorRun(run, error_document(f"{entry}: {TIMED_OUT}"))
                self.assertWaited(run, RECEIVE_TIMEOUT)
                self.assertEqual(plc.kinds(), ["negotiate", "clock"], "requests sent")
                self.assertEqual([message for _, message in self.home.read_trace()], [
                    *self.s7_trace("Plant " + request, [])[:9],
                    "PDU Date/Time: 30.12.99 00:00",
                    *reading,
                    f"SPS {entry} --> {TIMED_OUT}",
                    "SPS Ending Connection...",
                ])


if __name__ == "__main__":
    harness.main()
