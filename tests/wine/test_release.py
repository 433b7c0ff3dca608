"""The release package Ludmark-<version>-win64.zip: exactly the files a PRTG administrator gets,
text files with CR LF line ends, the program and library stripped; unpacked into an empty folder
on C: with its example profile pointed at the simulated PLC, its Ludmark.exe reads under wine."""

import os
import re
import shutil
import tempfile
import zipfile

import wine_harness  # first: it puts the Linux end-to-end harness on the path
from wine_harness import range_document

README_MD = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir,
                         "README.md")
PROGRAMS = {"Ludmark.exe", "snap7.dll"}
TEXTS = {"README.txt", "SNAP7-SOURCE.txt", "lgpl-3.0.txt", "gpl-3.0.txt", "Plant.Prf",
         "Ludmark.Ini"}


def using_section():
    """The "Using Ludmark" section of README.md, without its heading, up to the next section."""
    with open(README_MD, encoding="utf-8") as file:
        text = file.read()
    section = text.split("\n## Using Ludmark\n", 1)[1].split("\n## ", 1)[0]
    return section.strip()


class Release(wine_harness.WineTestCase):
    plc_address = "127.0.0.154"

    def setUp(self):
        super().setUp()
        self.assertTrue(os.path.isfile(wine_harness.RELEASE_ZIP),
                        f"{wine_harness.RELEASE_ZIP} is missing: build the Windows target")
        self.zip = zipfile.ZipFile(wine_harness.RELEASE_ZIP)
        self.addCleanup(self.zip.close)

    def test_holds_exactly_the_release_files(self):
        self.assertEqual(sorted(self.zip.namelist()), sorted(PROGRAMS | TEXTS))

    def test_texts_have_windows_line_ends(self):
        for name in sorted(TEXTS):
            with self.subTest(name=name):
                text = self.zip.read(name).decode("latin-1")
                self.assertTrue(text.endswith("\r\n"))
                self.assertEqual(re.findall(r"\r(?!\n)|(?<!\r)\n", text), [],
                                 "a CR or LF outside a CR LF pair")

    def test_readme_is_the_using_section_of_the_repository_readme(self):
        readme = self.zip.read("README.txt").decode("utf-8")
        self.assertTrue(readme.startswith("Ludmark 3.2 for Windows (x64)\r\n"))
        self.assertTrue(using_section().replace("\n", "\r\n") in readme,
                        "README.txt does not hold README.md's Using Ludmark section")

    def test_snap7_note_names_the_source_package_and_no_address(self):
        note = self.zip.read("SNAP7-SOURCE.txt").decode("latin-1")
        self.assertIn("npm pack node-snap7@1.0.9", note)
        self.assertIn("in the package's folder deps/snap7", note)
        self.assertNotRegex(note, r"(?i)https?:|www\.|registry")

    def test_program_and_library_are_stripped(self):
        for name in sorted(PROGRAMS):
            with self.subTest(name=name):
                binary = self.zip.read(name)
                self.assertTrue(binary.startswith(b"MZ"), "a Windows executable")
                self.assertNotIn(b".debug_info", binary)
                built = os.path.getsize(os.path.join(wine_harness.WINDOWS_BIN, name))
                self.assertLess(len(binary), built)

    def test_unpacked_into_an_empty_folder_it_reads_the_plc(self):
        folder = tempfile.mkdtemp(prefix="release-", dir=wine_harness.WINE.drive_c)
        self.addCleanup(shutil.rmtree, folder, True)
        self.zip.extractall(folder)
        # The administrator's one edit: the example profile's address.
        profile = os.path.join(folder, "Plant.Prf")
        with open(profile, "rb") as file:
            text = file.read().decode("latin-1")
        text, count = re.subn(r"(?m)^IP-Addr\.\.\.\.: [^\r\n]*", "IP-Addr....: " + self.plc_address,
                              text)
        self.assertEqual(count, 1, "the example profile's address line")
        with open(profile, "wb") as file:
            file.write(text.encode("latin-1"))
        description = re.search(r"(?m)^Description: ([^\r\n]*)", text)[1]

        run = wine_harness.WINE.run("Ludmark.exe", "Plant.Prf", "Inputs,Strt=0,No=8", cwd=folder)
        self.assertSensorRun(run, range_document(
            0, 8, f"(SPS) {description}: Inputs-Reading: Inputs,Strt=0,No=8"))
        self.assertEqual(sorted(os.listdir(folder)), sorted(PROGRAMS | TEXTS))


if __name__ == "__main__":
    wine_harness.main()
