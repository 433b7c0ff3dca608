"""Ludmark.exe under wine against the simulated PLC's refusals: an S7-1500 without PUT/GET access,
and one with it whose data block has optimized access and which gives no block information. Each
error is Snap7's text, as the Windows build of Snap7 reports it, followed by what to change."""

import wine_harness  # first: it puts the Linux end-to-end harness on the path
import harness
from result_documents import PUT_GET_ADVICE, REFUSED_READ_ADVICE, no_block_information_advice
from wine_harness import error_document, range_document

PUT_GET_OFF, S7_1500 = harness.loopback_addresses(__file__)

S7_1500_PROFILE = {"SPS-Type...": "S7-1500", "SPS-Slot...": "1", "SPS-ConTyp.": "OP"}


def xml_error(text):
    """The error document of `text`, whose "&" the Xml flavour writes as "&amp;"."""
    return error_document(text.replace("&", "&amp;"))


class RefusalTestCase(wine_harness.WineTestCase):
    # area request, standard output, the trace's last line before the closing one
    CASES = []

    def test_each_refusal_says_what_to_change(self):
        for request, stdout, traced in self.CASES:
            with self.subTest(request=request):
                self.write_profile(settings=S7_1500_PROFILE)
                self.assertSensorRun(self.run_sensor("Profiler.Prf", request), stdout)
                self.assertEqual(self.trace()[-2:], [traced, "SPS Ending Connection..."])


class PutGetOff(RefusalTestCase):
    plc_address = PUT_GET_OFF
    plc_options = ("--model", "S7-1500", "--put-get", "off")

    CASES = [
        ("Inputs,Strt=0,No=8",
         xml_error("Inputs-Read: SPS CPU : Function not available: " + PUT_GET_ADVICE),
         "SPS Inputs-Read --> SPS CPU : Function not available"),
        ("DBase=1,Strt=0,No=16",
         xml_error("DBase-Read: SPS CPU : Function not available: " + PUT_GET_ADVICE),
         "SPS DBase-Read --> SPS CPU : Function not available"),
        ("DataBase,DbNo=1",
         xml_error("DB-Get: SPS CPU : Function not available: " + no_block_information_advice(1)),
         "SPS DB-Get --> SPS CPU : Function not available"),
    ]


class S7_1500Cpu(RefusalTestCase):
    plc_address = S7_1500
    plc_options = ("--model", "S7-1500", "--optimized", "DB10")

    CASES = [
        ("DataBase,DbNo=1",
         xml_error("DB-Get: SPS CPU : Function not available: " + no_block_information_advice(1)),
         "SPS DB-Get --> SPS CPU : Function not available"),
        ("DBase=10,Strt=0,No=16",
         xml_error("DBase-Read: SPS CLI : function refused by CPU (Unknown error): " +
                   REFUSED_READ_ADVICE),
         "SPS DBase-Read --> SPS CLI : function refused by CPU (Unknown error)"),
        ("DBase=1,Strt=0,No=16",
         range_document(0, 16, "(SPS) Boiler room: DBase-Reading: DBase=1,Strt=0,No=16"),
         "DMP 53 37 2D 33 30 30 20 43 50 55 3A 00 FF 24 5F 2E   S7-300 CPU...$_."),
    ]


if __name__ == "__main__":
    wine_harness.main()
