"""A CPU read by name over S7CommPlus and TLS 1.3: the simulated PLC's S7CommPlus service (an
S7-1500 with optimized blocks "Tank", "AllTypes" and "History") read by channel lines that name
its members, no exported source needed; `--list` of such a profile; the CPU's certificate
pinned on first use and a changed one refused; a CA file; and each refusal with what to change."""

import hashlib
import json
import os
import shutil
import ssl
import subprocess
import tempfile
import xml.etree.ElementTree

import harness

[TANKS, PINNED, REFUSING, LISTED] = harness.loopback_addresses(__file__)

PROFILE = {
    "SPS-Slot...": "1",
    "SPS-Type...": "S7-1500",
    "SPS-ConTyp.": None,
    "SPS-Proto..": "S7CommPlus",
    "SPS-Profile": "Tanks",
    "Description": "Tank farm",
}

TANK_LINES = [
    "Channel....: \"Tank\".Level 'Tank level' m3 warn=1..50",
    "Channel....: Tank.Pumps[1].Running 'Pump 1' ok=1",
    "Channel....: \"tank\".PUMPS[1].speed 'Pump 1 speed' rpm",
    "Channel....: \"Tank\".Recipe.Name",
    "Channel....: \"Tank\".Temperatures[0] 'Inflow' C",
]

# Every type of the block "AllTypes" and the value the Json format reports for it: numbers as
# numbers, texts as texts, points in time as their age (not compared: the block's moments lie
# in 2026-12-16, measured against the host's clock).
ALL_TYPES = {
    "Bool": 1, "Byte": 90, "Word": 4660, "DWord": 3735928559, "LWord": 81985529216486895,
    "SInt": -5, "Int": -1234, "DInt": -123456, "USInt": 200, "UInt": 50000,
    "UDInt": 4000000000, "LInt": -9000000000000000, "ULInt": 18000000000000000000,
    "Real": 3.14, "LReal": 2.718281828459045, "String": "Hello", "WString": "Grüße Ω",
    "Char": "A", "WChar": "Ω", "Time": 3600, "LTime": 1.5, "S5Time": 12.7,
    "Tod": 36902.854, "LTod": 36902.854,
}
POINTS_IN_TIME = ["Dtl", "Date", "Ldt", "Dt"]


def certificate_file(folder, name):
    """A self-signed P-256 certificate with its key in one PEM file, as the simulated PLC takes
    it, and its SHA-256 fingerprint as the sensor writes it ("AB:CD:...")."""
    key, certificate = os.path.join(folder, name + ".key"), os.path.join(folder, name + ".crt")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                    "ec_paramgen_curve:P-256", "-nodes", "-subj", "/CN=" + name, "-days", "2",
                    "-keyout", key, "-out", certificate], check=True, capture_output=True)
    both = os.path.join(folder, name + ".pem")
    with open(both, "w", encoding="ascii") as out:
        for part in (certificate, key):
            with open(part, encoding="ascii") as file:
                out.write(file.read())
    with open(certificate, encoding="ascii") as file:
        digest = hashlib.sha256(ssl.PEM_cert_to_DER_cert(file.read())).hexdigest().upper()
    return both, certificate, ":".join(digest[i:i + 2] for i in range(0, len(digest), 2))


def document(run):
    return xml.etree.ElementTree.fromstring(run.stdout)


def channel_value(root, name):
    for result in root.findall("Result"):
        if result.findtext("Channel") == name:
            return result.findtext("Value")
    return None


