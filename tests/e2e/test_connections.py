"""The ways of connecting to the simulated PLC: the S7 connection types, rack and slot, and the
LOGO! way by transport addresses (no connection type, no clock read); and a PLC that, like a real
CPU or LOGO!, refuses a request for another rack and slot or for other TSAPs with a disconnect."""

import os
import subprocess
import time

import harness
from result_documents import WRONG_PLACE_ADVICE, error_document, range_document, tried

ADDRESS, REFUSING_CPU, REFUSING_LOGO = harness.loopback_addresses(__file__)


INPUTS_RESULT = range_document(0, 2, "(SPS) Boiler room: Inputs-Reading: Inputs,Strt=0,No=2")

INPUTS_READING = [
    "SPS Get Inputs: Start=0, Items=2, Size=2",
    "SPS Inputs-Read: OK",
    "SPS Data-Bytes read: 2 Bytes",
    "DMP 00 01  .. .. .. .. .. .. .. .. .. .. .. ..",
]


def lines_after_wait(plc, text, expected):
    """How many of the simulator's lines hold `text`, once `expected` have come or 5 s passed,
    and a moment more for a line too many: the simulator writes them in its own time, also after
    the sensor has ended."""
    deadline = time.monotonic() + 5
    while plc.count(text) < expected and time.monotonic() < deadline:
        time.sleep(0.05)
    time.sleep(0.2)
    return plc.count(text)


class Connections(harness.SensorTestCase):
    plc_address = ADDRESS

    # SPS-ConTyp. value, the name the trace shows
    CONNECTION_TYPES = [
        ("PG", "PG"),
        ("OP", "OP"),
        ("S7 Basic", "S7 Basic"),
        ("op", ""),  # not a known letter: type 0, which the simulator accepts too
    ]

    def test_connection_types(self):
        for value, name in self.CONNECTION_TYPES:
            with self.subTest(connection_type=value):
                self.write_profile(settings={"SPS-ConTyp.": value})
                run = self.run_sensor("Profiler.Prf", "Inputs,Strt=0,No=2")
                self.assertSensorRun(run, INPUTS_RESULT)
                self.assertEqual(self.trace(), self.s7_trace(
                    "Plant Inputs,Strt=0,No=2", INPUTS_READING, connection_type=name))

    def test_profile_without_connection_type_connects_as_pg(self):
        self.write_profile(settings={"SPS-ConTyp.": None})
        self.run_sensor("Profiler.Prf", "Inputs,Strt=0,No=2")
        self.assertEqual(self.trace(), self.s7_trace("Plant Inputs,Strt=0,No=2", INPUTS_READING))

    def test_s7_1200_by_rack_0_slot_1(self):
        self.write_profile(settings={"SPS-Type...": "S7-1200", "SPS-Slot...": "1"})
        run = self.run_sensor("Profiler.Prf", "Inputs,Strt=0,No=2")
        self.assertSensorRun(run, INPUTS_RESULT)
        self.assertEqual(self.trace(), self.s7_trace(
            "Plant Inputs,Strt=0,No=2", INPUTS_READING, plc_type="S7-1200", slot=1))

    def test_logo_by_transport_addresses(self):
        self.write_profile(settings={
            "SPS-Type...": "LOGO!", "SPS-Local..": "10.00", "SPS-Remote.": "20.00",
            "SPS-ConTyp.": None, "Description": "Pump house"})
        run = self.run_sensor("Profiler.Prf", "DBase=1,Strt=0,No=16")
        self.assertSensorRun(run, range_document(
            0, 16, "(SPS) Pump house: DBase-Reading: DBase=1,Strt=0,No=16"))
        self.assertEqual(self.trace(), [
            harness.IDENTITY_LINE,
            "SNS Params: Plant DBase=1,Strt=0,No=16",
            f"SNS IP={ADDRESS},SPS=LOGO!",
            "SPS Starting Connection...",
            "SPS Unit Connection: OK",
            f"SPS Connected: {ADDRESS}, LTsap=10.00, RTsap=20.00",
            f"PDU Requested = {harness.PDU_LENGTH}",
            f"PDU Negotiated = {harness.PDU_LENGTH}",
            "SPS Get DBase: Start=0, Items=16, Size=16",
            "SPS DBase-Read: OK",
            "SPS Data-Bytes read: 16 Bytes",
            "DMP 53 37 2D 33 30 30 20 43 50 55 3A 00 FF 24 5F 2E   S7-300 CPU...$_.",
            "SPS Ending Connection...",
        ])

    def test_simulator_logs_each_request_once(self):
        self.write_profile()
        logged = "Read request, Area : PE, Start : 0, Size : 2 --> OK"
        before = self.plc.count(logged)
        self.assertSensorRun(self.run_sensor("Profiler.Prf", "Inputs,Strt=0,No=2"), INPUTS_RESULT)
        self.assertEqual(lines_after_wait(self.plc, logged, before + 1), before + 1)

    def test_lower_case_logo_takes_the_s7_way(self):
        self.write_profile(settings={"SPS-Type...": "logo!"})
        self.run_sensor("Profiler.Prf", "Inputs,Strt=0,No=2")
        self.assertEqual(self.trace(), self.s7_trace(
            "Plant Inputs,Strt=0,No=2", INPUTS_READING, plc_type="logo!"))


