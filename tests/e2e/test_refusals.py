"""The sensor against each refusal of a real CPU, as the simulated PLC imitates it: PUT/GET access
not permitted, a data block with optimized access, a whole block from a CPU without block
information, a range beyond a block's end, a missing block, a wrong rack or slot, no free
connection. Each reported error is Snap7's own text followed by what to change; the trace keeps
Snap7's text alone. A read the PLC permits reports as ever."""

import socket

import harness
from result_documents import (NO_FREE_CONNECTION_ADVICE, NO_SUCH_BLOCK_ADVICE, OUT_OF_RANGE_ADVICE,
                              PUT_GET_ADVICE, REFUSED_READ_ADVICE, TAKE_TURNS_ADVICE,
                              WRONG_PLACE_ADVICE, block_document, error_document,
                              no_block_information_advice, range_document, tried)

PUT_GET_OFF, S7_1500, S7_300, FULL_S7_300, LOGO = harness.loopback_addresses(__file__)

FUNCTION_NOT_AVAILABLE = "SPS CPU : Function not available"
REFUSED = "SPS CLI : function refused by CPU (Unknown error)"
OUT_OF_RANGE = ("SPS CPU : Address out of range", OUT_OF_RANGE_ADVICE)
NOT_AVAILABLE = ("SPS CPU : Item not available", NO_SUCH_BLOCK_ADVICE)
RESET = "SPS ISO : An error occurred during recv TCP : Connection reset by peer"


def wrong_place(address):
    return f"SPS ISO : Bad PDU format{tried(address)}: {WRONG_PLACE_ADVICE}"


def no_block_information(number):
    return ("DB-Get", FUNCTION_NOT_AVAILABLE, no_block_information_advice(number))


def put_get(step):
    return (step, FUNCTION_NOT_AVAILABLE, PUT_GET_ADVICE)


def xml_error(text):
    """The error document of `text`, whose "&" the Xml flavour writes as "&amp;"."""
    return error_document(text.replace("&", "&amp;"))


S7_1500_PROFILE = {"SPS-Type...": "S7-1500", "SPS-Slot...": "1", "SPS-ConTyp.": "OP"}


class RefusalTestCase(harness.SensorTestCase):
    # area request, and the step, Snap7's text and the advice of its error; None: read as usual
    CASES = []

    def assertRefusals(self, settings, successes):
        for request, refusal in self.CASES:
            with self.subTest(request):
                self.write_profile(settings=settings)
                run = self.run_sensor("Profiler.Prf", request)
                if refusal is None:
                    self.assertSensorRun(run, successes[request])
                    continue
                step, library_text, advice = refusal
                self.assertSensorRun(run, xml_error(f"{step}: {library_text}: {advice}"))
                # the trace names the step and Snap7's text alone
                self.assertIn(f"SPS {step} --> {library_text}", self.trace())


class PutGetOff(RefusalTestCase):
    """An S7-1500 as delivered: PUT/GET access not permitted."""

    plc_address = PUT_GET_OFF
    plc_options = ("--model", "S7-1500", "--put-get", "off")

    CASES = [
        ("Inputs,Strt=0,No=2", put_get("Inputs-Read")),
        ("Markers,Strt=4,No=4", put_get("Markers-Read")),
        ("DBase=1,Strt=0,No=16", put_get("DBase-Read")),
        ("DataBase,DbNo=1", no_block_information(1)),
    ]

    def test_every_read_is_refused_with_what_to_permit(self):
        self.assertRefusals(S7_1500_PROFILE, {})

    # Ludmark.Ini's line, the standard output of Inputs,Strt=0,No=2
    FLAVOURS = [
        ("Output-Form: Statistic", harness.crlf(
            f"# Error: Inputs-Read: {FUNCTION_NOT_AVAILABLE}: {PUT_GET_ADVICE}", "")),
        ("Output-Form: Context", harness.crlf(
            f"# Error: Inputs-Read: {FUNCTION_NOT_AVAILABLE}: {PUT_GET_ADVICE}", "")),
    ]

    def test_the_line_flavours_report_the_same_text(self):
        for setting, stdout in self.FLAVOURS:
            with self.subTest(setting):
                self.home.write("Ludmark.Ini", setting)
                self.write_profile("Plant.Prf", settings=S7_1500_PROFILE)
                self.assertSensorRun(self.run_sensor("Plant.Prf", "Inputs,Strt=0,No=2"), stdout)

    def test_the_xml_text_is_well_formed(self):
        self.write_profile(settings=S7_1500_PROFILE)
        run = self.run_sensor("Profiler.Prf", "DataBase,DbNo=1")
        self.assertDocumentText(run.stdout, ": ".join(no_block_information(1)))