class ReadsByName(harness.SensorTestCase):
    plc_address = TANKS
    plc_options = ("--protocol", "s7commplus")

    def write_tanks(self, lines, name="Tanks.Prf", settings=None):
        self.write_profile(name, {**PROFILE, **(settings or {})}, db_lines=(),
                           extra_lines=lines)

    def test_members_are_read_by_their_names_in_any_letter_case(self):
        self.write_tanks(TANK_LINES)
        run = self.run_sensor("Tanks.Prf", "Values")
        self.assertEqual(run.status, 0, run.stdout)
        root = document(run)
        self.assertEqual(channel_value(root, "Values read"), "5")
        self.assertEqual(channel_value(root, "Tank level"), "42.5")
        self.assertEqual(channel_value(root, "Pump 1"), "1")
        self.assertEqual(channel_value(root, "Pump 1 speed"), "1450")
        self.assertEqual(channel_value(root, "Inflow"), "21.75")
        self.assertEqual(root.findtext("Text"),
                         "\"Tank\".Recipe.Name: Lager / (SPS) Tank farm: Values-Reading: Values")

    def test_every_type_decodes_as_the_classic_path_decodes_it(self):
        self.home.write("Ludmark.Ini", "Output-Form: Json")
        lines = [f"Channel....: \"AllTypes\".{name} '{name}'" for name in ALL_TYPES]
        lines += [f"Channel....: \"AllTypes\".{name} '{name}'" for name in POINTS_IN_TIME]
        self.write_tanks(lines)
        run = self.run_sensor("Tanks.Prf", "Values")
        result = json.loads(run.stdout.encode("latin-1").decode("utf-8"))
        values = {channel["name"]: channel["value"] for channel in result["channels"]}
        for name, expected in ALL_TYPES.items():
            with self.subTest(name):
                if isinstance(expected, float):
                    self.assertAlmostEqual(values[name], expected, places=6)
                else:
                    self.assertEqual(values[name], expected)
        # 2026-12-16 10:15:02 (the day alone for DATE) is an age of whole seconds, in the past.
        for name in POINTS_IN_TIME:
            with self.subTest(name):
                self.assertIsInstance(values[name], int)
        self.assertEqual(result["state"], "ok", run.stdout)

    def test_a_browse_of_hundreds_of_members_fits_one_run(self):
        lines = [f"Channel....: \"History\".Samples[{i}] 'Sample {i}'" for i in range(1, 501, 11)]
        self.write_tanks(lines)
        run = self.run_sensor("Tanks.Prf", "Values")
        root = document(run)
        self.assertEqual(channel_value(root, "Values read"), str(len(lines)))
        self.assertEqual(channel_value(root, "Sample 496"), str(496 * 3))

    def test_status_tells_what_the_session_tells_of_the_cpu(self):
        self.write_tanks([])
        root = document(self.run_sensor("Tanks.Prf", "Status"))
        self.assertEqual(channel_value(root, "Lists read"), "1")
        self.assertTrue(root.findtext("Text").startswith(
            "(SPS) Tank farm: CPU (6ES7 516-3AN02-0AB0, V3.1.0) / the CPU does not tell its "
            "names (S7CommPlus tells this client the CPU's order number and firmware alone)"),
            root.findtext("Text"))

    def test_names_the_cpu_does_not_hold_end_the_run_with_the_closest(self):
        cases = [
            ("Channel....: \"Tank\".Levl",
             "Error 1010: Profile line 9: the CPU holds no member \"Tank\".Levl; closest: "
             "\"Tank\".Level, \"Tank\".Running, \"Tank\".Recipe.Name"),
            ("Channel....: \"Tnak\".Level",
             "Error 1010: Profile line 9: the CPU holds no data block \"Tnak\"; closest: "
             "\"Tank\", \"History\", \"AllTypes\""),
            ("Channel....: DB1.DBD0:REAL 'Level'",
             "Error 1010: Profile line 9: DB1.DBD0 is an address: S7CommPlus reads a member by "
             "its name; write it as \"Block\".Member, or read addresses with SPS-Proto..: S7"),
        ]
        for line, text in cases:
            with self.subTest(line):
                self.write_tanks([line])
                root = document(self.run_sensor("Tanks.Prf", "Values"))
                self.assertEqual((root.findtext("Error"), root.findtext("Text")), ("1", text))


class WithoutTheModule(harness.SensorTestCase):
    """The program loads the S7CommPlus client only for a profile that asks for it: without the
    module beside it, such a profile is refused before any PLC is contacted."""

    plc_address = TANKS
    start_plc = False

    def test_a_profile_by_name_says_what_to_install(self):
        program = os.path.join(self.home.path, "ludmark")
        os.remove(program)
        for name in ("ludmark", "libsnap7.so"):
            shutil.copy(os.path.join(harness.BIN_DIR, name), self.home.path)
        self.write_profile("Tanks.Prf", PROFILE, db_lines=(), extra_lines=TANK_LINES[:1])
        text = document(self.run_sensor("Tanks.Prf", "Values")).findtext("Text")
        module = os.path.join(self.home.path, "libludmark_s7commplus.so")
        self.assertEqual(
            text, f"Error 1011: SPS-Proto S7CommPlus is not available here: {module}: cannot "
            "open shared object file: No such file or directory; install "
            "libludmark_s7commplus.so beside the program, as the package does, and OpenSSL 3 "
            "(libssl3)")


class Listing(harness.SensorTestCase):
    plc_address = LISTED
    plc_options = ("--protocol", "s7commplus")

    def test_the_listed_lines_read_every_member_they_name(self):
        self.write_profile("Tanks.Prf", PROFILE, db_lines=())
        listing = self.home.run("--list", "Tanks.Prf")
        self.assertEqual((listing.status, listing.stderr), (0, ""))
        lines = listing.stdout.splitlines()
        self.assertIn("Channel....: \"Tank\".Level 'Tank.Level'", lines)
        self.assertIn("Channel....: \"Tank\".Pumps[3].Hours 'Tank.Pumps[3].Hours'", lines)
        self.assertEqual(sum('"History".Samples[' in line for line in lines), 500)
        # Pasted into a profile, they read what they name (at most 48 at a time).
        chosen = [line for line in lines if not line.startswith('Channel....: "History"')]
        self.write_profile("Tanks.Prf", PROFILE, db_lines=(), extra_lines=chosen[:48])
        run = self.run_sensor("Tanks.Prf", "Values")
        self.assertEqual(channel_value(document(run), "Values read"), str(min(48, len(chosen))))

    def test_a_profile_of_the_classic_protocol_is_not_listed(self):
        self.write_profile("Plant.Prf")
        listing = self.home.run("--list", "Plant.Prf")
        self.assertEqual(listing.status, 1)
        self.assertIn("reads its PLC by address", listing.stderr)


