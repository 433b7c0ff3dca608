"""A Values run of the sensor as Wireshark sees it: its session with the simulated CPU's
S7CommPlus service is captured on loopback, and Debian's tshark, given the TLS key log the sensor
writes where SSLKEYLOGFILE names it and our Lua dissector (s7plus_tls.lua hands COTP data to
TLS), decrypts it. What the wire must show: TLS 1.3 with only the two AES-GCM suites and the
groups X25519 and P-256 offered; inside the records S7CommPlus frames (0x72 first), the session
created (V1), its version written back, the block explored, the members read and the session
deleted (V2); close_notify from both sides at the end."""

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

# The requests of a Values run as (protocol version, function): CreateObject first, then the
# session's version written back (SetMultiVariables), the browse (Explore and GetMultiVariables
# as the session takes them), the values read (GetMultiVariables), DeleteObject last.
CREATE, WRITE_BACK = (1, 0x04CA), (2, 0x0542)
EXPLORE, READ, DELETE = (2, 0x04BB), (2, 0x054C), (2, 0x04D4)
OPCODE_REQUEST, OPCODE_RESPONSE = 0x31, 0x32
PROFILE = ["IP-Addr....: " + ADDRESS, "SPS-Rack...: 0", "SPS-Slot...: 1", "SPS-Type...: S7-1500",
           "SPS-Proto..: S7CommPlus", "SPS-Profile: Tanks", "Description: Tank farm",
           "Channel....: \"Tank\".Level 'Tank level' m3"]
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
        home = harness.SensorHome()
        cls.addClassCleanup(home.remove)
        home.write("Tanks.Prf", *PROFILE)
        plc = harness.simulator(ADDRESS, "--protocol", "s7commplus").start()
        try:
            capture = Capture(cls.capture_file)
            try:
                cls.sensor = home.start("Tanks.Prf", "Values",
                                     env={**os.environ, "SSLKEYLOGFILE": cls.key_log}).finish()
                # The CPU ends the session once it has answered its deletion.
                plc.wait_for("ended the session", harness.PLCSIM_READY_TIMEOUT)
            finally:
                capture.stop()
        finally:
            plc.stop()
        cls.ready_line = plc.lines()[0]
        with open(os.path.join(home.path, "Tanks.Prf.Pin"), encoding="ascii") as pin:
            cls.pinned = pin.read().strip()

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

    def test_the_sensor_read_the_cpu_whose_certificate_it_pinned(self):
        self.assertIn("<Value>42.5</Value>", self.sensor.stdout)
        self.assertIn(f"certificate SHA-256 {self.pinned})", self.ready_line)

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

    def test_the_decrypted_records_carry_the_session_and_its_answers(self):
        rows = self.tshark("ip.src", "data.data", display_filter="tls.app_data and data.data")
        frames = [(source, bytes.fromhex(data.replace(":", ""))) for source, data in rows]
        self.assertTrue(all(frame[0] == 0x72 for _, frame in frames))
        # Each message's first fragment: its version, opcode and function.
        heads = [(source, frame[1], frame[4], int.from_bytes(frame[7:9], "big"))
                 for source, frame in frames if len(frame) > 9 and frame[4] in
                 (OPCODE_REQUEST, OPCODE_RESPONSE)]
        requests = [(version, function) for source, version, opcode, function in heads
                    if opcode == OPCODE_REQUEST and source == "127.0.0.1"]
        answers = [(version, function) for source, version, opcode, function in heads
                   if opcode == OPCODE_RESPONSE and source == ADDRESS]
        self.assertEqual(requests[:2], [CREATE, WRITE_BACK])
        self.assertEqual(requests[-2:], [READ, DELETE])
        self.assertIn(EXPLORE, requests)
        self.assertLessEqual(set(requests), {CREATE, WRITE_BACK, EXPLORE, READ, DELETE})
        self.assertEqual(answers, requests)

    def test_both_sides_end_with_close_notify(self):
        rows = self.tshark("ip.src", "tls.alert_message.desc", display_filter="tls.alert_message")
        # The CPU closes the session it was asked to delete; the client closes its side too.
        self.assertEqual(sorted(rows), [("127.0.0.1", CLOSE_NOTIFY), (ADDRESS, CLOSE_NOTIFY)])


if __name__ == "__main__":
    harness.main()
