"""Ludmark.exe under wine against the simulated PLC's refusals: an S7-1500 without PUT/GET access,
one with it whose data block has optimized access and which gives no block information, and an
S7-300 without a free connection. Each error is Snap7's text, as the Windows build of Snap7
reports it, followed by what to change."""

import socket


import wine_harness  # first: it puts the Linux end-to-end harness on the path
import harness
from result_documents import (NO_FREE_CONNECTION_ADVICE, PUT_GET_ADVICE, REFUSED_READ_ADVICE,
                              TAKE_TURNS_ADVICE, no_block_information_advice, tried)
from wine_harness import error_document, range_document

PUT_GET_OFF, S7_1500, FULL_S7_300 = harness.loopback_addresses(__file__)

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


class FullS7_300(wine_harness.WineTestCase):
    """An S7-300 with one connection resource, which an engineering laptop holds."""

    plc_address = FULL_S7_300
    plc_options = ("--model", "S7-300", "--connections", "1")

    def test_no_free_connection_is_reported_at_once_with_what_to_change(self):
        laptop = socket.create_connection((FULL_S7_300, 102), timeout=5)
        self.addCleanup(laptop.close)
        reset = ("SPS ISO : An error occurred during recv TCP : Connection reset by peer" +
                 tried(FULL_S7_300))
        for connection_type, advice in (("PG", NO_FREE_CONNECTION_ADVICE),
                                        ("OP", TAKE_TURNS_ADVICE)):
            with self.subTest(connection_type=connection_type):
                self.write_profile(settings={"SPS-ConTyp.": connection_type})
                run = self.run_sensor("Profiler.Prf", "Inputs,Strt=0,No=8")
                self.assertSensorRun(run, error_document(f"Unit Connection: {reset}: {advice}"))
                # the retry's pause, not two receive time-outs of 3 s
                self.assertLess(run.seconds, 5.0)
                self.assertEqual(self.trace()[-3:], [
                    "SPS Connection failed - Retry", "SPS Unit Connection --> " + reset,
                    "SPS Ending Connection..."])


if __name__ == "__main__":
    wine_harness.main()
