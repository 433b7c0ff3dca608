"""Whole-data-block uploads (DataBase,DbNo=n) from the simulated PLC: DB1 (16 bytes), DB10
(100 bytes), DB20 (65535 bytes, the largest block the simulator holds) and a block it lacks."""

import harness
from result_documents import NO_SUCH_BLOCK_ADVICE, block_document, error_document
from harness import dump_lines

[ADDRESS] = harness.loopback_addresses(__file__)



class WholeDataBlocks(harness.SensorTestCase):
    plc_address = ADDRESS

    def test_block_without_description_line(self):
        # The profile describes DB10 and DB20 only: the message ends in " /".
        self.write_profile()
        run = self.run_sensor("Profiler.Prf", "DataBase,DbNo=1")
        self.assertSensorRun(run, block_document(
            1, 16, "(SPS) Boiler room: DB-Reading: DataBase,DbNo=1 /"))
        self.assertEqual(self.trace(), self.s7_trace("Plant DataBase,DbNo=1", [
            "SPS DB-Get: OK",
            "DBS DataBase-Size is 16 Bytes",
            "DMP 53 37 2D 33 30 30 20 43 50 55 3A 00 FF 24 5F 2E   S7-300 CPU...$_."]))

    def test_block_of_100_bytes(self):
        self.write_profile()
        run = self.run_sensor("Profiler.Prf", "DataBase,DbNo=10")
        self.assertSensorRun(run, block_document(
            10, 100, "(SPS) Boiler room: DB-Reading: DataBase,DbNo=10 / Setpoints"))
        self.assertEqual(self.trace(), self.s7_trace("Plant DataBase,DbNo=10", [
            "SPS DB-Get: OK",
            "DBS DataBase-Size is 100 Bytes",
            "DMP 30 31 32 33 34 35 36 37 38 39 3A 3B 3C 3D 3E 3F   0123456789......",
            "DMP 40 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F   .ABCDEFGHIJKLMNO",
            "DMP 50 51 52 53 54 55 56 57 58 59 5A 5B 5C 5D 5E 5F   PQRSTUVWXYZ...._",
            "DMP 60 61 62 63 64 65 66 67 68 69 6A 6B 6C 6D 6E 6F   .abcdefghijklmno",
            "DMP 70 71 72 73 74 75 76 77 78 79 7A 7B 7C 7D 7E 7F   pqrstuvwxyz.....",
            "DMP 80 81 82 83 84 85 86 87 88 89 8A 8B 8C 8D 8E 8F   ................",
            "DMP 90 91 92 93  .. .. .. .. .. .. .. .. .. .."]))

    def test_largest_block(self):
        self.write_profile()
        run = self.run_sensor("Profiler.Prf", "DataBase,DbNo=20")
        self.assertSensorRun(run, block_document(
            20, 65535, "(SPS) Boiler room: DB-Reading: DataBase,DbNo=20 / Archive"))
        trace = self.trace()
        # The dump stands between the size line and the closing line.
        dump = trace[12:-1]
        self.assertEqual(trace[:12] + trace[-1:], self.s7_trace("Plant DataBase,DbNo=20", [
            "SPS DB-Get: OK",
            "DBS DataBase-Size is 65535 Bytes"]))
        # 4095 full lines and a last line of 15 cells, which is not filled up.
        self.assertEqual(len(dump), 4096)
        self.assertEqual(dump[0], "DMP 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F   "
                                  "................")
        self.assertEqual(dump[15], "DMP F0 F1 F2 F3 F4 F5 F6 F7 F8 F9 FA 00 01 02 03 04   "
                                   "................")
        self.assertEqual(dump[-1], "DMP 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15 16 17 ")
        self.assertEqual(dump, dump_lines(bytes(i % 251 for i in range(65535))))

    def test_block_the_plc_lacks(self):
        self.write_profile()
        run = self.run_sensor("Profiler.Prf", "DataBase,DbNo=5")
        self.assertSensorRun(run, error_document(
            "DB-Get: SPS CPU : Item not available: " + NO_SUCH_BLOCK_ADVICE))
        self.assertEqual(self.trace(), self.s7_trace("Plant DataBase,DbNo=5", [
            "SPS DB-Get --> SPS CPU : Item not available"]))


if __name__ == "__main__":
    harness.main()
