"""Runs of Ludmark.exe under wine that end before the PLC is contacted: a profile without an
address, a trace file that cannot be created, and the conversion failures that no stage catches
(exit status 1 and the diagnostic on standard error)."""

import os

import wine_harness  # first: it puts the Linux end-to-end harness on the path
import harness
from result_documents import conversion_failures
from harness import crlf
from wine_harness import early_error_document

[ADDRESS] = harness.loopback_addresses(__file__)


class RunEndings(wine_harness.WineTestCase):
    plc_address = ADDRESS  # never contacted
    start_plc = False

    UNCAUGHT = conversion_failures(plc_address)

    def test_conversion_failures_end_with_status_1_and_a_diagnostic(self):
        for settings, request, text, trace in self.UNCAUGHT:
            with self.subTest(settings=settings, request=request):
                self.write_profile(settings=settings)
                run = self.run_sensor("Profiler.Prf", request)
                self.assertDiagnostic(run, "ConversionError",
                                      f"'{text}' is not a valid integer value.")
                # Every trace line written before the failure: the file is closed as main returns.
                self.assertEqual(self.trace(), trace)

    def test_profile_without_address_is_error_1007_and_the_trace_names_the_slip(self):
        # The address written as Notepad shows it fine: a tab after the colon.
        line = len(self.profile_lines(settings={"IP-Addr....": None})) + 1
        self.write_profile(settings={"IP-Addr....": None},
                           extra_lines=[f"IP-Addr....:\t{self.plc_address}"])
        run = self.run_sensor("Profiler.Prf", "Inputs,Strt=0,No=8")
        self.assertSensorRun(run, early_error_document("Error 1007: Profile Parameters invalid..."))
        self.assertEqual(self.trace(), [f"SNS Error 1007: IP-Addr.... is missing: line {line} has "
                                        "a tab after the colon, not a blank"])

    def test_profile_name_outside_the_home_directory_or_a_device_is_error_1006(self):
        # A profile of that name one folder up: it must not be read.
        parent = os.path.dirname(self.home.path)
        self.write_profile()
        outside = os.path.join(parent, os.path.basename(self.home.path) + "-outside.Prf")
        os.link(os.path.join(self.home.path, "Profiler.Prf"), outside)
        self.addCleanup(os.remove, outside)
        names = ["CON", "com1", "Nul.Prf", "Plants\\LPT1.Prf",
                 "..\\" + os.path.basename(outside), "../" + os.path.basename(outside)]
        for name in names:
            with self.subTest(name=name):
                run = self.run_sensor(name, "Inputs,Strt=0,No=8")
                self.assertSensorRun(run, early_error_document(
                    f"Error 1006: Profile {self.home.windows_path}\\{name} missing..."))

    def test_trace_file_that_cannot_be_created_ends_the_run(self):
        self.write_profile()
        os.mkdir(os.path.join(self.home.path, "Profiler.Trc"))
        run = self.run_sensor("Profiler.Prf", "Inputs,Strt=0,No=8")
        self.assertSensorRun(run, crlf("* Trace-File failed..."))
        self.assertGreaterEqual(run.seconds, 1.0, "the pause after the failed trace start")


if __name__ == "__main__":
    wine_harness.main()
