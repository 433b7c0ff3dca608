"""The Nagios, Checkmk and Json formats, selected by Ludmark.Ini: a table of runs against the
simulated PLC (values in range, below a warning, above an error, a BOOL alarm, a refusal with
advice, no PLC, a bad profile, a number that is none, a Values run with a missing channel) x the
three formats, each output exact and read by the checkers written from the formats' own rules;
messages without the profile's descriptions; two Nagios labels alike with the unit; LREALs of
hundreds of digits within the 8 KB Nagios keeps."""

import decimal
import json
import math
import os
import re
import shutil
import subprocess
import tempfile
import tomllib
import unittest
import xml.etree.ElementTree

import harness
import plugin_checkers as check
from plugin_runs import (CASES, FORMATS, NOBODY, NOBODY_SHOWN, PLC, STATES, SharedPluginRuns,
                         masked_read_time)

ADDRESS, NOBODY_LISTENS = harness.loopback_addresses(__file__)
README = os.path.join(harness.ROOT, "README.md")
EXAMPLE_PROFILE = os.path.join(harness.ROOT, "examples", "Plant.Prf")


def readme_examples():
    """The README's outputs of the plug-in formats: each code block that begins with the first
    words of one, by format; the Json object's lines joined, as it is one line."""
    with open(README, encoding="utf-8") as file:
        blocks = re.findall(r"(?:^    .*\n)+", file.read(), re.M)
    texts = ["".join(line[4:] + "\n" for line in block.splitlines()) for block in blocks]
    return {"Nagios": next(text for text in texts if text.startswith("LUDMARK ")),
            "Checkmk": next(text for text in texts if text.startswith('P "Ludmark ')),
            "Json": next(text for text in texts if text.startswith('{"state"')).replace("\n", "")
            + "\n"}


