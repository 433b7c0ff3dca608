"""A PLC that starts listening only after the sensor's first connection attempt: the retry two
seconds later connects and the read succeeds."""

import harness
from result_documents import range_document

[ADDRESS] = harness.loopback_addresses(__file__)

# Well after the sensor's first attempt, well before its retry.
LATE_START_MS = "1000"


class LateStart(harness.SensorTestCase):
    plc_address = ADDRESS
    start_plc = False

    def test_retry_connects_to_a_late_plc(self):
        self.write_profile()
        plc = harness.simulator(self.plc_address, "--late-start", LATE_START_MS)
        plc.start(wait_for="waiting ")
        self.addCleanup(plc.stop)
        run = self.run_sensor("Profiler.Prf", "Inputs,Strt=0,No=8")
        plc.wait_for("ready on ", 0)
        self.assertSensorRun(run, range_document(
            0, 8, "(SPS) Boiler room: Inputs-Reading: Inputs,Strt=0,No=8"))
        self.assertGreaterEqual(run.seconds, 2.0)
        self.assertEqual(self.trace(), [
            harness.IDENTITY_LINE,
            "SNS Params: Plant Inputs,Strt=0,No=8",
            f"SNS IP={ADDRESS},SPS=S7-300",
            "SPS Starting Connection...",
            "SPS Connection-Type: PG",
            "SPS Connection failed - Retry",
            "SPS Unit Connection: OK",
            f"SPS Connected: {ADDRESS} Rack=0, Slot=2",
            f"PDU Requested = {harness.PDU_LENGTH}",
            f"PDU Negotiated = {harness.PDU_LENGTH}",
            harness.MASKED_CLOCK_LINE,
            "SPS Get Inputs: Start=0, Items=8, Size=8",
            "SPS Inputs-Read: OK",
            "SPS Data-Bytes read: 8 Bytes",
            "DMP 00 01 02 03 04 05 06 07  .. .. .. .. .. ..",
            "SPS Ending Connection...",
        ])


if __name__ == "__main__":
    harness.main()