class S7_1500Cpu(RefusalTestCase):
    """PUT/GET permitted; DB10 has optimized access, DB1 and DB30 have not."""

    plc_address = S7_1500
    plc_options = ("--model", "S7-1500", "--optimized", "DB10")

    CASES = [
        ("DBase=10,Strt=0,No=4", ("DBase-Read", REFUSED, REFUSED_READ_ADVICE)),
        ("DBase=1,Strt=0,No=4", None),
        ("Inputs,Strt=0,No=8", None),
        ("DataBase,DbNo=1", no_block_information(1)),
        ("DataBase,DbNo=10", no_block_information(10)),
        ("DBase=1,Strt=12,No=8", ("DBase-Read", *OUT_OF_RANGE)),
        ("DBase=5,Strt=0,No=4", ("DBase-Read", *NOT_AVAILABLE)),
    ]

    def test_each_refusal_says_what_to_change(self):
        self.assertRefusals(S7_1500_PROFILE, {
            "DBase=1,Strt=0,No=4": range_document(
                0, 4, "(SPS) Boiler room: DBase-Reading: DBase=1,Strt=0,No=4"),
            "Inputs,Strt=0,No=8": range_document(
                0, 8, "(SPS) Boiler room: Inputs-Reading: Inputs,Strt=0,No=8"),
        })

    def test_an_s7_300_profile_is_refused_with_where_the_cpu_sits(self):
        self.write_profile()
        run = self.run_sensor("Profiler.Prf", "Inputs,Strt=0,No=8")
        self.assertSensorRun(run, error_document("Unit Connection: " + wrong_place(S7_1500)))
        self.assertEqual(self.trace()[-2:], [
            "SPS Unit Connection --> SPS ISO : Bad PDU format" + tried(S7_1500),
            "SPS Ending Connection..."])


class S7_300Cpu(RefusalTestCase):
    """An S7-300 in rack 0, slot 2, with block information."""

    plc_address = S7_300
    plc_options = ("--model", "S7-300")

    CASES = [
        ("DataBase,DbNo=10", None),
        ("DataBase,DbNo=7", ("DB-Get", *NOT_AVAILABLE)),
        ("Outputs,Strt=1020,No=8", ("Outputs-Read", *OUT_OF_RANGE)),
    ]

    def test_whole_blocks_are_read(self):
        self.assertRefusals({}, {"DataBase,DbNo=10": block_document(
            10, 100, "(SPS) Boiler room: DB-Reading: DataBase,DbNo=10 / Setpoints")})


class FullS7_300(harness.SensorTestCase):
    """An S7-300 with one connection resource, which an engineering laptop holds."""

    plc_address = FULL_S7_300
    plc_options = ("--model", "S7-300", "--connections", "1")

    def test_no_free_connection_is_reported_with_what_to_change(self):
        laptop = socket.create_connection((FULL_S7_300, 102), timeout=5)
        self.addCleanup(laptop.close)
        # Another connection type is advised only to a profile that does not take one already.
        for connection_type, advice in (("PG", NO_FREE_CONNECTION_ADVICE),
                                        ("OP", TAKE_TURNS_ADVICE),
                                        ("S7 Basic", TAKE_TURNS_ADVICE)):
            with self.subTest(connection_type=connection_type):
                self.write_profile(settings={"SPS-ConTyp.": connection_type})
                run = self.run_sensor("Profiler.Prf", "Inputs,Strt=0,No=8")
                self.assertSensorRun(run, error_document(
                    f"Unit Connection: {RESET}{tried(FULL_S7_300)}: {advice}"))
                self.assertEqual(self.trace()[-3:], [
                    "SPS Connection failed - Retry",
                    f"SPS Unit Connection --> {RESET}{tried(FULL_S7_300)}",
                    "SPS Ending Connection..."])
        laptop.close()
        # once the laptop has gone, the same profile reads
        self.write_profile(name="Plant.Prf")
        self.assertSensorRun(self.run_sensor("Plant.Prf", "Inputs,Strt=0,No=8"), range_document(
            0, 8, "(SPS) Boiler room: Inputs-Reading: Inputs,Strt=0,No=8"))


class Logo(RefusalTestCase):
    """A LOGO! with its server connection of TSAPs 10.00 and 20.00, without block information."""

    plc_address = LOGO
    plc_options = ("--model", "LOGO!")

    CASES = [
        ("DBase=1,Strt=0,No=16", None),
        ("DataBase,DbNo=1", no_block_information(1)),
    ]

    LOGO_PROFILE = {"SPS-Type...": "LOGO!", "SPS-Local..": "10.00", "SPS-Remote.": "20.00",
                    "SPS-ConTyp.": None}

    def test_the_variable_memory_is_read_as_a_range(self):
        self.assertRefusals(self.LOGO_PROFILE, {"DBase=1,Strt=0,No=16": range_document(
            0, 16, "(SPS) Boiler room: DBase-Reading: DBase=1,Strt=0,No=16")})

    def test_other_tsaps_are_refused_at_once(self):
        self.write_profile(settings={**self.LOGO_PROFILE, "SPS-Remote.": "21.00"})
        run = self.run_sensor("Profiler.Prf", "DBase=1,Strt=0,No=16")
        self.assertSensorRun(run, error_document("Unit Connection: " + wrong_place(LOGO)))


if __name__ == "__main__":
    harness.main()
