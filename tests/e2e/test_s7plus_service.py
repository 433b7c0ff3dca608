"""The simulated PLC's S7CommPlus service as its command line sets it up, met by s7plus-probe (one
message both ways over the client transport): a certificate from a file, the refusal of InitSSL,
and the command lines it refuses."""

import hashlib
import os
import ssl
import subprocess
import tempfile
import unittest

import harness

[SERVED, REFUSING] = harness.loopback_addresses(__file__)


def probe(address, key_log=os.devnull):
    """s7plus-probe against `address`: (exit status, standard output, standard error)."""
    done = subprocess.run([os.path.join(harness.BIN_DIR, "s7plus-probe"), address, "102", key_log],
                          capture_output=True, text=True, timeout=30)
    return done.returncode, done.stdout.strip(), done.stderr


class CertificateFromAFile(unittest.TestCase):
    """--certificate FILE: the CPU shows that certificate, and the client reports its
    fingerprint, the SHA-256 of its DER bytes."""

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory(prefix="ludmark-s7plus-")
        key = os.path.join(self.folder.name, "key.pem")
        certificate = os.path.join(self.folder.name, "certificate.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                        "ec_paramgen_curve:P-256", "-nodes", "-subj", "/CN=PLC_1", "-days", "1",
                        "-keyout", key, "-out", certificate],
                       check=True, capture_output=True)
        self.served = os.path.join(self.folder.name, "plc.pem")
        with open(self.served, "w", encoding="ascii") as both:
            for part in (certificate, key):
                with open(part, encoding="ascii") as file:
                    both.write(file.read())
        with open(certificate, encoding="ascii") as file:
            digest = hashlib.sha256(ssl.PEM_cert_to_DER_cert(file.read())).hexdigest().upper()
        self.fingerprint = ":".join(digest[i:i + 2] for i in range(0, len(digest), 2))

    def tearDown(self):
        self.folder.cleanup()

    def test_the_client_is_shown_the_certificate_of_the_file(self):
        plc = harness.simulator(SERVED, "--protocol", "s7commplus",
                                "--certificate", self.served).start()
        try:
            status, fingerprint, errors = probe(SERVED)
            plc.wait_for("session ended by the client", harness.PLCSIM_READY_TIMEOUT)
        finally:
            plc.stop()
        self.assertEqual((status, errors), (0, ""))
        self.assertEqual(fingerprint, self.fingerprint)
        self.assertIn(f"certificate SHA-256 {self.fingerprint})", plc.lines()[0])


class LegacyOnly(unittest.TestCase):
    def test_initssl_is_refused_and_the_client_says_why(self):
        plc = harness.simulator(REFUSING, "--protocol", "s7commplus", "--legacy-only").start()
        try:
            status, fingerprint, errors = probe(REFUSING)
            plc.wait_for("refused InitSSL", harness.PLCSIM_READY_TIMEOUT)
        finally:
            plc.stop()
        self.assertEqual((status, fingerprint), (1, ""))
        self.assertIn("the CPU refused the InitSSL request (answer with function 0x05A9)", errors)
        self.assertIn("legacy", errors)


class RefusedCommandLines(unittest.TestCase):
    def test_each_ends_with_a_line_that_names_it(self):
        cases = [
            (["--protocol", "s7plus"], 2, "not a valid value of --protocol: s7plus"),
            (["--certificate", "plc.pem"], 2, "go with --protocol s7commplus"),
            (["--legacy-only"], 2, "go with --protocol s7commplus"),
            (["--access-level", "3"], 2, "go with --protocol s7commplus"),
            (["--refuse-session"], 2, "go with --protocol s7commplus"),
            (["--protocol", "s7commplus", "--access-level", "0"], 2,
             "not a valid value of --access-level: 0"),
            (["--protocol", "s7commplus", "--access-level", "5"], 2,
             "not a valid value of --access-level: 5"),
            (["--protocol", "s7commplus", "--certificate", "/nonexistent.pem"], 1,
             "cannot use /nonexistent.pem"),
        ]
        for options, status, text in cases:
            with self.subTest(options=options):
                program = os.path.join(harness.BIN_DIR, "ludmark-plcsim")
                done = subprocess.run([program, "--address", SERVED, *options],
                                      capture_output=True, text=True,
                                      timeout=harness.PLCSIM_READY_TIMEOUT)
                self.assertEqual(done.returncode, status, done.stderr)
                self.assertIn(text, done.stderr)


if __name__ == "__main__":
    harness.main()
