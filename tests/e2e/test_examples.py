"""The example profiles of examples/, with only their address changed, read the simulated PLC as
their comments say."""

import os
import re

import harness
from result_documents import (BOILER, DOOR, FLAG_BYTES, FLOAT, LIMITS, PUMP, RUN_ON, TANK,
                              block_document, cpu_state_result, masked_read_time, range_document,
                              value_document, value_result, values_document)

[ADDRESS] = harness.loopback_addresses(__file__)

# The ages of the simulated PLC's points in time, which it keeps current: now, 90 seconds and an
# hour before, each a second more when the clock's second turns during the run.
AGES = {"Heartbeat": 0, "Batch start": 90, "Stale heartbeat": 3600}


def age_result(name, *elements):
    """The lines of a point in time's result, its age as AGE."""
    lines = ["", f"<Result><Channel>{name}</Channel>", "<Unit>TimeSeconds</Unit>",
             "<Value>AGE</Value>", *elements]
    lines[-1] += "</Result>"
    return lines


def masked_ages(test, stdout):
    """`stdout` with each age of AGES as AGE, after checking it."""
    for name, age in AGES.items():
        pattern = f"(<Channel>{name}</Channel>\r\n<Unit>TimeSeconds</Unit>\r\n<Value>)(\\d+)(</Value>)"
        match = re.search(pattern, stdout)
        if match:
            test.assertIn(int(match[2]), (age, age + 1), name)
            stdout = stdout[:match.start(2)] + "AGE" + stdout[match.end(2):]
    return stdout

EXAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples")


