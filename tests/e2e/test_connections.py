"""The ways of connecting to the simulated PLC: the S7 connection types, rack and slot, and the
LOGO! way by transport addresses (no connection type, no clock read)."""

import harness
from result_documents import range_document


INPUTS_RESULT = range_document(0, 2, "(SPS) Boiler room: Inputs-Reading: Inputs,Strt=0,No=2")

INPUTS_READING = [
    "SPS Get Inputs: Start=0, Items=2, Size=2",
    "SPS Inputs-Read: OK",
    "SPS Data-Bytes read: 2 Bytes",
    "DMP 00 01  .. .. .. .. .. .. .. .. .. .. .. ..",
]


class Connections(harness.SensorTestCase):
    plc_address = "127.0.0.13"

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
            "SNS IP=127.0.0.13,SPS=LOGO!",
            "SPS Starting Connection...",
            "SPS Unit Connection: OK",
            "SPS Connected: 127.0.0.13, LTsap=10.00, RTsap=20.00",
            f"PDU Requested = {harness.PDU_LENGTH}",
            f"PDU Negotiated = {harness.PDU_LENGTH}",
            "SPS Get DBase: Start=0, Items=16, Size=16",
            "SPS DBase-Read: OK",
            "SPS Data-Bytes read: 16 Bytes",
            "DMP 53 37 2D 33 30 30 20 43 50 55 3A 00 FF 24 5F 2E   S7-300 CPU...$_.",
            "SPS Ending Connection...",
        ])

    def test_lower_case_logo_takes_the_s7_way(self):
        self.write_profile(settings={"SPS-Type...": "logo!"})
        self.run_sensor("Profiler.Prf", "Inputs,Strt=0,No=2")
        self.assertEqual(self.trace(), self.s7_trace(
            "Plant Inputs,Strt=0,No=2", INPUTS_READING, plc_type="logo!"))


if __name__ == "__main__":
    harness.main()
