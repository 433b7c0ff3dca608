"""Runs that end before the PLC is contacted: the early errors of the profile, and the failures
no stage catches (exit status 1, a diagnostic on standard error, nothing on standard output)."""

import os
import re
import shutil
import tempfile

import harness
from result_documents import conversion_failures, early_error_document
from harness import crlf

[ADDRESS] = harness.loopback_addresses(__file__)


def diagnostic_pattern(text):
    """The diagnostic of a conversion failure of `text`; the source line is the code's own."""
    return (r"ConversionError in ludmark at src/[a-z_/]+\.cpp:\d+: "
            + re.escape(f"'{text}' is not a valid integer value.") + r"\n")


class RunEndings(harness.SensorTestCase):
    plc_address = ADDRESS  # never contacted
    start_plc = False

    def test_missing_profile_is_error_1006(self):
        run = self.run_sensor("Missing.Prf", "Inputs,Strt=0,No=8")
        self.assertSensorRun(run, crlf(
            "<Prtg>",
            "",
            "<Error>1</Error>",
            f"<Text>Error 1006: Profile {self.home.path}/Missing.Prf missing...</Text>",
            "",
            "</Prtg>"))

    def test_profile_outside_the_home_directory_is_error_1006(self):
        outside = os.path.realpath(tempfile.mkdtemp(prefix="ludmark-outside-"))
        self.addCleanup(shutil.rmtree, outside, True)
        with open(os.path.join(outside, "Outside.Prf"), "wb") as profile:
            profile.write(crlf(f"IP-Addr....: {ADDRESS}", "SPS-Rack...: 0", "SPS-Slot...: 2",
                               "Description: Not this sensor's").encode())
        name = f"../{os.path.basename(outside)}/Outside.Prf"
        run = self.run_sensor(name, "Inputs,Strt=0,No=8")
        self.assertSensorRun(run, early_error_document(
            f"Error 1006: Profile {self.home.path}/{name} missing..."))

    def test_no_arguments_name_the_home_directory_as_profile(self):
        run = self.run_sensor()
        self.assertSensorRun(run, crlf(
            "<Prtg>",
            "",
            "<Error>1</Error>",
            f"<Text>Error 1006: Profile {self.home.path}/ missing...</Text>",
            "",
            "</Prtg>"))

    def test_rack_or_slot_out_of_range_is_error_1012_before_connecting(self):
        # Either would address another rack or connection type; nothing listens here anyway.
        for settings, error in [
                ({"SPS-Rack...": "8"}, "Error 1012: SPS-Rack 8 out of range 0..7"),
                ({"SPS-Slot...": "$22"}, "Error 1012: SPS-Slot 34 out of range 0..31")]:
            with self.subTest(settings=settings):
                self.write_profile(settings=settings)
                run = self.run_sensor("Profiler.Prf", "Inputs,Strt=0,No=8")
                self.assertSensorRun(run, early_error_document(error))
                self.assertEqual(self.home.read_trace(), [])

    def test_profile_without_address_is_error_1007_and_the_trace_names_the_slip(self):
        # The address line as written after the profile's other lines (None: no such line), and
        # the trace's one message.
        line = len(self.profile_lines(settings={"IP-Addr....": None})) + 1
        missing = "SNS Error 1007: IP-Addr.... is missing: "
        for written, message in [
                (None, missing + 'no line begins "IP-Addr....: "'),
                (f"IP-Addr....:\t{ADDRESS}",
                 missing + f"line {line} has a tab after the colon, not a blank"),
                (f"IP-Addr....:{ADDRESS}", missing + f"line {line} has no blank after the colon"),
                (f"   IP-Addr....: {ADDRESS}",
                 missing + f"line {line} is indented, and a setting line begins in column 1"),
                ("IP-Addr....: \t", f"SNS Error 1007: IP-Addr.... is empty in line {line}")]:
            with self.subTest(written=written):
                self.write_profile(settings={"IP-Addr....": None},
                                   extra_lines=[written] if written else [])
                run = self.run_sensor("Profiler.Prf", "Inputs,Strt=0,No=8")
                self.assertSensorRun(run, crlf(
                    "<Prtg>",
                    "",
                    "<Error>1</Error>",
                    "<Text>Error 1007: Profile Parameters invalid...</Text>",
                    "",
                    "</Prtg>"))
                self.assertEqual(self.trace(), [message])

    def test_trace_file_that_cannot_be_created(self):
        # A directory in the way of Profiler.Trc: one line, a pause of a second, no PLC contact.
        self.write_profile()
        os.mkdir(os.path.join(self.home.path, "Profiler.Trc"))
        run = self.run_sensor("Profiler.Prf", "Inputs,Strt=0,No=8")
        self.assertSensorRun(run, crlf("* Trace-File failed..."))
        self.assertGreaterEqual(run.seconds, 1.0)

    UNCAUGHT = conversion_failures(plc_address)

    def test_conversion_failures_end_with_status_1(self):
        for settings, request, text, trace in self.UNCAUGHT:
            with self.subTest(settings=settings, request=request):
                self.write_profile(settings=settings)
                run = self.run_sensor("Profiler.Prf", request)
                self.assertEqual(run.stdout, "")
                self.assertEqual(run.status, 1)
                self.assertRegex(run.stderr, "^" + diagnostic_pattern(text) + "$")
                # Every trace line written before the failure: the file is closed as main returns.
                self.assertEqual(self.trace(), trace)


if __name__ == "__main__":
    harness.main()
