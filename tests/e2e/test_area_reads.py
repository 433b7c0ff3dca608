"""Range reads of inputs, outputs, flags and a data block from the simulated PLC, in the Xml
flavour with the trace on; reads the PLC refuses."""

import harness
from result_documents import (NO_SUCH_BLOCK_ADVICE, OUT_OF_RANGE_ADVICE, error_document,
                              range_document)
from harness import dump_lines

[ADDRESS] = harness.loopback_addresses(__file__)



class AreaReads(harness.SensorTestCase):
    plc_address = ADDRESS

    # area request, start and size in the channels, closing message, the trace lines of the read
    CASES = [
        ("Inputs,Strt=0,No=8", 0, 8,
         "(SPS) Boiler room: Inputs-Reading: Inputs,Strt=0,No=8",
         ["SPS Get Inputs: Start=0, Items=8, Size=8",
          "SPS Inputs-Read: OK",
          "SPS Data-Bytes read: 8 Bytes",
          "DMP 00 01 02 03 04 05 06 07  .. .. .. .. .. .."]),
        ("Outputs,Strt=2,No=4", 2, 4,
         "(SPS) Boiler room: Outputs-Reading: Outputs,Strt=2,No=4",
         ["SPS Get Outputs: Start=2, Items=4, Size=4",
          "SPS Outputs-Read: OK",
          "SPS Data-Bytes read: 4 Bytes",
          "DMP FD FC FB FA  .. .. .. .. .. .. .. .. .. .."]),
        ("Markers,Strt=0,No=32", 0, 32,
         "(SPS) Boiler room: Markers-Reading: Markers,Strt=0,No=32",
         ["SPS Get Markers: Start=0, Items=32, Size=32",
          "SPS Markers-Read: OK",
          "SPS Data-Bytes read: 32 Bytes",
          "DMP 46 6C 61 67 73 20 6F 66 20 6C 75 64 6D 61 72 6B   Flags of ludmark",
          "DMP 2D 70 6C 63 73 69 6D 3A 20 24 2D 5F 2E 3A 21 5D   -plcsim. $-_...."]),
        ("DBase=10,Strt=0,No=16", 0, 16,
         "(SPS) Boiler room: DBase-Reading: DBase=10,Strt=0,No=16",
         ["SPS Get DBase: Start=0, Items=16, Size=16",
          "SPS DBase-Read: OK",
          "SPS Data-Bytes read: 16 Bytes",
          "DMP 30 31 32 33 34 35 36 37 38 39 3A 3B 3C 3D 3E 3F   0123456789......"]),
        ("DBase=1,Strt=12,No=4", 12, 4,
         "(SPS) Boiler room: DBase-Reading: DBase=1,Strt=12,No=4",
         ["SPS Get DBase: Start=12, Items=4, Size=4",
          "SPS DBase-Read: OK",
          "SPS Data-Bytes read: 4 Bytes",
          "DMP FF 24 5F 2E  .. .. .. .. .. .. .. .. .. .."]),
    ]

    def test_range_reads(self):
        for request, start, size, message, reading in self.CASES:
            with self.subTest(request=request):
                self.write_profile()
                run = self.run_sensor("Profiler.Prf", request)
                self.assertSensorRun(run, range_document(start, size, message))
                self.assertEqual(self.trace(), self.s7_trace("Plant " + request, reading))

    def test_count_beyond_255_is_cut_to_255(self):
        self.write_profile()
        run = self.run_sensor("Profiler.Prf", "Inputs,Strt=10,No=300")
        self.assertSensorRun(run, range_document(
            10, 255, "(SPS) Boiler room: Inputs-Reading: Inputs,Strt=10,No=300"))
        dump = dump_lines(bytes((10 + i) % 256 for i in range(255)))
        self.assertEqual(dump[0], "DMP 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15 16 17 18 19   "
                                  "................")
        self.assertEqual(dump[-1], "DMP FA FB FC FD FE FF 00 01 02 03 04 05 06 07 08 ")
        self.assertEqual(self.trace(), self.s7_trace("Plant Inputs,Strt=10,No=300", [
            "SPS Get Inputs: Start=10, Items=255, Size=255",
            "SPS Inputs-Read: OK",
            "SPS Data-Bytes read: 255 Bytes",
            *dump]))

    def test_blanks_after_rack_slot_and_start_are_left_out(self):
        # An editor's trailing blank after rack and slot, and the trace word after the start.
        self.write_profile("Plant.Prf", settings={"SPS-Rack...": "0 ", "SPS-Slot...": "2\t "})
        run = self.run_sensor("Plant.Prf", "Outputs,Strt=2", "Profiler.Prf")
        self.assertSensorRun(run, range_document(
            2, 4, "(SPS) Boiler room: Outputs-Reading: Outputs,Strt=2"))
        self.assertEqual(self.trace(), self.s7_trace("Plant.Prf Outputs,Strt=2 Profiler.Prf", [
            "SPS Get Outputs: Start=2, Items=4, Size=4",
            "SPS Outputs-Read: OK",
            "SPS Data-Bytes read: 4 Bytes",
            "DMP FD FC FB FA  .. .. .. .. .. .. .. .. .. .."]))

    def test_untraced_profile_writes_no_trace(self):
        self.write_profile("Plant.Prf")
        run = self.run_sensor("Plant.Prf", "Inputs,Strt=0,No=8")
        self.assertSensorRun(run, range_document(
            0, 8, "(SPS) Boiler room: Inputs-Reading: Inputs,Strt=0,No=8"))
        self.assertFalse(self.home.exists("Profiler.Trc"))

    def test_traced_run_replaces_an_old_trace(self):
        self.write_profile()
        self.home.write("Profiler.Trc", "12:00:00 SNS left over from an earlier run")
        self.run_sensor("Profiler.Prf", "Outputs,Strt=0,No=1")
        self.assertEqual(self.trace(), self.s7_trace("Plant Outputs,Strt=0,No=1", [
            "SPS Get Outputs: Start=0, Items=1, Size=1",
            "SPS Outputs-Read: OK",
            "SPS Data-Bytes read: 1 Bytes",
            "DMP FF  .. .. .. .. .. .. .. .. .. .. .. .. .."]))

    # area request, its "SPS Get" trace line, the check name, the PLC library's error text, what
    # the report adds to it
    REFUSED = [
        ("Inputs,Strt=1020,No=8", "SPS Get Inputs: Start=1020, Items=8, Size=8",
         "Inputs-Read", "SPS CPU : Address out of range", OUT_OF_RANGE_ADVICE),
        ("Markers,Strt=1024,No=1", "SPS Get Markers: Start=1024, Items=1, Size=1",
         "Markers-Read", "SPS CPU : Address out of range", OUT_OF_RANGE_ADVICE),
        ("DBase=10,Strt=90,No=16", "SPS Get DBase: Start=90, Items=16, Size=16",
         "DBase-Read", "SPS CPU : Address out of range", OUT_OF_RANGE_ADVICE),
        ("DBase=5,Strt=0,No=4", "SPS Get DBase: Start=0, Items=4, Size=4",
         "DBase-Read", "SPS CPU : Item not available", NO_SUCH_BLOCK_ADVICE),
        # The client library itself refuses a count of 0 and negative values.
        ("Inputs,Strt=0,No=0", "SPS Get Inputs: Start=0, Items=0, Size=0",
         "Inputs-Read", "SPS CLI : invalid param(s) supplied", None),
        ("Outputs,Strt=-1,No=4", "SPS Get Outputs: Start=-1, Items=4, Size=4",
         "Outputs-Read", "SPS CLI : invalid param(s) supplied", None),
        ("DBase=70000,Strt=0,No=4", "SPS Get DBase: Start=0, Items=4, Size=4",
         "DBase-Read", "SPS CLI : invalid param(s) supplied", None),
    ]

    def test_refused_reads_report_the_library_error_and_no_channels(self):
        for request, get_line, name, error, advice in self.REFUSED:
            with self.subTest(request=request):
                self.write_profile()
                run = self.run_sensor("Profiler.Prf", request)
                reported = f"{name}: {error}: {advice}" if advice else f"{name}: {error}"
                self.assertSensorRun(run, error_document(reported))
                self.assertEqual(self.trace(), self.s7_trace(
                    "Plant " + request, [get_line, f"SPS {name} --> {error}"]))

    def test_a_range_no_plc_takes_is_the_requests_fault_for_the_plug_in_hosts(self):
        # The same error entry in Xml as above; a plug-in host is told it is no PLC fault.
        for request in ("Inputs,Strt=-1,No=4", "Inputs,Strt=0,No=0", "DBase=70000,Strt=0,No=4"):
            with self.subTest(request=request):
                self.write_profile()
                self.home.write("Ludmark.Ini", "Output-Form: Nagios")
                run = self.run_sensor("Profiler.Prf", request)
                name = request.split(",")[0].split("=")[0]
                self.assertEqual((run.stdout, run.status), (
                    f"LUDMARK UNKNOWN - {name}-Read: SPS CLI : invalid param(s) supplied\n", 3))

    def test_parameters_naming_the_profile_alone_say_the_request_is_missing(self):
        self.write_profile()
        run = self.run_sensor("Profiler.Prf")
        text = ("SPS Area request missing: the parameters name the profile alone; write the request "
                "after its name, e.g. Profiler.Prf Inputs,Strt=0,No=8")
        self.assertSensorRun(run, error_document(text))
        self.assertEqual(self.trace(), self.s7_trace("Plant", ["SPS Read --> " + text]))

    def test_data_block_range_without_dbase_reads_nothing(self):
        # DB10,... would read data block 1 and show its bytes as DB10's.
        self.write_profile()
        run = self.run_sensor("Profiler.Prf", "DB10,Strt=0,No=4")
        text = "DB10,Strt=0,No=4 names no data block: write DBase=10,Strt=0,No=4"
        self.assertSensorRun(run, error_document(text))
        self.assertEqual(self.trace(), self.s7_trace("Plant DB10,Strt=0,No=4", [
            "SPS Get DB10: Start=0, Items=4, Size=4", "SPS DB10-Read --> " + text]))


if __name__ == "__main__":
    harness.main()
