"""Ludmark.exe under wine against the simulated PLC: range reads of every area and whole data
blocks in the Xml flavour, with the trace and its dump; reads the PLC refuses; no PLC listening;
the Statistic and Context flavours selected by Ludmark.Ini. Standard output is compared byte for
byte, so every line must end in exactly CR LF."""

import wine_harness  # first: it puts the Linux end-to-end harness on the path
import harness
from harness import crlf, dump_lines
from result_documents import (LINE_FLAVOUR_CHANNELS, LINE_FLAVOUR_READS, NO_SUCH_BLOCK_ADVICE,
                              OUT_OF_RANGE_ADVICE, masked_read_time)
from wine_harness import block_document, error_document, range_document

ADDRESS, NOBODY_LISTENS = harness.loopback_addresses(__file__)


class Reads(wine_harness.WineTestCase):
    plc_address = ADDRESS

    # area request, standard output, the trace lines of the read
    CASES = [
        ("Inputs,Strt=0,No=8",
         range_document(0, 8, "(SPS) Boiler room: Inputs-Reading: Inputs,Strt=0,No=8"),
         ["SPS Get Inputs: Start=0, Items=8, Size=8",
          "SPS Inputs-Read: OK",
          "SPS Data-Bytes read: 8 Bytes",
          "DMP 00 01 02 03 04 05 06 07  .. .. .. .. .. .."]),
        ("Outputs,Strt=2,No=4",
         range_document(2, 4, "(SPS) Boiler room: Outputs-Reading: Outputs,Strt=2,No=4"),
         ["SPS Get Outputs: Start=2, Items=4, Size=4",
          "SPS Outputs-Read: OK",
          "SPS Data-Bytes read: 4 Bytes",
          "DMP FD FC FB FA  .. .. .. .. .. .. .. .. .. .."]),
        ("Markers,Strt=0,No=32",
         range_document(0, 32, "(SPS) Boiler room: Markers-Reading: Markers,Strt=0,No=32"),
         ["SPS Get Markers: Start=0, Items=32, Size=32",
          "SPS Markers-Read: OK",
          "SPS Data-Bytes read: 32 Bytes",
          "DMP 46 6C 61 67 73 20 6F 66 20 6C 75 64 6D 61 72 6B   Flags of ludmark",
          "DMP 2D 70 6C 63 73 69 6D 3A 20 24 2D 5F 2E 3A 21 5D   -plcsim. $-_...."]),
        ("DBase=10,Strt=0,No=16",
         range_document(0, 16, "(SPS) Boiler room: DBase-Reading: DBase=10,Strt=0,No=16"),
         ["SPS Get DBase: Start=0, Items=16, Size=16",
          "SPS DBase-Read: OK",
          "SPS Data-Bytes read: 16 Bytes",
          "DMP 30 31 32 33 34 35 36 37 38 39 3A 3B 3C 3D 3E 3F   0123456789......"]),
        ("DataBase,DbNo=10",
         block_document(10, 100, "(SPS) Boiler room: DB-Reading: DataBase,DbNo=10 / Setpoints"),
         ["SPS DB-Get: OK",
          "DBS DataBase-Size is 100 Bytes",
          "DMP 30 31 32 33 34 35 36 37 38 39 3A 3B 3C 3D 3E 3F   0123456789......",
          "DMP 40 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F   .ABCDEFGHIJKLMNO",
          "DMP 50 51 52 53 54 55 56 57 58 59 5A 5B 5C 5D 5E 5F   PQRSTUVWXYZ...._",
          "DMP 60 61 62 63 64 65 66 67 68 69 6A 6B 6C 6D 6E 6F   .abcdefghijklmno",
          "DMP 70 71 72 73 74 75 76 77 78 79 7A 7B 7C 7D 7E 7F   pqrstuvwxyz.....",
          "DMP 80 81 82 83 84 85 86 87 88 89 8A 8B 8C 8D 8E 8F   ................",
          "DMP 90 91 92 93  .. .. .. .. .. .. .. .. .. .."]),
        ("DBase=10,Strt=90,No=16",
         error_document("DBase-Read: SPS CPU : Address out of range: " + OUT_OF_RANGE_ADVICE),
         ["SPS Get DBase: Start=90, Items=16, Size=16",
          "SPS DBase-Read --> SPS CPU : Address out of range"]),
        ("DataBase,DbNo=5",
         error_document("DB-Get: SPS CPU : Item not available: " + NO_SUCH_BLOCK_ADVICE),
         ["SPS DB-Get --> SPS CPU : Item not available"]),
    ]

    def test_traced_reads(self):
        for request, stdout, reading in self.CASES:
            with self.subTest(request=request):
                self.write_profile()
                self.assertSensorRun(self.run_sensor("Profiler.Prf", request), stdout)
                self.assertEqual(self.trace(), self.s7_trace("Plant " + request, reading))

    def test_largest_block_with_its_whole_dump(self):
        self.write_profile()
        run = self.run_sensor("Profiler.Prf", "DataBase,DbNo=20")
        self.assertSensorRun(run, block_document(
            20, 65535, "(SPS) Boiler room: DB-Reading: DataBase,DbNo=20 / Archive"))
        self.assertEqual(self.trace(), self.s7_trace("Plant DataBase,DbNo=20", [
            "SPS DB-Get: OK",
            "DBS DataBase-Size is 65535 Bytes",
            *dump_lines(bytes(i % 251 for i in range(65535)))]))

    def test_untraced_profile_writes_no_trace(self):
        self.write_profile("Plant.Prf")
        run = self.run_sensor("Plant.Prf", "Inputs,Strt=0,No=8")
        self.assertSensorRun(run, range_document(
            0, 8, "(SPS) Boiler room: Inputs-Reading: Inputs,Strt=0,No=8"))
        self.assertFalse(self.home.exists("Profiler.Trc"))

    def test_parameters_naming_the_profile_alone_say_the_request_is_missing(self):
        self.write_profile()
        run = self.run_sensor("Profiler.Prf")
        text = ("SPS Area request missing: the parameters name the profile alone; write the request "
                "after its name, e.g. Profiler.Prf Inputs,Strt=0,No=8")
        self.assertSensorRun(run, error_document(text))
        self.assertEqual(self.trace(), self.s7_trace("Plant", ["SPS Read --> " + text]))

    def test_no_plc_listening_is_reported_after_the_retry(self):
        self.write_profile(settings={"IP-Addr....": NOBODY_LISTENS})
        run = self.run_sensor("Profiler.Prf", "Inputs,Strt=0,No=8")
        refused = f"SPS TCP : Connection refused ({NOBODY_LISTENS} port 102)"
        self.assertSensorRun(run, error_document("Unit Connection: " + refused))
        self.assertGreaterEqual(run.seconds, 2.0, "the pause before the retry")
        self.assertEqual(self.trace(), [
            harness.IDENTITY_LINE,
            "SNS Params: Plant Inputs,Strt=0,No=8",
            f"SNS IP={NOBODY_LISTENS},SPS=S7-300",
            "SPS Starting Connection...",
            "SPS Connection-Type: PG",
            "SPS Connection failed - Retry",
            "SPS Unit Connection --> " + refused,
            "SPS Ending Connection...",
        ])

    # Ludmark.Ini's Output-Form line, area request, standard output
    FLAVOURS = LINE_FLAVOUR_READS + [
        ("Output-Form: Xml", "DataBase,DbNo=10", block_document(
            10, 100, "(SPS) Boiler room: DB-Reading: DataBase,DbNo=10 / Setpoints")),
    ]

    def test_flavours_selected_by_ludmark_ini(self):
        for setting, request, stdout in self.FLAVOURS:
            with self.subTest(setting=setting, request=request):
                self.write_profile("Plant.Prf")
                self.home.write("Ludmark.Ini", "Settings of the sensor", setting)
                self.assertSensorRun(self.run_sensor("Plant.Prf", request), stdout)

    def test_line_flavours_with_value_channels(self):
        for setting, lines, request, stdout in LINE_FLAVOUR_CHANNELS:
            with self.subTest(setting=setting, request=request):
                self.write_profile("Plant.Prf", extra_lines=lines)
                self.home.write("Ludmark.Ini", setting)
                run = self.run_sensor("Plant.Prf", request)
                run.stdout, _ = masked_read_time(run.stdout)
                self.assertSensorRun(run, stdout)

    def test_early_error_in_statistic_flavour_is_a_bare_line(self):
        self.home.write("Ludmark.Ini", "Output-Form: Statistic")
        run = self.run_sensor("Missing.Prf", "Inputs,Strt=0,No=8")
        self.assertSensorRun(run, crlf(
            f"Error 1006: Profile {self.home.windows_path}\\Missing.Prf missing..."))


if __name__ == "__main__":
    wine_harness.main()
