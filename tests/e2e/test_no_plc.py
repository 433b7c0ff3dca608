"""No PLC listens at the profile's address: the S7 way tries twice, two seconds apart, and reports
the connection error; the LOGO! way tries once."""

import harness
from result_documents import error_document, tried

[ADDRESS] = harness.loopback_addresses(__file__)

RETRY_PAUSE = 2.0
# Refused connections fail at once; what is left is start-up and the pause.
SLACK = 10.0           # catches a hang, not a busy machine or the slower sanitizer build

REFUSED = "SPS TCP : Connection refused" + tried(ADDRESS)
REFUSED_RESULT = error_document("Unit Connection: " + REFUSED)


class NoPlcListening(harness.SensorTestCase):
    plc_address = ADDRESS
    start_plc = False

    def test_s7_way_retries_once_after_two_seconds(self):
        self.write_profile()
        run = self.run_sensor("Profiler.Prf", "Inputs,Strt=0,No=8")
        self.assertSensorRun(run, REFUSED_RESULT)
        self.assertGreaterEqual(run.seconds, RETRY_PAUSE)
        self.assertLess(run.seconds, RETRY_PAUSE + SLACK)
        self.assertEqual(self.trace(), [
            harness.IDENTITY_LINE,
            "SNS Params: Plant Inputs,Strt=0,No=8",
            f"SNS IP={ADDRESS},SPS=S7-300",
            "SPS Starting Connection...",
            "SPS Connection-Type: PG",
            "SPS Connection failed - Retry",
            "SPS Unit Connection --> " + REFUSED,
            "SPS Ending Connection...",
        ])
        stamps = [stamp for stamp, _ in self.home.read_trace()]
        self.assertIn((stamps[5] - stamps[4]) % 86400, (2, 3), "the pause before the retry")

    def test_logo_way_tries_once_without_pause(self):
        # A blank or tab after the type, which an editor does not show, changes nothing.
        for plc_type in ("LOGO!", "LOGO! \t"):
            with self.subTest(plc_type=plc_type):
                self.write_profile(settings={
                    "SPS-Type...": plc_type, "SPS-Local..": "10.00", "SPS-Remote.": "20.00"})
                run = self.run_sensor("Profiler.Prf", "Inputs,Strt=0,No=8")
                self.assertSensorRun(run, REFUSED_RESULT)
                self.assertLess(run.seconds, RETRY_PAUSE)
                self.assertEqual(self.trace(), [
                    harness.IDENTITY_LINE,
                    "SNS Params: Plant Inputs,Strt=0,No=8",
                    f"SNS IP={ADDRESS},SPS=LOGO!",
                    "SPS Starting Connection...",
                    "SPS Unit Connection --> " + REFUSED,
                    "SPS Ending Connection...",
                ])


if __name__ == "__main__":
    harness.main()
