"""Ludmark.exe under wine with the profile's connection settings: the simulated PLC on another
TCP port; a PLC whose address drops the ping (ICMP echo), which Snap7 on Windows sends before it
connects, read only with `SPS-Ping...: off`; and an address that drops every packet, reported
within the time-out with the ping switched off.

The drops are nftables rules, so the suite runs in a network namespace of its own: it starts
itself again under `unshare --net`, and its rules reach no address outside it."""

import os
import subprocess
import sys

import wine_harness  # first: it puts the Linux end-to-end harness on the path
import harness
from result_documents import SIMULATOR_PORT, connection_setting_runs, error_document
from result_documents import range_document, tried

OWN_NAMESPACE = "LUDMARK_WINE_SETTINGS_NAMESPACE"
ADDRESS, PING_DROPPED, ALL_DROPPED = harness.loopback_addresses(__file__)
RETRY_PAUSE = 2.0
SLACK = 10.0  # catches a connect that waits for the system's TCP time-out, not a busy machine

UNREACHABLE = "SPS TCP : Unreachable peer"


def unreachable_result(address):
    return error_document(f"Unit Connection: {UNREACHABLE}{tried(address)}")
INPUTS_RESULT = range_document(0, 2, "(SPS) Boiler room: Inputs-Reading: Inputs,Strt=0,No=2")


def drop_arriving(*match):
    """An nftables rule of this namespace that drops the arriving packets `match` selects: their
    sender hears nothing, neither an answer nor a refusal."""
    rules = [["add", "table", "inet", "ludmark"],
             ["add", "chain", "inet", "ludmark", "arriving",
              "{ type filter hook input priority 0; }"],
             ["add", "rule", "inet", "ludmark", "arriving", *match, "drop"]]
    for rule in rules:
        subprocess.run(["nft", *rule], check=True)


def setUpModule():
    drop_arriving("ip", "daddr", PING_DROPPED, "icmp", "type", "echo-request")
    drop_arriving("ip", "daddr", ALL_DROPPED)


def failed_connection_trace(address, settings_line):
    return [
        harness.IDENTITY_LINE,
        "SNS Params: Plant Inputs,Strt=0,No=2",
        f"SNS IP={address},SPS=S7-300",
        settings_line,
        "SPS Starting Connection...",
        "SPS Connection-Type: PG",
        "SPS Connection failed - Retry",
        f"SPS Unit Connection --> {UNREACHABLE}{tried(address)}",
        "SPS Ending Connection...",
    ]


class OtherPort(wine_harness.WineTestCase):
    plc_address = ADDRESS
    plc_options = ("--port", str(SIMULATOR_PORT))

    def test_runs(self):
        for settings, stdout, trace in connection_setting_runs(self.plc_address):
            with self.subTest(settings=settings):
                self.write_profile(settings=settings)
                self.assertSensorRun(self.run_sensor("Profiler.Prf", "Inputs,Strt=0,No=2"), stdout)
                self.assertEqual(self.trace(), trace)


class PingDropped(wine_harness.WineTestCase):
    plc_address = PING_DROPPED

    def test_with_the_ping_the_plc_is_unreachable(self):
        self.write_profile(settings={"SPS-Timeout": "500"})
        run = self.run_sensor("Profiler.Prf", "Inputs,Strt=0,No=2")
        self.assertSensorRun(run, unreachable_result(PING_DROPPED))
        self.assertEqual(self.trace(), failed_connection_trace(
            PING_DROPPED, "SNS Connection: Timeout=500 ms"))
        self.assertEqual(self.plc.count("Client added"), 0, "no TCP connection was made")

    def test_without_the_ping_the_plc_is_read(self):
        self.write_profile(settings={"SPS-Ping...": "off"})
        run = self.run_sensor("Profiler.Prf", "Inputs,Strt=0,No=2")
        self.assertSensorRun(run, INPUTS_RESULT)
        trace = self.s7_trace("Plant Inputs,Strt=0,No=2", [
            "SPS Get Inputs: Start=0, Items=2, Size=2",
            "SPS Inputs-Read: OK",
            "SPS Data-Bytes read: 2 Bytes",
            "DMP 00 01  .. .. .. .. .. .. .. .. .. .. .. ..",
        ])
        trace.insert(trace.index("SPS Starting Connection..."), "SNS Connection: Ping=off")
        self.assertEqual(self.trace(), trace)


class AllDropped(wine_harness.WineTestCase):
    plc_address = ALL_DROPPED
    start_plc = False

    def test_without_the_ping_a_dead_address_is_reported_within_the_time_out(self):
        self.write_profile(settings={"SPS-Ping...": "off", "SPS-Timeout": "500"})
        run = self.run_sensor("Profiler.Prf", "Inputs,Strt=0,No=2")
        self.assertSensorRun(run, unreachable_result(ALL_DROPPED))
        self.assertEqual(self.trace(), failed_connection_trace(
            ALL_DROPPED, "SNS Connection: Timeout=500 ms, Ping=off"))
        self.assertGreaterEqual(run.seconds, RETRY_PAUSE + 2 * 0.5)
        self.assertLess(run.seconds, RETRY_PAUSE + 2 * 0.5 + SLACK)


if __name__ == "__main__":
    if os.environ.get(OWN_NAMESPACE) != "1":
        os.environ[OWN_NAMESPACE] = "1"
        os.execvp("unshare", ["unshare", "--net", "sh", "-c", 'ip link set lo up && exec "$@"',
                              "_", sys.executable, "-B", *sys.argv])
    wine_harness.main()
