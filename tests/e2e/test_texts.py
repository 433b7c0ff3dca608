"""Texts beyond ASCII: a profile's Windows-1252 and UTF-8 texts in the Xml document and in the
line flavours, an area request in UTF-8, a message longer than PRTG keeps, and profiles and
Ludmark.Ini saved with a byte order mark."""

import harness
from result_documents import (
    ENCODED_DB_LINE, ENCODED_DESCRIPTION, ENCODED_MESSAGE, ENCODED_MESSAGE_WRITTEN,
    block_document, byte_order_mark_runs, early_error_document, error_document)
from harness import crlf

[ADDRESS] = harness.loopback_addresses(__file__)

# What a request names when its area is none of the four memories, after the area argument.
NO_MEMORY = ("selects no memory: use Inputs, Outputs, Markers (flags), DBase=n or DataBase, "
             "followed by a comma, e.g. Inputs,Strt=0,No=8")


class Texts(harness.SensorTestCase):
    plc_address = ADDRESS

    def write_encoded_profile(self):
        self.write_profile(settings={"Description": ENCODED_DESCRIPTION},
                           db_lines=[ENCODED_DB_LINE])

    def test_windows_1252_description_and_utf8_db_description(self):
        self.write_encoded_profile()
        run = self.run_sensor("Profiler.Prf", "DataBase,DbNo=10")
        self.assertSensorRun(run, block_document(10, 100, ENCODED_MESSAGE_WRITTEN))
        self.assertDocumentText(run.stdout, ENCODED_MESSAGE)

    def test_line_flavours_write_the_bytes_as_they_come(self):
        self.write_encoded_profile()
        self.home.write("Ludmark.Ini", "Output-Form: Context")
        run = self.run_sensor("Profiler.Prf", "DataBase,DbNo=10")
        db_description = ENCODED_DB_LINE[len("* DB10: "):]
        self.assertSensorRun(run, crlf(
            "ConText.DBase-Record 10, <DBase-Record (#)>",
            "ConText.DataBase-Size 100, <DataBase-Size (Bytes)>",
            f"# (SPS) {ENCODED_DESCRIPTION}: DB-Reading: DataBase,DbNo=10 / {db_description}",
            ""))

    def test_utf8_area_request_in_an_error_entry(self):
        self.write_profile()
        request = "Z\u00e4hler,No=4"
        run = self.run_sensor("Profiler.Prf", request.encode("utf-8"))
        self.assertSensorRun(run, error_document(
            f'Z&#228;hler-Read: SPS Area request "Z&#228;hler,No=4" {NO_MEMORY}'))
        self.assertDocumentText(
            run.stdout, f'Z\u00e4hler-Read: SPS Area request "{request}" {NO_MEMORY}')

    def test_message_longer_than_prtg_keeps_is_cut(self):
        # A 5000-character profile name in Error 1006: 1997 characters of the text and "...".
        name = "P" * 5000
        run = self.run_sensor(name, "Inputs,Strt=0,No=8")
        text = f"Error 1006: Profile {self.home.path}/{name} missing..."
        self.assertSensorRun(run, early_error_document(text[:1997] + "..."))

    def test_files_with_byte_order_marks(self):
        for description, files, stdout in byte_order_mark_runs(self.profile_lines()[1:]):
            with self.subTest(description):
                self.setUp()  # a fresh home for each run
                for name, (mark, encoding, lines) in files.items():
                    self.home.write(name, *lines, encoding=encoding, mark=mark)
                run = self.run_sensor("Profiler.Prf", "Inputs,Strt=0,No=8")
                self.assertSensorRun(run, stdout)
                if "Error 1009" in stdout:
                    traced = self.home.exists("Profiler.Trc") and self.home.read_trace()
                    self.assertFalse(traced, "an early error leaves no trace line")


if __name__ == "__main__":
    harness.main()