REFUSED = "SPS ISO : Bad PDU format"


def refused_result(address):
    return error_document(f"Unit Connection: {REFUSED}{tried(address)}: {WRONG_PLACE_ADVICE}")



RETRY_PAUSE = 2.0
SLACK = 4.0  # well below the 8 s of a PLC that never answers: a refusal is seen at once


class RefusingCpu(harness.SensorTestCase):
    """A CPU in rack 0, slot 2."""

    plc_address = REFUSING_CPU
    plc_options = ("--rack", "0", "--slot", "2")

    # profile's rack, slot and connection type; accepted
    CASES = [
        ("0", "2", "PG", True),
        ("0", "2", "OP", True),
        ("0", "1", "PG", False),  # an S7-1200/1500 profile against an S7-300
        ("1", "2", "PG", False),
        ("0", "3", "S7 Basic", False),
    ]

    def test_only_its_rack_and_slot_are_accepted(self):
        for rack, slot, connection_type, accepted in self.CASES:
            with self.subTest(rack=rack, slot=slot, connection_type=connection_type):
                refusals = self.plc.count("refused a connection request")
                self.write_profile(settings={
                    "SPS-Rack...": rack, "SPS-Slot...": slot, "SPS-ConTyp.": connection_type})
                run = self.run_sensor("Profiler.Prf", "Inputs,Strt=0,No=2")
                if accepted:
                    self.assertSensorRun(run, INPUTS_RESULT)
                    self.assertEqual(self.plc.count("refused a connection request"), refusals)
                    continue
                self.assertSensorRun(run, refused_result(REFUSING_CPU))
                self.assertGreaterEqual(run.seconds, RETRY_PAUSE)
                self.assertLess(run.seconds, RETRY_PAUSE + SLACK)
                self.assertEqual(self.trace(), [
                    harness.IDENTITY_LINE,
                    "SNS Params: Plant Inputs,Strt=0,No=2",
                    f"SNS IP={REFUSING_CPU},SPS=S7-300",
                    "SPS Starting Connection...",
                    "SPS Connection-Type: " + connection_type,
                    "SPS Connection failed - Retry",
                    f"SPS Unit Connection --> {REFUSED}{tried(REFUSING_CPU)}",
                    "SPS Ending Connection...",
                ])
                refused = f"refused a connection request for rack {rack}, slot {slot} "
                self.assertEqual(lines_after_wait(self.plc, refused, 2), 2,
                                 "the first attempt and the retry")


