"""Faults of a sound PLC, end to end: it drops the connection in the middle of a whole-block
upload, it answers the connection and then falls silent, and it is asked by 20 sensor runs at
once (as a busy PRTG probe does), for blocks it holds and blocks it lacks. Every run ends with a
correct result or one error entry and exit status 0, within Snap7's time-outs.

A PLC that accepts TCP and never answers at all is test_silent_plc.py's."""

import concurrent.futures
import os
import shutil

import harness
from harness import dump_lines
import hostile_plc
from hostile_plc import SILENCE
from result_documents import NO_SUCH_BLOCK_ADVICE, block_document, error_document, range_document

BEHIND_RELAY, RELAY, SILENT_AFTER_CONNECTING, BUSY = harness.loopback_addresses(__file__)

RECEIVE_TIMEOUT = 3.0  # Snap7's receive time-out
SLACK = 10.0           # catches a hang, not a busy machine or the slower sanitizer build
TIMED_OUT = "SPS ISO : An error occurred during recv TCP : Connection timed out"
DB20_BYTES = bytes(i % 251 for i in range(65535))


class ConnectionDroppedDuringUpload(harness.SensorTestCase):
    """The simulated PLC behind a relay that closes both connections part-way through DB20."""

    plc_address = BEHIND_RELAY
    relay_address = RELAY

    def test_whole_block_upload_ends_with_an_error(self):
        # 30000 bytes take the client through the connection, the clock, the block info and
        # 61 of the 142 slices; the cut falls inside the data of the next answer. Snap7 sees a
        # close only while none of the awaited bytes has come, so it waits out its time-out.
        relay = hostile_plc.CuttingRelay(self.relay_address, self.plc_address, cut_after=30000)
        self.addCleanup(relay.stop)
        self.write_profile(settings={"IP-Addr....": self.relay_address})
        run = self.run_sensor("Profiler.Prf", "DataBase,DbNo=20")
        self.assertSensorRun(run, error_document("DB-Get: " + TIMED_OUT))
        self.assertGreater(run.seconds, RECEIVE_TIMEOUT - 0.5)
        self.assertLess(run.seconds, RECEIVE_TIMEOUT + SLACK)
        self.assertEqual(self.trace(), self.s7_trace(
            "Plant DataBase,DbNo=20", ["SPS DB-Get --> " + TIMED_OUT],
            address=self.relay_address))
        self.assertEqual(relay.relayed, 30000)


class SilentAfterConnecting(harness.SensorTestCase):
    """A PLC that takes the connection and negotiates the PDU, then answers nothing."""

    plc_address = SILENT_AFTER_CONNECTING
    start_plc = False

    def test_clock_runs_into_the_time_out_and_no_read_follows(self):
        plc = hostile_plc.HostilePlc(self.plc_address, answers={
            "clock": lambda plc, request: [SILENCE]})
        self.addCleanup(plc.stop)
        self.write_profile()
        run = self.run_sensor("Profiler.Prf", "Inputs,Strt=0,No=8")
        self.assertSensorRun(run, error_document("Inputs-Read: " + TIMED_OUT))
        # The clock read waits, leaves the zero date/time and closes the connection, which is
        # out of step: the read is not sent and reports the clock's time-out.
        self.assertGreater(run.seconds, RECEIVE_TIMEOUT - 0.5)
        self.assertLess(run.seconds, RECEIVE_TIMEOUT + SLACK)
        self.assertEqual([message for _, message in self.home.read_trace()], [
            harness.IDENTITY_LINE,
            "SNS Params: Plant Inputs,Strt=0,No=8",
            f"SNS IP={self.plc_address},SPS=S7-300",
            "SPS Starting Connection...",
            "SPS Connection-Type: PG",
            "SPS Unit Connection: OK",
            f"SPS Connected: {self.plc_address} Rack=0, Slot=2",
            f"PDU Requested = {harness.PDU_LENGTH}",
            f"PDU Negotiated = {harness.PDU_LENGTH}",
            "PDU Date/Time: 30.12.99 00:00",
            "SPS Get Inputs: Start=0, Items=8, Size=8",
            "SPS Inputs-Read --> " + TIMED_OUT,
            "SPS Ending Connection...",
        ])
        self.assertEqual(plc.connections, 1)
        self.assertEqual(plc.kinds(), ["negotiate", "clock"], "requests sent")


