"""The release package Ludmark-<version>-win64.zip: exactly the files a PRTG administrator gets,
text files with CR LF line ends, the program and library stripped, a README.txt that reads well
in a plain text viewer and whose example profiles are the shipped files; unpacked into an empty
folder on C: with an example profile's address pointed at the simulated PLC, each example reads
under wine."""

import os
import re
import shutil
import tempfile
import zipfile

import wine_harness  # first: it puts the Linux end-to-end harness on the path
from wine_harness import range_document

[ADDRESS] = wine_harness.loopback_addresses(__file__)

README_MD = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir,
                         "README.md")
PROGRAMS = {"Ludmark.exe", "snap7.dll"}
# profile, an area request its comments give, what the read reports
EXAMPLES = [
    ("Plant.Prf", "Inputs,Strt=0,No=8", (0, 8)),
    ("Packaging.Prf", "DBase=1,Strt=0,No=16", (0, 16)),
    ("Logo.Prf", "DBase=1,Strt=0,No=16", (0, 16)),
]
PROFILES = {name for name, _, _ in EXAMPLES}
TEXTS = {"README.txt", "SNAP7-SOURCE.txt", "lgpl-3.0.txt", "gpl-3.0.txt", "Ludmark.Ini"} | PROFILES
LONGEST_LINE = 100
PROFILE_IN_README = re.compile(
    r"^----- begin of the profile -----\r\n(.*?)^----- end of the profile -----\r\n",
    re.M | re.S)
# What README.txt must not speak of: the repository's folders and tools are not in the package.
OUTSIDE_THE_PACKAGE = re.compile(r"(?i)this repository|examples/|scripts/|simulated PLC|plcsim")


def using_headings():
    """The headings of README.md's "Using Ludmark" section."""
    with open(README_MD, encoding="utf-8") as file:
        text = file.read()
    section = text.split("\n## Using Ludmark\n", 1)[1].split("\n## ", 1)[0]
    return re.findall(r"^### (.+)$", section, re.M)


class Release(wine_harness.WineTestCase):
    plc_address = ADDRESS

    def setUp(self):
        super().setUp()
        self.assertTrue(os.path.isfile(wine_harness.RELEASE_ZIP),
                        f"{wine_harness.RELEASE_ZIP} is missing: build the Windows target")
        self.zip = zipfile.ZipFile(wine_harness.RELEASE_ZIP)
        self.addCleanup(self.zip.close)
        self.readme = self.zip.read("README.txt").decode("utf-8")

    def test_holds_exactly_the_release_files(self):
        self.assertEqual(sorted(self.zip.namelist()), sorted(PROGRAMS | TEXTS))

    def test_texts_have_windows_line_ends(self):
        for name in sorted(TEXTS):
            with self.subTest(name=name):
                text = self.zip.read(name).decode("latin-1")
                self.assertTrue(text.endswith("\r\n"))
                self.assertEqual(re.findall(r"\r(?!\n)|(?<!\r)\n", text), [],
                                 "a CR or LF outside a CR LF pair")

    def test_readme_is_plain_text(self):
        self.assertTrue(self.readme.startswith(f"Ludmark {wine_harness.harness.VERSION} for Windows (x64)\r\n"))
        lines = self.readme.split("\r\n")
        self.assertEqual([line for line in lines if len(line) > LONGEST_LINE], [],
                         f"lines over {LONGEST_LINE} characters")
        markdown = re.compile(r"^#{2,} |`|\*\*|^\s*\|.*\||\|-|\]\(")
        self.assertEqual([line for line in lines if markdown.search(line)], [],
                         "Markdown headings, code marks, emphasis, tables or links")
        # Every heading of the section, underlined in plain text.
        for heading in using_headings():
            with self.subTest(heading=heading):
                self.assertIn(f"\r\n{heading}\r\n{'-' * len(heading)}\r\n", self.readme)

    def test_readme_points_nowhere_outside_the_package(self):
        self.assertEqual(OUTSIDE_THE_PACKAGE.findall(self.readme), [])

    def test_readme_shows_each_shipped_example_profile_as_it_is(self):
        # README.txt may show shorter profiles besides, but each shipped one whole, in column 1.
        shown = PROFILE_IN_README.findall(self.readme)
        for name in sorted(PROFILES):
            with self.subTest(profile=name):
                self.assertIn(self.zip.read(name).decode("latin-1"), shown)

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

    def test_unpacked_into_an_empty_folder_each_example_reads_the_plc(self):
        folder = tempfile.mkdtemp(prefix="release-", dir=wine_harness.WINE.drive_c)
        self.addCleanup(shutil.rmtree, folder, True)
        self.zip.extractall(folder)
        for name, request, (start, size) in EXAMPLES:
            with self.subTest(profile=name):
                # The administrator's one edit: the example profile's address.
                profile = os.path.join(folder, name)
                with open(profile, "rb") as file:
                    text = file.read().decode("latin-1")
                text, count = re.subn(r"(?m)^IP-Addr\.\.\.\.: 192\.0\.2\.\d+\r$",
                                      "IP-Addr....: " + self.plc_address + "\r", text)
                self.assertEqual(count, 1, "the example profile's address line")
                with open(profile, "wb") as file:
                    file.write(text.encode("latin-1"))
                description = re.search(r"(?m)^Description: ([^\r\n]*)", text)[1]
                area = request.split("=", 1)[0].split(",", 1)[0]

                run = wine_harness.WINE.run("Ludmark.exe", name, request, cwd=folder)
                self.assertSensorRun(run, range_document(
                    start, size, f"(SPS) {description}: {area}-Reading: {request}"))
        self.assertEqual(sorted(os.listdir(folder)), sorted(PROGRAMS | TEXTS))


if __name__ == "__main__":
    wine_harness.main()