class RefusingLogo(harness.SensorTestCase):
    """A LOGO! whose one server connection has the TSAPs of the example profile."""

    plc_address = REFUSING_LOGO
    plc_options = ("--local-tsap", "10.00", "--remote-tsap", "20.00")

    # the profile's SPS-Local.. and SPS-Remote.; accepted
    CASES = [
        ("10.00", "20.00", True),
        ("11.00", "20.00", False),
        ("10.00", "02.00", False),
        ("20.00", "10.00", False),  # LOGO!Soft's names written the wrong way round
    ]

    def test_only_its_tsaps_are_accepted(self):
        for local, remote, accepted in self.CASES:
            with self.subTest(local=local, remote=remote):
                self.write_profile(settings={
                    "SPS-Type...": "LOGO!", "SPS-Local..": local, "SPS-Remote.": remote,
                    "SPS-ConTyp.": None, "Description": "Pump house"})
                run = self.run_sensor("Profiler.Prf", "DBase=1,Strt=0,No=2")
                if accepted:
                    self.assertSensorRun(run, range_document(
                        0, 2, "(SPS) Pump house: DBase-Reading: DBase=1,Strt=0,No=2"))
                    continue
                # The LOGO! way makes one attempt: the refusal is reported without a pause.
                self.assertSensorRun(run, refused_result(REFUSING_LOGO))
                self.assertLess(run.seconds, RETRY_PAUSE)
                self.assertEqual(self.trace()[-2:], [
                    f"SPS Unit Connection --> {REFUSED}{tried(REFUSING_LOGO)}",
                    "SPS Ending Connection...",
                ])
                self.plc.wait_for(f"refused a connection request with TSAPs {local}, {remote}", 5)

    def test_blanks_and_tabs_after_type_and_tsaps_change_nothing(self):
        # Taken as written, "LOGO! " would be an S7 type: a connection by rack and slot, refused.
        self.write_profile(settings={
            "SPS-Type...": "LOGO! ", "SPS-Local..": "10.00\t", "SPS-Remote.": "20.00 \t",
            "SPS-ConTyp.": None, "Description": "Pump house"})
        run = self.run_sensor("Profiler.Prf", "DBase=1,Strt=0,No=2")
        self.assertSensorRun(run, range_document(
            0, 2, "(SPS) Pump house: DBase-Reading: DBase=1,Strt=0,No=2"))
        self.assertIn(f"SPS Connected: {REFUSING_LOGO}, LTsap=10.00, RTsap=20.00", self.trace())


class SimulatorCommandLine(harness.SensorTestCase):
    """Rack and slot, or a LOGO!'s TSAPs, are given whole and in range, or the simulator does not
    start (exit status 2) and says why."""

    # options, what its one line says
    CASES = [
        (["--rack", "0"], "go together"),
        (["--local-tsap", "10.00"], "go together"),
        (["--rack", "8", "--slot", "0"], "not a valid value of --rack: 8"),
        (["--rack", "0", "--slot", "32"], "not a valid value of --slot: 32"),
        (["--rack", "-1", "--slot", "2"], "not a valid value of --rack: -1"),
        (["--local-tsap", "1000", "--remote-tsap", "20.00"], "not a valid value of --local-tsap"),
        (["--local-tsap", "10.00", "--remote-tsap", "20.0g"], "not a valid value of --remote-tsap"),
        (["--rack", "0", "--slot", "2", "--local-tsap", "10.00", "--remote-tsap", "20.00"],
         "a LOGO! has no rack and slot"),
    ]

    def test_wrong_options(self):
        program = os.path.join(harness.BIN_DIR, "ludmark-plcsim")
        for options, message in self.CASES:
            with self.subTest(options=options):
                completed = subprocess.run(
                    [program, *options], stdin=subprocess.DEVNULL,
                    capture_output=True, text=True, timeout=harness.PLCSIM_READY_TIMEOUT)
                self.assertEqual(completed.returncode, 2)
                self.assertEqual(completed.stdout, "")
                self.assertEqual(len(completed.stderr.splitlines()), 1, completed.stderr)
                self.assertIn(message, completed.stderr)


if __name__ == "__main__":
    harness.main()
