"""Ludmark.exe under wine gives the plug-in formats' lines of the Linux suite, byte for byte, for
runs that read (in range, below a warning, above an error, a BOOL alarm), a refusal with advice
and the input errors (a bad profile, a number that is none), with the same exit statuses; the
messages without the profile's descriptions; two Nagios labels alike with the unit; LREALs of
hundreds of digits within the 8 KB Nagios keeps."""

import json

import wine_harness  # first: it puts the Linux end-to-end harness on the path
from plugin_runs import CASES, FORMATS, PLC, SharedPluginRuns

[ADDRESS] = wine_harness.loopback_addresses(__file__)

# The runs of the Linux suite that Windows answers alike; a refused connection differs (the ping).
RUNS = ("in range", "below a warning", "above an error", "a BOOL alarm", "a refusal with advice",
        "a bad profile", "a number that is none")


class PluginFormats(SharedPluginRuns, wine_harness.WineTestCase):
    plc_address = ADDRESS

    def test_the_linux_lines(self):
        for name, lines, address, request, *expected in CASES:
            if name not in RUNS:
                continue
            for output_form, (stdout, status) in zip(FORMATS, expected):
                with self.subTest(run=name, format=output_form):
                    settings = {"IP-Addr....": ADDRESS if address == PLC else None}
                    self.write_profile("Plant.Prf", settings, extra_lines=lines, db_lines=())
                    self.home.write("Ludmark.Ini", f"Output-Form: {output_form}")
                    run = self.run_sensor("Plant.Prf", request)
                    written = run.stdout.encode("latin-1").decode("utf-8")
                    if output_form == "Json":
                        self.assertEqual(json.loads(written), stdout)
                        self.assertTrue(written.endswith("}\n"), written)
                    else:
                        self.assertEqual(written, stdout)
                    self.assertEqual(run.status, status, "exit status")

    def check_extreme_run(self, run):
        self.assertEqual(run.status, 0)


if __name__ == "__main__":
    wine_harness.main()
