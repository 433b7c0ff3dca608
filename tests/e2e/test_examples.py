"""The example profiles of examples/ read the simulated PLC on 127.0.0.1, where scripts/demo
starts it, as their comments say."""

import os
import shutil

import harness
from harness import crlf

EXAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples")


def xml_result(first_channel, first_value, second_channel, second_value, message):
    return crlf(
        "",
        "<Prtg>",
        "",
        f"<Result><Channel>{first_channel}</Channel>",
        f"<Value>{first_value}</Value></Result>",
        "",
        f"<Result><Channel>{second_channel}</Channel>",
        "<Unit>Custom</Unit>",
        "<CustomUnit>Bytes</CustomUnit>",
        f"<Value>{second_value}</Value></Result>",
        "",
        f"<Text>{message}</Text>",
        "",
        "</Prtg>",
        "")


class ExampleProfiles(harness.SensorTestCase):
    plc_address = "127.0.0.1"

    # arguments as in the profile's comments, standard output
    CASES = [
        (["Plant.Prf", "Inputs,Strt=0,No=8"], xml_result(
            "Start at position", 0, "Data-Bytes read", 8,
            "(SPS) Boiler room: Inputs-Reading: Inputs,Strt=0,No=8")),
        (["Plant.Prf", "DataBase,DbNo=10"], xml_result(
            "DBase-Record", 10, "DataBase-Size", 100,
            "(SPS) Boiler room: DB-Reading: DataBase,DbNo=10 / Setpoints")),
        (["Packaging.Prf", "DBase=1,Strt=0,No=16"], xml_result(
            "Start at position", 0, "Data-Bytes read", 16,
            "(SPS) Packaging line: DBase-Reading: DBase=1,Strt=0,No=16")),
        (["Logo.Prf", "DBase=1,Strt=0,No=16"], xml_result(
            "Start at position", 0, "Data-Bytes read", 16,
            "(SPS) Pump house: DBase-Reading: DBase=1,Strt=0,No=16")),
        (["Profiler.Prf", "DataBase,DbNo=10"], xml_result(
            "DBase-Record", 10, "DataBase-Size", 100,
            "(SPS) Boiler room: DB-Reading: DataBase,DbNo=10 / Setpoints")),
    ]

    def setUp(self):
        super().setUp()
        for name in os.listdir(EXAMPLES):
            shutil.copy(os.path.join(EXAMPLES, name), self.home.path)

    def test_example_profiles(self):
        for arguments, stdout in self.CASES:
            with self.subTest(arguments=arguments):
                self.assertSensorRun(self.run_sensor(*arguments), stdout)
        self.assertEqual(self.trace()[:3], [
            harness.IDENTITY_LINE,
            "SNS Params: Plant DataBase,DbNo=10",
            "SNS IP=127.0.0.1,SPS=S7-300"])


if __name__ == "__main__":
    harness.main()