class ExampleProfiles(harness.SensorTestCase):
    plc_address = ADDRESS

    # arguments as in the profile's comments, standard output
    CASES = [
        (["Plant.Prf", "Inputs,Strt=0,No=8"], range_document(0, 8,
            "(SPS) Boiler room: Inputs-Reading: Inputs,Strt=0,No=8")),
        (["Plant.Prf", "DataBase,DbNo=10"], block_document(10, 100,
            "(SPS) Boiler room: DB-Reading: DataBase,DbNo=10 / Setpoints")),
        (["Packaging.Prf", "DBase=1,Strt=0,No=16"], range_document(0, 16,
            "(SPS) Packaging line: DBase-Reading: DBase=1,Strt=0,No=16")),
        (["Logo.Prf", "DBase=1,Strt=0,No=16"], range_document(0, 16,
            "(SPS) Pump house: DBase-Reading: DBase=1,Strt=0,No=16")),
        (["Values.Prf", "DataBase,DbNo=30"], value_document(
            ("DBase-Record", 30), ("DataBase-Size", 20),
            # The profile is UTF-8: its degree sign is the same reference as a Windows-1252 one.
            [TANK, BOILER, PUMP, DOOR, RUN_ON,
             value_result("Batch counter", "123456")],
            "(SPS) Tank farm: DB-Reading: DataBase,DbNo=30 /")),
        (["Values.Prf", "Inputs,Strt=0,No=8"], value_document(
            ("Start at position", 0), ("Data-Bytes read", 8),
            [value_result("Pressure", "0.18627035", "bar", FLOAT, LIMITS,
                          "<LimitMaxError>9</LimitMaxError>")],
            "(SPS) Tank farm: Inputs-Reading: Inputs,Strt=0,No=8")),
        # Every value of the profile, from data blocks 30, 10 and 40, flags, inputs and an
        # output; the ages of data block 40's points in time as AGE.
        (["Values.Prf", "Values"], values_document(
            [TANK, BOILER, PUMP, DOOR, RUN_ON, value_result("Batch counter", "123456"),
             value_result("Setpoint", "12851"),
             value_result("Cycle counter", str(int.from_bytes(FLAG_BYTES[40:42], "big"))),
             value_result("Pressure", "0.18627035", "bar", FLOAT, LIMITS,
                          "<LimitMaxError>9</LimitMaxError>"),
             value_result("Valve open", "1"),
             age_result("Heartbeat", LIMITS, "<LimitMaxError>60</LimitMaxError>"),
             age_result("Batch start"),
             age_result("Stale heartbeat", LIMITS, "<LimitMaxError>60</LimitMaxError>")],
            "Recipe: Cheddar 3 / Operator: J&#252;rgen &#937; / "
            "(SPS) Tank farm: Values-Reading: Values", texts=2)),
        # SPS-State..: on adds the CPU's mode to a range read.
        (["Status.Prf", "DBase=30,Strt=0,No=8"], value_document(
            ("Start at position", 0), ("Data-Bytes read", 8),
            [cpu_state_result(1), value_result("Tank level", "4.25", "m3", FLOAT)],
            "(SPS) Press line 2: DBase-Reading: DBase=30,Strt=0,No=8")),
        # The same values by name, from the exported source of data block 30.
        (["Tanks.Prf", "DataBase,DbNo=30"], value_document(
            ("DBase-Record", 30), ("DataBase-Size", 20),
            [TANK, value_result("Boiler temperature", "85.3", "C", FLOAT, LIMITS,
                                "<LimitMaxWarning>85</LimitMaxWarning>"),
             PUMP, DOOR, RUN_ON, value_result('"Tank farm"."Batch counter"', "123456")],
            "(SPS) Tank farm: DB-Reading: DataBase,DbNo=30 /")),
        (["Profiler.Prf", "DataBase,DbNo=10"], block_document(10, 100,
            "(SPS) Boiler room: DB-Reading: DataBase,DbNo=10 / Setpoints")),
    ]

    def setUp(self):
        super().setUp()
        for name in os.listdir(EXAMPLES):
            with open(os.path.join(EXAMPLES, name), "rb") as file:
                text = file.read().decode("latin-1")
            text = re.sub(r"(?m)^IP-Addr\.\.\.\.: 192\.0\.2\.\d+$",
                          "IP-Addr....: " + self.plc_address, text)
            with open(os.path.join(self.home.path, name), "wb") as file:
                file.write(text.encode("latin-1"))

    def test_example_profiles(self):
        for arguments, stdout in self.CASES:
            with self.subTest(arguments=arguments):
                run = self.run_sensor(*arguments)
                run.stdout = masked_ages(self, masked_read_time(run.stdout)[0])
                self.assertSensorRun(run, stdout)
        self.assertEqual(self.trace()[:3], [
            harness.IDENTITY_LINE,
            "SNS Params: Plant DataBase,DbNo=10",
            f"SNS IP={ADDRESS},SPS=S7-300"])

    def test_status_profile_tells_what_the_cpu_is(self):
        run = self.run_sensor("Status.Prf", "Status")
        self.assertEqual(re.findall(r"<Channel>([^<]*)</Channel>", run.stdout),
                         ["Lists read", "CPU state", "Connections free", "Last event age"])
        self.assertRegex(run.stdout, r"<Text>\(SPS\) Press line 2: CPU 315-2 PN/DP "
                                     r"\(6ES7 315-2EH14-0AB0, V3\.2\.6\) in RUN, ")

    # Each output flavour and how its output for a read begins.
    FLAVOURS = {
        "Xml": "\r\n<Prtg>\r\n",
        "Statistic": "Message.Start_at_position: ",
        "Context": "ConText.Start_at_position ",
        "Nagios": "LUDMARK OK - ",
        "Checkmk": 'P "Ludmark Plant ',
        "Json": '{"state":"ok",',
        "PrtgScript": '{"version":2,"status":"ok",',
    }

    def test_ludmark_ini_names_every_flavour_the_sensor_takes(self):
        # The shipped file's comment lists the flavours as "#   <name>  <what it is for>"; each
        # listed name, written into an Output-Form line, selects its own output, and every
        # flavour the sensor takes is listed.
        with open(os.path.join(EXAMPLES, "Ludmark.Ini"), encoding="ascii") as file:
            shipped = file.read()
        listed = re.findall(r"(?m)^#   (\w+) ", shipped)
        self.assertEqual(sorted(listed), sorted(self.FLAVOURS))
        self.assertEqual(self.run_sensor("Plant.Prf", "Inputs,Strt=0,No=8").stdout[:10],
                         self.FLAVOURS["Xml"][:10], "the shipped file selects nothing")
        for name in listed:
            with self.subTest(flavour=name):
                self.home.write("Ludmark.Ini", f"Output-Form: {name}")
                run = self.run_sensor("Plant.Prf", "Inputs,Strt=0,No=8")
                self.assertTrue(run.stdout.startswith(self.FLAVOURS[name]), run.stdout)
        # The example line, its "# " removed, selects what it names.
        example = re.search(r"(?m)^# (Output-Form: (\w+))$", shipped)
        self.home.write("Ludmark.Ini", example[1])
        run = self.run_sensor("Plant.Prf", "Inputs,Strt=0,No=8")
        self.assertTrue(run.stdout.startswith(self.FLAVOURS[example[2]]), run.stdout)


if __name__ == "__main__":
    harness.main()