class TwentyRunsAtOnce(harness.SensorTestCase):
    """20 sensor runs started together against one simulated PLC."""

    plc_address = BUSY
    RUNS = 20
    ALL_DONE_WITHIN = 30.0

    def expected(self, request):
        """The result document and the trace lines after the clock line of `request`."""
        if request == "DataBase,DbNo=20":
            return (block_document(20, 65535, "(SPS) Boiler room: DB-Reading: " + request +
                                   " / Archive"),
                    ["SPS DB-Get: OK", "DBS DataBase-Size is 65535 Bytes",
                     *dump_lines(DB20_BYTES)])
        if request == "DataBase,DbNo=10":
            return (block_document(10, 100, "(SPS) Boiler room: DB-Reading: " + request +
                                   " / Setpoints"),
                    ["SPS DB-Get: OK", "DBS DataBase-Size is 100 Bytes",
                     *dump_lines(bytes(0x30 + i for i in range(100)))])
        if request == "Inputs,Strt=0,No=255":
            return (range_document(0, 255, "(SPS) Boiler room: Inputs-Reading: " + request),
                    ["SPS Get Inputs: Start=0, Items=255, Size=255", "SPS Inputs-Read: OK",
                     "SPS Data-Bytes read: 255 Bytes", *dump_lines(bytes(range(255)))])
        if request == "DataBase,DbNo=99":
            error = "SPS CPU : Item not available"
            return (error_document(f"DB-Get: {error}: {NO_SUCH_BLOCK_ADVICE}"),
                    ["SPS DB-Get --> " + error])
        if request == "DBase=99,Strt=0,No=4":
            error = "SPS CPU : Item not available"
            return (error_document(f"DBase-Read: {error}: {NO_SUCH_BLOCK_ADVICE}"),
                    ["SPS Get DBase: Start=0, Items=4, Size=4", "SPS DBase-Read --> " + error])
        raise AssertionError(request)

    def masked_trace(self, home):
        messages = [message for _, message in home.read_trace()]
        self.assertPlcClock(messages[9])
        return messages[:9] + [harness.MASKED_CLOCK_LINE] + messages[10:]

    def test_all_runs_correct_and_none_hung(self):
        # Mostly the largest block, as the heaviest load; blocks the PLC lacks among them.
        requests = (["DataBase,DbNo=20"] * 10 + ["DataBase,DbNo=10"] * 3 +
                    ["Inputs,Strt=0,No=255"] * 3 + ["DataBase,DbNo=99"] * 2 +
                    ["DBase=99,Strt=0,No=4"] * 2)
        self.assertEqual(len(requests), self.RUNS)
        self.write_profile()
        homes = []
        for _ in requests:
            home = harness.SensorHome()
            self.addCleanup(home.remove)
            shutil.copy(os.path.join(self.home.path, "Profiler.Prf"), home.path)
            homes.append(home)

        with concurrent.futures.ThreadPoolExecutor(self.RUNS) as pool:
            started = [pool.submit(home.run, "Profiler.Prf", request)
                       for home, request in zip(homes, requests)]
            done, running = concurrent.futures.wait(started, timeout=self.ALL_DONE_WITHIN)
        self.assertEqual(len(running), 0, f"runs still going after {self.ALL_DONE_WITHIN} s")

        for home, request, future in zip(homes, requests, started):
            with self.subTest(request=request, home=home.path):
                document, reading = self.expected(request)
                self.assertSensorRun(future.result(), document)
                self.assertEqual(self.masked_trace(home),
                                 self.s7_trace("Plant " + request, reading))


if __name__ == "__main__":
    harness.main()
