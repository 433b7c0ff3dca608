"""--help and --version as the only argument: the usage or the version on standard output, exit
status 0, and no run, wherever the program is started. With anything besides, or in another case,
the word is a profile's name like any other."""

import subprocess

import harness
from harness import crlf


class Options(harness.SensorTestCase):

    def run_in(self, cwd, *arguments):
        completed = subprocess.run([f"{self.home.path}/ludmark", *arguments], cwd=cwd,
                                   stdin=subprocess.DEVNULL, capture_output=True,
                                   timeout=harness.SENSOR_TIMEOUT)
        return harness.SensorRun(completed, 0)

    def test_the_only_argument_answers_without_a_run(self):
        # Ludmark.Ini would select a plug-in format, and the root folder is no home directory.
        self.home.write("Ludmark.Ini", "Output-Form: Nagios")
        for cwd in (self.home.path, "/"):
            with self.subTest(cwd=cwd):
                run = self.run_in(cwd, "--version")
                self.assertSensorRun(run, f"Ludmark {harness.VERSION}\n")
                run = self.run_in(cwd, "--help")
                self.assertEqual((run.status, run.stderr), (0, ""))
                self.assertTrue(run.stdout.startswith(
                    "Usage: ludmark PROFILE AREA [Profiler.Prf]\n"
                    "       ludmark --help | --version\n"
                    "       ludmark --list SOURCE... [BLOCK NUMBER]\n"
                    "       ludmark --list PROFILE\n\n"), run.stdout)

    def test_otherwise_it_names_a_profile(self):
        for arguments in (["--help", "Inputs,No=2"], ["--Version"], ["-h"]):
            with self.subTest(arguments=arguments):
                run = self.run_in(self.home.path, *arguments)
                self.assertSensorRun(run, crlf(
                    "<Prtg>", "", "<Error>1</Error>",
                    f"<Text>Error 1006: Profile {self.home.path}/{arguments[0]} missing...</Text>",
                    "", "</Prtg>"))


if __name__ == "__main__":
    harness.main()