class PluginFormats(SharedPluginRuns, harness.SensorTestCase):
    plc_address = ADDRESS

    def run_case(self, output_form, lines, address, request):
        """The run's standard output as UTF-8, its exit status and standard error."""
        settings = {"IP-Addr....": {PLC: ADDRESS, NOBODY: NOBODY_LISTENS}.get(address)}
        self.write_profile("Plant.Prf", settings, extra_lines=lines, db_lines=())
        if output_form:
            self.home.write("Ludmark.Ini", f"Output-Form: {output_form}")
        run = self.run_sensor("Plant.Prf", request)
        written = run.stdout.encode("latin-1").decode("utf-8")
        shown = written.replace(f"({NOBODY_LISTENS} port", f"({NOBODY_SHOWN} port")
        return shown, run.status, run.stderr

    def assertStderr(self, stderr, request):
        if request.endswith("=x"):
            self.assertRegex(stderr, r"^ConversionError in ludmark at src/\S+: 'x' is not a valid "
                                     r"integer value\.\n$")
        else:
            self.assertEqual(stderr, "")

    def test_each_run_in_each_format(self):
        for name, lines, address, request, *expected in CASES:
            for output_form, (stdout, status) in zip(FORMATS, expected):
                with self.subTest(run=name, format=output_form):
                    written, exit_status, stderr = self.run_case(output_form, lines, address,
                                                                 request)
                    masked = masked_read_time(output_form, written)
                    if output_form == "Json":
                        self.assertEqual(check.parse_json(masked), stdout, written)
                    else:
                        self.assertEqual(masked, stdout)
                    self.assertEqual(exit_status, status, "exit status")
                    self.assertStderr(stderr, request)
                    if output_form == "Nagios":
                        self.check_nagios(written, exit_status)
                    elif output_form == "Checkmk":
                        self.check_checkmk(written, nagios_status=expected[0][1])
                    else:
                        self.check_json(written, request)

    def check_extreme_run(self, run):
        self.check_nagios(run.stdout, run.status)

    def test_the_readme_shows_what_the_example_profile_gives(self):
        with open(EXAMPLE_PROFILE, "rb") as file:
            profile = re.sub(rb"(?m)^IP-Addr\.\.\.\.: .*$", b"IP-Addr....: " + ADDRESS.encode(),
                             file.read())
        with open(os.path.join(self.home.path, "Plant.Prf"), "wb") as file:
            file.write(profile)
        for output_form, shown in readme_examples().items():
            with self.subTest(format=output_form):
                self.home.write("Ludmark.Ini", f"Output-Form: {output_form}")
                run = self.run_sensor("Plant.Prf", "Inputs,Strt=0,No=8")
                self.assertSensorRun(run, shown)

    def test_icinga_takes_the_readmes_definition(self):
        icinga = shutil.which("icinga2", path=os.environ.get("PATH", "") + ":/usr/sbin")
        if icinga is None:
            raise unittest.SkipTest("Icinga 2 is not installed")
        with open(README, encoding="utf-8") as file:
            blocks = re.findall(r"(?:^    .*\n)+", file.read(), re.M)
        first = next(index for index, block in enumerate(blocks) if "object CheckCommand" in block)
        definition = "".join(line[4:] + "\n" for block in blocks[first:first + 2]
                             for line in block.splitlines())
        self.assertIn('object Service "', definition)
        host = 'object Host "plc-boiler-room" {\n  check_command = "ludmark"\n}\n'
        with tempfile.NamedTemporaryFile("w", suffix=".conf") as config:
            config.write(host + definition)
            config.flush()
            os.chmod(config.name, 0o644)  # Icinga reads it as its own user
            checked = subprocess.run([icinga, "daemon", "-C", "-c", config.name],
                                     capture_output=True, text=True, timeout=60)
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        self.assertIn("Instantiated 1 Service.", checked.stdout)

    def test_zabbix_and_telegraf_take_the_readmes_definitions(self):
        # The README's JSONPath steps and Telegraf input, applied by the hosts' rules to the Json
        # of every run: each value channel's item gets its value, a channel the run did not
        # report leaves its item "not supported", the state item always has the run's state;
        # Telegraf makes a metric of each channel, with its name and unit as tags and its value
        # and state as fields, and of a run without channels one metric, with the run's state
        # and error.
        with open(README, encoding="utf-8") as file:
            text = file.read()
        value_path = re.search(r"JSONPath `(\$\.channels\[\?\(@\.name=='([^']+)'\)\][^`]*)`",
                               text)
        state_path = re.search(r"JSONPath `(\$\.state)`", text)[1]
        blocks = re.findall(r"(?:^    .*\n)+", text, re.M)
        toml = next("".join(line[4:] + "\n" for line in block.splitlines())
                    for block in blocks if block.startswith("    [[inputs.exec]]"))
        [telegraf] = tomllib.loads(toml)["inputs"]["exec"]
        self.assertEqual(telegraf["data_format"], "json_v2")
        [parser] = telegraf["json_v2"]
        for name, lines, address, request, *_ in CASES:
            with self.subTest(run=name):
                written, _, _ = self.run_case("Json", lines, address, request)
                document = check.parse_json(written)
                self.assertEqual(check.zabbix_jsonpath(state_path, document), document["state"])
                channels = document["channels"]
                for channel in channels + [{"name": "Not reported"}]:
                    path = value_path[1].replace(value_path[2], channel["name"])
                    self.assertEqual(check.zabbix_jsonpath(path, document),
                                     channel.get("value", check.NOT_SUPPORTED))

                metrics = check.telegraf_json_v2(parser, document)
                self.assertEqual(len(metrics), max(1, len(channels)))
                run = {"run_state": document["state"]}
                if document["error"] is not None:
                    run["error"] = document["error"]
                if not channels:
                    self.assertEqual(metrics, [({}, run)])
                for (tags, fields), channel in zip(metrics, channels):
                    self.assertEqual(tags, {key: channel[key] for key in ("name", "unit")
                                            if channel[key] is not None})
                    self.assertEqual(fields, {"value": channel["value"],
                                              "state": channel["state"]} | run)

    def test_nagios_takes_the_readmes_definition(self):
        nagios = shutil.which("nagios4", path=os.environ.get("PATH", "") + ":/usr/sbin")
        if nagios is None:
            raise unittest.SkipTest("Nagios 4 is not installed")
        with open(README, encoding="utf-8") as file:
            blocks = re.findall(r"(?:^    .*\n)+", file.read(), re.M)
        first = next(index for index, block in enumerate(blocks) if "define command {" in block)
        definition = "".join(line[4:] + "\n" for block in blocks[first:first + 2]
                             for line in block.splitlines())
        self.assertIn("define service {", definition)
        # What the definition takes from a Nagios installation: a time period, a contact, the
        # template generic-service, the host, and $USER1$ as Debian's resource.cfg sets it.
        installation = "\n".join("define %s {\n%s\n}" % (kind, "\n".join(
            f"    {key} {value}" for key, value in fields.items())) for kind, fields in [
            ("timeperiod", {"timeperiod_name": "24x7", "alias": "always",
                            "monday": "00:00-24:00"}),
            ("contact", {"contact_name": "admin", "host_notifications_enabled": 0,
                         "service_notifications_enabled": 0, "host_notification_period": "24x7",
                         "service_notification_period": "24x7",
                         "host_notification_options": "n", "service_notification_options": "n",
                         "host_notification_commands": "check_ludmark",
                         "service_notification_commands": "check_ludmark"}),
            ("service", {"name": "generic-service", "check_period": "24x7",
                         "max_check_attempts": 3, "check_interval": 5, "retry_interval": 1,
                         "notification_period": "24x7", "contacts": "admin", "register": 0}),
            ("host", {"host_name": "plc-boiler-room", "address": "192.0.2.10",
                      "max_check_attempts": 3, "check_period": "24x7", "contacts": "admin",
                      "notification_period": "24x7"})])
        folder = tempfile.mkdtemp(prefix="ludmark-nagios-")
        self.addCleanup(shutil.rmtree, folder, True)
        os.chmod(folder, 0o755)  # Nagios reads it as its own user
        files = {"objects.cfg": installation + "\n" + definition,
                 "resource.cfg": "$USER1$=/usr/lib/nagios/plugins\n",
                 "nagios.cfg": f"cfg_file={folder}/objects.cfg\nresource_file={folder}/resource.cfg\n"}
        for name, text in files.items():
            with open(os.path.join(folder, name), "w") as file:
                file.write(text)
            os.chmod(os.path.join(folder, name), 0o644)
        checked = subprocess.run([nagios, "-v", os.path.join(folder, "nagios.cfg")],
                                 capture_output=True, text=True, timeout=60)
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        self.assertIn("Checked 1 services.", checked.stdout)
        self.assertIn("Total Errors:   0", checked.stdout)

    def check_nagios(self, written, exit_status):
        """The guidelines' grammar; the state matches the exit status and, for a run that read,
        the perfdata's own thresholds, as the checker and Debian's nagiosplugin read them; Icinga 2
        reads each item to its label, value and a unit where one is written."""
        state, text, perfdata, _ = check.parse_nagios(written)
        self.assertEqual(STATES[state], exit_status)
        if perfdata:
            # A channel the PLC refused is no perfdata item, but makes the run at least WARNING.
            floor = STATES["WARNING"] if " / missing '" in text else STATES["OK"]
            self.assertEqual(max(check.perfdata_state(perfdata), floor), exit_status)
        pairs = [[datum[kind], datum["value"]] for datum in perfdata for kind in ("warn", "crit")
                 if datum[kind]]
        verdicts = check.nagiosplugin_alerts(pairs)
        if verdicts is not None:
            self.assertEqual(verdicts, [check.alerts(range_text, value) for range_text, value in pairs])
        parsed = check.icinga_perfdata([datum["item"] for datum in perfdata])
        if parsed is not None:
            self.assertEqual([(value["label"], bool(value["unit"])) for value in parsed],
                             [(datum["label"], bool(datum["unit"])) for datum in perfdata])
            # Icinga 2 keeps a time in seconds, divided in binary: 9 ms is 0.009000000000000001 s.
            to_icinga = {"ms": 0.001, "us": 0.000001}
            for value, datum in zip(parsed, perfdata):
                if datum["unit"] in to_icinga:
                    self.assertTrue(math.isclose(value["value"],
                                                 datum["value"] * to_icinga[datum["unit"]],
                                                 rel_tol=1e-12), (value, datum))
                else:
                    self.assertEqual(value["value"], datum["value"], datum["label"])

    def check_checkmk(self, written, nagios_status):
        """Checkmk's grammar; for P the state Checkmk computes is Ludmark's own verdict, else
        the state written is."""
        state, _, metrics, _ = check.parse_checkmk(written)
        if state == "P":
            self.assertEqual(check.checkmk_state(metrics), nagios_status)
        else:
            self.assertEqual(int(state), nagios_status)

    def check_json(self, written, request):
        """Every number of the object equals the Xml value of the same run, as written, but the
        read time, which differs from run to run."""
        document = json.loads(written, parse_float=decimal.Decimal, parse_int=decimal.Decimal)
        if not document["channels"]:
            return
        xml_values = self.xml_values(request)
        self.assertEqual({channel["name"]: channel["value"] for channel in document["channels"]
                          if channel["name"] != "Read time"},
                         {name: decimal.Decimal(value) for name, value in xml_values.items()
                          if name != "Read time"})

    def xml_values(self, request):
        """Channel names and values of the same run in the Xml format."""
        self.home.write("Ludmark.Ini", "Output-Form: Xml")
        run = self.run_sensor("Plant.Prf", request)
        root = xml.etree.ElementTree.fromstring(run.stdout.encode("latin-1"))
        return {result.findtext("Channel"): result.findtext("Value")
                for result in root.iter("Result")}


if __name__ == "__main__":
    harness.main()
