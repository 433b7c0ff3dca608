"""A peer that accepts TCP on port 102 and never answers: each connection attempt ends in the
library's receive time-out, and the run reports the connection error.

Measured: 8.0 s for the S7 way, that is twice the Snap7 client's 3000 ms receive time-out of the
ISO connection request plus the 2000 ms pause before the retry."""

import harness
from result_documents import error_document, tried

[ADDRESS] = harness.loopback_addresses(__file__)

LIBRARY_TIMEOUT = 3.0
RETRY_PAUSE = 2.0


class SilentPlc(harness.SensorTestCase):
    plc_address = ADDRESS
    plc_options = ("--silent",)

    def test_both_attempts_time_out(self):
        self.write_profile()
        run = self.run_sensor("Profiler.Prf", "Inputs,Strt=0,No=8")
        error = "SPS ISO : An error occurred during recv TCP : Connection timed out" + tried(ADDRESS)
        self.assertSensorRun(run, error_document(f"Unit Connection: {error}"))
        expected = 2 * LIBRARY_TIMEOUT + RETRY_PAUSE
        self.assertGreater(run.seconds, expected - 0.5)
        self.assertLess(run.seconds, expected + 10.0)
        self.assertEqual(self.plc.count("accepted a connection"), 2, "connection attempts")
        self.assertEqual(self.trace(), [
            harness.IDENTITY_LINE,
            "SNS Params: Plant Inputs,Strt=0,No=8",
            f"SNS IP={ADDRESS},SPS=S7-300",
            "SPS Starting Connection...",
            "SPS Connection-Type: PG",
            "SPS Connection failed - Retry",
            "SPS Unit Connection --> " + error,
            "SPS Ending Connection...",
        ])


if __name__ == "__main__":
    harness.main()
