"""Ludmark.exe under wine gives the PrtgScript result of the Linux program, byte for byte and ids
included, for the same home and profile: runs that read (with a lookup and with units as kinds),
a Values run with a missing channel, the input errors; the parameters given on the command line
or on standard input; exit status 0 after each."""

import os
import re
import subprocess

import wine_harness  # first: it puts the Linux end-to-end harness on the path
import harness
import prtg_script_checker as checker
from plugin_runs import CHANNELS, REQUEST

[ADDRESS] = wine_harness.loopback_addresses(__file__)

# extra profile lines, whether the profile names the PLC's address, the parameters
RUNS = [
    (CHANNELS + ["Channel....: DB30.DBX6.0 'Pump state' lookup=ludmark.onoff id=4711"], True,
     ["Plant.Prf", REQUEST]),
    (CHANNELS + ["Channel....: DB30.DBW4:INT 'Load' %", "Channel....: DB99.DBW0:INT 'Flow'"],
     True, ["Plant.Prf", "Values"]),
    (CHANNELS, False, ["Plant.Prf", REQUEST]),
    (CHANNELS, True, ["Plant.Prf", "DBase=30,Strt=0,No=x"]),
]


def masked_read_time(text):
    return re.sub(r'("name":"Read time",[^}]*"value":)\d+', r"\g<1>0", text)


class PrtgScript(wine_harness.WineTestCase):
    plc_address = ADDRESS

    def linux_run(self, arguments):
        """The Linux program's output in the same home, started there."""
        os.symlink(os.path.join(harness.BIN_DIR, "ludmark"), os.path.join(self.home.path, "ludmark"))
        self.addCleanup(os.remove, os.path.join(self.home.path, "ludmark"))
        completed = subprocess.run([os.path.join(self.home.path, "ludmark"), *arguments],
                                   cwd=self.home.path, stdin=subprocess.DEVNULL,
                                   capture_output=True, timeout=harness.SENSOR_TIMEOUT)
        self.assertEqual(completed.returncode, 0)
        return completed.stdout.decode("utf-8")

    def windows_run(self, arguments, stdin):
        completed = subprocess.run(
            ["wine", self.home.windows_path + "\\Ludmark.exe", *arguments], cwd=self.home.path,
            env=wine_harness.WINE.environment, input=stdin, capture_output=True,
            timeout=harness.SENSOR_TIMEOUT)
        self.assertEqual(completed.returncode, 0, completed.stderr)
        return completed.stdout.decode("utf-8")

    def test_the_linux_result(self):
        for lines, reachable, arguments in RUNS:
            with self.subTest(arguments=arguments, reachable=reachable):
                self.home = wine_harness.WineHome()
                self.addCleanup(self.home.remove)
                self.home.write("Ludmark.Ini", "Output-Form: PrtgScript")
                self.write_profile("Plant.Prf", {"IP-Addr....": ADDRESS if reachable else None},
                                   extra_lines=lines, db_lines=())
                linux = masked_read_time(self.linux_run(arguments))
                checker.check(linux)
                from_arguments = self.windows_run(arguments, b"")
                from_stdin = self.windows_run([], " ".join(arguments).encode() + b"\r\n")
                self.assertEqual(masked_read_time(from_arguments), linux)
                self.assertEqual(masked_read_time(from_stdin), linux)


if __name__ == "__main__":
    wine_harness.main()
