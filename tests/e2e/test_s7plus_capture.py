"""The S7CommPlus transport as Wireshark sees it: a session between s7plus-probe and the simulated
CPU's S7CommPlus service is captured on loopback, and Debian's tshark, given the session's TLS key
log and our Lua dissector (s7plus_tls.lua hands COTP data to TLS), decrypts it. What the wire must
show: TLS 1.3 with only the two AES-GCM suites and the groups X25519 and P-256 offered, the
message and its echo as S7CommPlus frames (0x72 first) inside the records, and the client's
close_notify at the end."""

import os
import signal
import socket
import subprocess
import tempfile
import time
import unittest

import harness

[ADDRESS] = harness.loopback_addresses(__file__)
LUA = os.path.join(os.path.dirname(os.path.realpath(__file__)), "s7plus_tls.lua")

# The message s7plus-probe sends, framed: version 3, 9 data bytes, the trailer; echoed back.
FRAME = "7203000931000004ca0000000172030000"
TLS_1_3 = "0x0304"
# IANA numbers: TLS_AES_128_GCM_SHA256, TLS_AES_256_GCM_SHA384; P-256, X25519.
OFFERED_SUITES = {"0x1301", "0x1302"}
OFFERED_GROUPS = {"0x0017", "0x001d"}
# TLS_EMPTY_RENEGOTIATION_INFO_SCSV: no suite, a signal OpenSSL's client always lists.
SIGNALLING_SUITE = "0x00ff"
CLOSE_NOTIFY = "0"
# Where the datagrams go that tell how far dumpcap has captured.
DISCARD_PORT = 9


class Capture:
    """dumpcap on loopback, only the simulated CPU's traffic, until stopped by its process id.
    dumpcap gets packets from the kernel in blocks: a datagram of a text of our own, sent until
    the text shows in its file, tells that what came before it has been captured."""

    def __init__(self, path):
        self.path = path
        self.log = tempfile.TemporaryFile()
        self.process = subprocess.Popen(
            ["dumpcap", "-q", "-i", "lo", "-f", f"host {ADDRESS}", "-w", path],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=self.log)
        self.mark(b"capture begins")

    def mark(self, text):
        deadline = time.monotonic() + harness.PLCSIM_READY_TIMEOUT
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as marker:
            while not self.holds(text):
                if self.process.poll() is not None or time.monotonic() > deadline:
                    self.process.kill()
                    self.log.seek(0)
                    raise AssertionError(f"dumpcap did not capture {text!r}: " +
                                         self.log.read().decode())
                marker.sendto(text, (ADDRESS, DISCARD_PORT))
                time.sleep(0.05)

    def holds(self, text):
        if not os.path.exists(self.path):
            return False
        with open(self.path, "rb") as file:
            return text in file.read()

    def stop(self):
        self.mark(b"capture ends")
        self.process.send_signal(signal.SIGINT)
        self.process.wait(10)
        self.log.close()


class S7PlusCapture(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory(prefix="ludmark-capture-")
        cls.capture_file = os.path.join(cls.folder.name, "session.pcapng")
        cls.key_log = os.path.join(cls.folder.name, "keys.log")
        plc = harness.simulator(ADDRESS, "--protocol", "s7commplus").start()
        try:
            capture = Capture(cls.capture_file)
            try:
                cls.probe = subprocess.run(
                    [os.path.join(harness.BIN_DIR, "s7plus-probe"), ADDRESS, "102", cls.key_log],
                    capture_output=True, text=True, timeout=30)
                # The CPU's close_notify follows the client's.
                plc.wait_for("session ended by the client", harness.PLCSIM_READY_TIMEOUT)
            finally:
                capture.stop()
        finally:
            plc.stop()
        cls.ready_line = plc.lines()[0]

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def tshark(self, *fields, display_filter):
        """Each decoded packet's `fields`, decrypted with the key log, one tuple a packet."""
        command = ["tshark", "-r", self.capture_file, "-o", f"tls.keylog_file:{self.key_log}",
                   "-X", f"lua_script:{LUA}", "-Y", display_filter, "-T", "fields",
                   "-E", "occurrence=a", "-E", "aggregator=,"]
        for field in fields:
            command += ["-e", field]
        done = subprocess.run(command, capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        return [tuple(line.split("\t")) for line in done.stdout.splitlines()]

    def test_the_probe_talked_to_the_cpu_whose_certificate_it_was_shown(self):
        self.assertEqual(self.probe.returncode, 0, self.probe.stderr)
        self.assertIn(f"certificate SHA-256 {self.probe.stdout.strip()})", self.ready_line)

    def test_the_handshake_offers_and_agrees_only_what_a_cpu_speaks(self):
        [(suites, groups, versions)] = self.tshark(
            "tls.handshake.ciphersuite", "tls.handshake.extensions_supported_group",
            "tls.handshake.extensions.supported_version",
            display_filter="tls.handshake.type == 1")
        self.assertEqual(set(suites.split(",")) - {SIGNALLING_SUITE}, OFFERED_SUITES)
        self.assertEqual(set(groups.split(",")), OFFERED_GROUPS)
        self.assertEqual(versions, TLS_1_3)
        [(suite, version)] = self.tshark(
            "tls.handshake.ciphersuite", "tls.handshake.extensions.supported_version",
            display_filter="tls.handshake.type == 2")
        self.assertIn(suite, OFFERED_SUITES)
        self.assertEqual(version, TLS_1_3)

    def test_the_decrypted_records_carry_the_message_and_its_echo(self):
        rows = self.tshark("ip.src", "data.data", display_filter="tls.app_data and data.data")
        self.assertEqual(rows, [("127.0.0.1", FRAME), (ADDRESS, FRAME)])

    def test_the_client_ends_with_close_notify(self):
        rows = self.tshark("ip.src", "tls.alert_message.desc", display_filter="tls.alert_message")
        self.assertEqual(rows[0], ("127.0.0.1", CLOSE_NOTIFY))


if __name__ == "__main__":
    harness.main()
