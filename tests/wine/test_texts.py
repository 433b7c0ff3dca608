"""Ludmark.exe under wine with texts beyond ASCII: a Windows-1252 description beside a UTF-8 data
block description, compared byte for byte and read by strict XML parsers; a profile, Ludmark.Ini
and C:\\Prtg_Path.Txt saved with a byte order mark."""

import os
import shutil
import tempfile

import wine_harness  # first: it puts the Linux end-to-end harness on the path
from harness import crlf
from result_documents import (
    ENCODED_DB_LINE, ENCODED_DESCRIPTION, ENCODED_MESSAGE, ENCODED_MESSAGE_WRITTEN, UTF8_MARK,
    UTF16_FORMS, byte_order_mark_runs, utf16_error)
from wine_harness import block_document, early_error_document

[ADDRESS] = wine_harness.loopback_addresses(__file__)

PATH_FILE = "C:\\Prtg_Path.Txt"
BASE = "C:\\Marked"
# The second of the six places below the base path.
HOME = BASE + "\\Custom Sensors\\ExeXml"


class Texts(wine_harness.WineTestCase):
    plc_address = ADDRESS

    def test_windows_1252_description_and_utf8_db_description(self):
        self.write_profile(settings={"Description": ENCODED_DESCRIPTION},
                           db_lines=[ENCODED_DB_LINE])
        run = self.run_sensor("Profiler.Prf", "DataBase,DbNo=10")
        self.assertSensorRun(run, block_document(10, 100, ENCODED_MESSAGE_WRITTEN))
        self.assertDocumentText(run.stdout, ENCODED_MESSAGE)

    def test_profile_and_ludmark_ini_with_byte_order_marks(self):
        for description, files, stdout in byte_order_mark_runs(self.profile_lines()[1:]):
            with self.subTest(description):
                self.setUp()  # a fresh home for each run
                for name, (mark, encoding, lines) in files.items():
                    self.home.write(name, *lines, encoding=encoding, mark=mark)
                self.assertSensorRun(self.run_sensor("Profiler.Prf", "Inputs,Strt=0,No=8"),
                                     stdout)

    def test_path_file_with_byte_order_marks(self):
        # Started elsewhere, Ludmark.exe finds its home below the path file's base path; the
        # profile is missing there, so Error 1006 shows the home it found.
        elsewhere = tempfile.mkdtemp(prefix="elsewhere-", dir=wine_harness.WINE.drive_c)
        self.addCleanup(shutil.rmtree, elsewhere, True)
        home = wine_harness.WINE.unix_path(HOME)
        wine_harness.install_program(home)
        self.addCleanup(shutil.rmtree, wine_harness.WINE.unix_path(BASE), True)
        path_file = wine_harness.WINE.unix_path(PATH_FILE)
        self.addCleanup(lambda: os.path.exists(path_file) and os.remove(path_file))

        cases = [(UTF8_MARK, "latin-1", early_error_document(
            f"Error 1006: Profile {HOME}\\Missing.Prf missing..."))]
        cases += [(mark, encoding, early_error_document(utf16_error(PATH_FILE)))
                  for mark, encoding in UTF16_FORMS]
        for mark, encoding, stdout in cases:
            with self.subTest(encoding=encoding, mark=mark):
                with open(path_file, "wb") as file:
                    file.write(mark + crlf(BASE).encode(encoding))
                run = wine_harness.WINE.run(HOME + "\\Ludmark.exe", "Missing.Prf",
                                            "Inputs,Strt=0,No=8", cwd=elsewhere)
                self.assertSensorRun(run, stdout)


if __name__ == "__main__":
    wine_harness.main()