class Certificates(harness.SensorTestCase):
    """The CPU's certificate: pinned beside the profile on first use and required after; a
    changed one refused with both fingerprints; a CA or certificate file instead of a pin."""

    plc_address = PINNED
    start_plc = False

    def setUp(self):
        super().setUp()
        self.folder = tempfile.TemporaryDirectory(prefix="ludmark-certificates-")
        self.addCleanup(self.folder.cleanup)
        self.first = certificate_file(self.folder.name, "PLC_1")
        self.second = certificate_file(self.folder.name, "PLC_1_renewed")
        self.write_profile("Tanks.Prf", PROFILE, db_lines=(), extra_lines=TANK_LINES[:1])

    def serve(self, certificate):
        plc = harness.simulator(PINNED, "--protocol", "s7commplus", "--certificate",
                                certificate[0]).start()
        self.addCleanup(plc.stop)
        return plc

    def pin(self):
        with open(os.path.join(self.home.path, "Tanks.Prf.Pin"), encoding="ascii") as file:
            return file.read()

    def test_pinned_on_first_use_then_a_changed_certificate_is_refused(self):
        plc = self.serve(self.first)
        for _ in range(2):
            root = document(self.run_sensor("Tanks.Prf", "Values"))
            self.assertEqual(channel_value(root, "Tank level"), "42.5")
            self.assertEqual(self.pin(), self.first[2] + "\n")
        plc.stop()

        self.serve(self.second)
        root = document(self.run_sensor("Tanks.Prf", "Values"))
        self.assertEqual(root.findtext("Error"), "1")
        self.assertEqual(
            root.findtext("Text"),
            f"Unit Connection: SPS the CPU's certificate has changed: pinned {self.first[2]}, "
            f"presented {self.second[2]}; if the CPU or its certificate was renewed on purpose "
            "(compare the new fingerprint with TIA Portal's Certificate manager), delete "
            f"{os.path.join(self.home.path, 'Tanks.Prf.Pin')}: the next run pins the new one "
            f"({PINNED} port 102)")
        self.assertEqual(self.pin(), self.first[2] + "\n")

    def test_the_trace_shows_the_fingerprint(self):
        self.serve(self.first)
        self.write_profile("Profiler.Prf", PROFILE, db_lines=(), extra_lines=TANK_LINES[:1])
        self.run_sensor("Profiler.Prf", "Values")
        messages = [message for _, message in self.home.read_trace()]
        self.assertIn("SPS Certificate SHA-256: " + self.first[2], messages)
        self.assertIn("SPS Certificate pinned in " +
                      os.path.join(self.home.path, "Profiler.Prf.Pin"), messages)

    def test_a_certificate_file_decides_instead_of_a_pin(self):
        self.serve(self.first)
        cases = [(self.first[1], None), (self.second[1], "1")]
        for trusted, error in cases:
            with self.subTest(trusted):
                name = os.path.basename(trusted)
                with open(trusted, "rb") as source, \
                        open(os.path.join(self.home.path, name), "wb") as copy:
                    copy.write(source.read())
                self.write_profile("Tanks.Prf", {**PROFILE, "SPS-Cert...": name}, db_lines=(),
                                   extra_lines=TANK_LINES[:1])
                root = document(self.run_sensor("Tanks.Prf", "Values"))
                self.assertEqual(root.findtext("Error"), error)
                if error:
                    self.assertIn("does not verify against", root.findtext("Text"))
                self.assertFalse(self.home.exists("Tanks.Prf.Pin"))


class Refusals(harness.SensorTestCase):
    """What a CPU refuses, each with what to change."""

    plc_address = REFUSING
    start_plc = False

    def test_each_refusal_says_what_to_change(self):
        cases = [
            (("--legacy-only",), "TLS"),
            (("--access-level", "4"), "access level"),
            (("--refuse-session",), "session"),
        ]
        for options, phrase in cases:
            with self.subTest(options):
                plc = harness.simulator(REFUSING, "--protocol", "s7commplus", *options).start()
                try:
                    # Each simulated CPU shows a certificate of its own: none stays pinned.
                    pin = os.path.join(self.home.path, "Tanks.Prf.Pin")
                    if os.path.exists(pin):
                        os.remove(pin)
                    self.write_profile("Tanks.Prf", PROFILE, db_lines=(),
                                       extra_lines=TANK_LINES[:1])
                    root = document(self.run_sensor("Tanks.Prf", "Values"))
                finally:
                    plc.stop()
                self.assertEqual(root.findtext("Error"), "1")
                self.assertIn(phrase, root.findtext("Text"))


if __name__ == "__main__":
    harness.main()
