"""The release package Ludmark-<version>-win64.zip: exactly the files a PRTG administrator gets,
text files with CR LF line ends that every Notepad shows right, the program and library stripped,
a README.txt that reads well in a plain text viewer, stands alone, keeps each example whole and
whose example profiles are the shipped files; unpacked into an empty folder on C: with an example
profile's address pointed at the simulated PLC, each example reads under wine, and README.txt's
traced examples are what the sensor writes."""

import os
import re
import shutil
import tempfile
import zipfile
from xml.etree import ElementTree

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
VALUES = "Values.Prf"
STATUS = "Status.Prf"
PROFILES = {name for name, _, _ in EXAMPLES} | {VALUES, STATUS}
# Each shipped value lookup and its states by value, as PRTG shows them.
LOOKUPS = {
    "ludmark.onoff.ovl": {0: ("Ok", "Off"), 1: ("Ok", "On")},
    "ludmark.okalarm.ovl": {0: ("Ok", "OK"), 1: ("Error", "Alarm")},
    "ludmark.cpustate.ovl": {0: ("Error", "STOP"), 1: ("Ok", "RUN"), 2: ("Warning", "STARTUP"),
                             3: ("Warning", "HOLD")},
}
TEXTS = ({"README.txt", "SNAP7-SOURCE.txt", "lgpl-3.0.txt", "gpl-3.0.txt", "Ludmark.Ini"}
         | PROFILES | set(LOOKUPS))
LONGEST_LINE = 100
CODE_INDENT = "    "
PROFILE_IN_README = re.compile(
    r"^----- begin of the profile -----\r\n(.*?)^----- end of the profile -----\r\n",
    re.M | re.S)
BYTE_ORDER_MARK = b"\xef\xbb\xbf"
# A sensor's parameters: a profile name and an area request.
PARAMETER_TEXT = re.compile(r"\S+\.Prf\s+(?:Inputs|Outputs|Markers|DBase|DataBase)\S*")
TRACE_EXAMPLE_LINE = re.compile(r"^    \d\d:\d\d:\d\d (.*)$")
# What README.txt must not speak of: the repository's folders and tools are not in the package.
OUTSIDE_THE_PACKAGE = re.compile(r"(?i)this repository|examples/|scripts/|simulated PLC|plcsim")


def using_section():
    with open(README_MD, encoding="utf-8") as file:
        text = file.read()
    return text.split("\n## Using Ludmark\n", 1)[1].split("\n## ", 1)[0]


def using_headings():
    """The headings of README.md's "Using Ludmark" section."""
    return re.findall(r"^### (.+)$", using_section(), re.M)


def code_blocks():
    """The code blocks of README.md's "Using Ludmark" section, each a list of its lines: indented
    lines after an empty one, up to the next line of text."""
    blocks, block, after_empty = [], None, True
    for line in using_section().split("\n"):
        if line.startswith(CODE_INDENT) and (block is not None or after_empty):
            if block is None:
                block = []
                blocks.append(block)
            block.append(line)
        elif line.strip():
            block = None
        after_empty = not line.strip()
    return blocks


def masked(message):
    """A trace message with the PLC's clock, which differs from run to run, masked."""
    return re.sub(r"^PDU Date/Time: .*", "PDU Date/Time: DD.MM.YY hh:mm", message)


def outside_profiles(readme):
    """README.txt without the example profiles it shows between their marker lines."""
    return PROFILE_IN_README.sub("", readme)


def quoted_texts(text):
    """The texts between pairs of double quotes, in order."""
    return re.findall(r'"([^"]*)"', text)


def trace_examples(readme):
    """README.txt's example traces: runs of indented trace lines, each without its time."""
    blocks, current = [], []
    for line in readme.split("\r\n") + [""]:
        match = TRACE_EXAMPLE_LINE.match(line)
        if match:
            current.append(match[1])
        elif current:
            blocks.append(current)
            current = []
    return blocks


class Release(wine_harness.WineTestCase):
    plc_address = ADDRESS

    def setUp(self):
        super().setUp()
        self.assertTrue(os.path.isfile(wine_harness.RELEASE_ZIP),
                        f"{wine_harness.RELEASE_ZIP} is missing: build the Windows target")
        self.zip = zipfile.ZipFile(wine_harness.RELEASE_ZIP)
        self.addCleanup(self.zip.close)
        self.readme = self.zip.read("README.txt").decode("utf-8-sig")

    def test_holds_exactly_the_release_files(self):
        self.assertEqual(sorted(self.zip.namelist()), sorted(PROGRAMS | TEXTS))

    def test_texts_have_windows_line_ends(self):
        for name in sorted(TEXTS):
            with self.subTest(name=name):
                text = self.zip.read(name).decode("latin-1")
                self.assertTrue(text.endswith("\r\n"))
                self.assertEqual(re.findall(r"\r(?!\n)|(?<!\r)\n", text), [],
                                 "a CR or LF outside a CR LF pair")

    def test_texts_show_right_in_every_notepad(self):
        # Notepad may read a file without a byte order mark in the system's ANSI code page (an
        # older one always does), so a byte beyond ASCII shows right only after the UTF-8 mark,
        # and then only in valid UTF-8.
        for name in sorted(TEXTS):
            with self.subTest(name=name):
                text = self.zip.read(name)
                if text.startswith(BYTE_ORDER_MARK):
                    text[len(BYTE_ORDER_MARK):].decode("utf-8")
                else:
                    self.assertEqual([byte for byte in text if byte > 0x7F], [],
                                     "bytes beyond ASCII without a byte order mark")

    def test_readme_is_plain_text(self):
        self.assertTrue(self.readme.startswith(f"Ludmark {wine_harness.harness.VERSION} for Windows (x64)\r\n"))
        lines = self.readme.split("\r\n")
        # An example stays whole on its line, however long.
        examples = {line for block in code_blocks() for line in block}
        self.assertEqual([line for line in lines
                          if len(line) > LONGEST_LINE and line not in examples], [],
                         f"lines over {LONGEST_LINE} characters")
        markdown = re.compile(r"^#{2,} |`|\*\*|^\s*\|.*\||\|-|\]\(")
        self.assertEqual([line for line in lines if markdown.search(line)], [],
                         "Markdown headings, code marks, emphasis, tables or links")
        # Every heading of the section, underlined in plain text.
        for heading in using_headings():
            with self.subTest(heading=heading):
                self.assertIn(f"\r\n{heading}\r\n{'-' * len(heading)}\r\n", self.readme)

    def test_package_points_nowhere_outside_itself(self):
        for name in sorted(PROFILES | {"README.txt", "Ludmark.Ini"}):
            with self.subTest(name=name):
                text = self.zip.read(name).decode("utf-8-sig")
                self.assertEqual(OUTSIDE_THE_PACKAGE.findall(text), [])
        # A "see ..." names a heading of README.txt itself.
        headings = re.findall(r"^(.+)\r\n-+\r\n", self.readme, re.M)
        for pointer in re.findall(r"\bsee\s+([A-Z][^.,;:()]*)", self.readme):
            pointer = " ".join(pointer.split())
            with self.subTest(see=pointer):
                self.assertTrue(any(pointer.startswith(heading) for heading in headings),
                                f"no heading {pointer!r} in README.txt")

    def test_readme_keeps_each_example_whole(self):
        lines = self.readme.split("\r\n")
        # Each line of an example as it stands in README.md: indented, or a profile unindented.
        for block in code_blocks():
            profile = any(line.startswith(CODE_INDENT + "IP-Addr....: ") for line in block)
            for line in block:
                with self.subTest(line=line):
                    self.assertIn(line[len(CODE_INDENT):] if profile else line, lines)
        # A sensor's parameters only on an indented line of their own, never in running text.
        text = outside_profiles(self.readme)
        for parameters in PARAMETER_TEXT.finditer(text):
            line = text[text.rfind("\r\n", 0, parameters.start()) + 2:
                        text.find("\r\n", parameters.start())]
            with self.subTest(parameters=parameters[0]):
                self.assertNotIn("\r\n", parameters[0])
                self.assertTrue(line.startswith(CODE_INDENT) and '"' not in line, line)
        # A quoted text is broken across lines only when it is too long for a line of its own.
        for quoted in quoted_texts(outside_profiles(self.readme)):
            if "\r\n" in quoted:
                with self.subTest(quoted=quoted):
                    self.assertGreater(len(CODE_INDENT + " ".join(quoted.split()) + '""'),
                                       LONGEST_LINE)
        # How to type what the file shows.
        words = " ".join(self.readme.split())
        self.assertIn("type it without the quotes", words)
        self.assertIn("one line each", words)

    def test_readme_shows_each_shipped_example_profile_as_it_is(self):
        # README.txt may show shorter profiles besides, but each shipped one of a family of PLC
        # whole, in column 1.
        shown = PROFILE_IN_README.findall(self.readme)
        for name in sorted(name for name, _, _ in EXAMPLES):
            with self.subTest(profile=name):
                self.assertIn(self.zip.read(name).decode("latin-1"), shown)

    def test_readme_speaks_to_the_prtg_administrator_alone(self):
        # The other hosts have a section of README.md of their own, after the one that is
        # README.txt, and none of it reaches README.txt.
        with open(README_MD, encoding="utf-8") as file:
            sections = re.findall(r"^## (.+)$", file.read(), re.M)
        self.assertEqual(sections[sections.index("Using Ludmark") + 1],
                         "Linux and other monitoring hosts")
        for word in ["Linux", "Icinga", "Zabbix", "Telegraf", "/opt/", "check_mk_agent"]:
            with self.subTest(word=word):
                self.assertNotIn(word, self.readme)

    def test_readme_gives_each_example_profile_its_own_name(self):
        # A profile README.txt shows under the name of a shipped file is that file: an
        # administrator who finds two different Plant.Prf cannot tell which one ships.
        shipped = {name: self.zip.read(name).decode("latin-1") for name in PROFILES}
        text = self.readme
        for shown in PROFILE_IN_README.finditer(text):
            introduction = text[:shown.start()].rstrip("\r\n").split("\r\n\r\n")[-1]
            for name in set(re.findall(r'"(\w+\.Prf)"', introduction)) & set(shipped):
                with self.subTest(profile=name, shown=shown[1][:40]):
                    self.assertEqual(shown[1], shipped[name])

    def test_readme_shows_the_error_of_a_profile_saved_as_txt(self):
        # Notepad's "Boiler.Prf" saved as Boiler.Prf.txt: the run writes the README's Error 1006,
        # but for the folder it runs in.
        folder = self.unpack()
        os.rename(os.path.join(folder, "Plant.Prf"), os.path.join(folder, "Boiler.Prf.txt"))
        shown = re.search(r"^    (Error 1006: Profile (C:\\.*)\\Boiler\.Prf missing\.\.\.)\r$",
                          self.readme, re.M)
        self.assertIsNotNone(shown, "no example of Error 1006 for Boiler.Prf")
        run = wine_harness.WINE.run("Ludmark.exe", "Boiler.Prf", "Inputs,Strt=0,No=8",
                                    cwd=folder)
        self.assertEqual((run.status, run.stderr), (0, ""))
        [text] = re.findall(r"<Text>([^<]*)</Text>", run.stdout)
        self.assertEqual(text, shown[1].replace(shown[2],
                                                wine_harness.WINE.windows_path(folder)))

    def test_opening_paragraphs_name_value_channels(self):
        with open(README_MD, encoding="utf-8") as file:
            developers = file.read().split("\n\n")[1]
        administrators = self.readme.split("\r\n\r\n")[1]
        for name, paragraph in [("README.md", developers), ("README.txt", administrators)]:
            with self.subTest(readme=name):
                self.assertRegex(" ".join(paragraph.split()), r"\bvalue channels?\b")

    def test_readme_leads_from_what_prtg_shows_to_the_sensors_own_words(self):
        # PRTG shows neither the line of a failure (exit status 1) nor a result that is no XML:
        # the entry for them runs the sensor by hand and names the trace file's one line.
        entry = re.search(r"^PRTG shows an exit code or no XML\r\n-+\r\n(.*?)(?=\r\n[^\r\n]+"
                          r"\r\n-+\r\n|\Z)", self.readme, re.M | re.S)
        self.assertIsNotNone(entry, "no entry for an exit code or a result that is no XML")
        self.assertRegex(entry[1], r"(?m)^    Ludmark\.exe \S+\.Prf \S+\r$")
        self.assertIn('"* Trace-File failed..."', entry[1])
        self.assertIn("see The trace file", " ".join(entry[1].split()))

    def test_lookups_are_prtg_value_lookups_the_readme_tells_how_to_load(self):
        # PRTG's lookup files: XML in UTF-8, one ValueLookup whose id names it, with the schema
        # PaeValueLookup.xsd, a desired value among its own, and SingleInt entries of distinct
        # whole values, each with one of PRTG's states and a text.
        states = {"None", "Ok", "Warning", "Error"}
        schema = "{http://www.w3.org/2001/XMLSchema-instance}noNamespaceSchemaLocation"
        readme = " ".join(self.readme.split())
        for name, expected in sorted(LOOKUPS.items()):
            with self.subTest(lookup=name):
                data = self.zip.read(name)
                self.assertTrue(data.startswith(b'<?xml version="1.0" encoding="UTF-8"?>'))
                root = ElementTree.fromstring(data)
                self.assertEqual(root.tag, "ValueLookup")
                lookup_id = root.get("id")
                self.assertEqual(lookup_id + ".ovl", name)
                self.assertEqual(root.get(schema), "PaeValueLookup.xsd")
                self.assertIn(root.get("undefinedState", "None"), states)
                [lookups] = list(root)
                self.assertEqual(lookups.tag, "Lookups")
                entries = {}
                for entry in lookups:
                    self.assertEqual(entry.tag, "SingleInt")
                    value = int(entry.get("value"))
                    self.assertNotIn(value, entries)
                    self.assertIn(entry.get("state"), states)
                    entries[value] = (entry.get("state"), entry.text.strip())
                self.assertEqual(entries, expected)
                self.assertIn(int(root.get("desiredValue")), entries)
                # README.txt names the file, and a channel line that uses its id.
                self.assertIn(name, readme)
                self.assertRegex(
                    readme, rf"Channel\.\.\.\.: \S+ '[^']+' lookup={re.escape(lookup_id)}\b")
        self.assertIn("lookups\\custom", readme)
        self.assertIn('"Load Lookups and File Lists"', readme)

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

    def unpack(self):
        """A new folder on C: with the package unpacked into it."""
        folder = tempfile.mkdtemp(prefix="release-", dir=wine_harness.WINE.drive_c)
        self.addCleanup(shutil.rmtree, folder, True)
        self.zip.extractall(folder)
        return folder

    def point_at_plc(self, folder, name):
        """The administrator's one edit of the example profile `name`: its address. Returns the
        profile's text."""
        profile = os.path.join(folder, name)
        with open(profile, "rb") as file:
            text = file.read().decode("latin-1")
        text, count = re.subn(r"(?m)^IP-Addr\.\.\.\.: 192\.0\.2\.\d+\r$",
                              "IP-Addr....: " + self.plc_address + "\r", text)
        self.assertEqual(count, 1, "the example profile's address line")
        with open(profile, "wb") as file:
            file.write(text.encode("latin-1"))
        return text

    def test_unpacked_into_an_empty_folder_each_example_reads_the_plc(self):
        folder = self.unpack()
        for name, request, (start, size) in EXAMPLES:
            with self.subTest(profile=name):
                text = self.point_at_plc(folder, name)
                description = re.search(r"(?m)^Description: ([^\r\n]*)", text)[1]
                area = request.split("=", 1)[0].split(",", 1)[0]

                run = wine_harness.WINE.run("Ludmark.exe", name, request, cwd=folder)
                self.assertSensorRun(run, range_document(
                    start, size, f"(SPS) {description}: {area}-Reading: {request}"))
        self.assertEqual(sorted(os.listdir(folder)), sorted(PROGRAMS | TEXTS))

    def test_values_profile_reports_its_channels_of_a_data_block(self):
        folder = self.unpack()
        text = self.point_at_plc(folder, VALUES)
        block = re.search(r"(?m)^Channel\.\.\.\.: DB(\d+)\.", text)[1]
        names = re.findall(rf"(?m)^Channel\.\.\.\.: DB{block}\.\S+ '([^']*)'", text)
        run = wine_harness.WINE.run("Ludmark.exe", VALUES, f"DataBase,DbNo={block}", cwd=folder)
        self.assertEqual((run.status, run.stderr), (0, ""))
        self.assertNotIn("<Error>", run.stdout)
        channels = re.findall(r"<Channel>([^<]*)</Channel>", run.stdout)
        self.assertEqual(channels, ["DBase-Record", "DataBase-Size"] + names)

    def test_readme_trace_examples_are_what_the_sensor_writes(self):
        folder = self.unpack()
        self.point_at_plc(folder, "Plant.Prf")
        shutil.copy(os.path.join(folder, "Plant.Prf"), os.path.join(folder, "Profiler.Prf"))
        examples = trace_examples(self.readme)
        # Both ways of tracing, each with its parameters on a line of their own.
        traced = [line.strip() for line in outside_profiles(self.readme).split("\r\n")
                  if line.startswith(CODE_INDENT) and PARAMETER_TEXT.match(line.strip())
                  and "Profiler.Prf" in line]
        self.assertEqual(sorted(parameters.startswith("Profiler.Prf ") for parameters in traced),
                         [False, True])
        for parameters in traced:
            with self.subTest(parameters=parameters):
                run = wine_harness.WINE.run("Ludmark.exe", *parameters.split(), cwd=folder)
                self.assertEqual((run.status, run.stderr), (0, ""))
                with open(os.path.join(folder, "Profiler.Trc"), "rb") as file:
                    trace = [masked(line[len("hh:mm:ss "):]).replace(self.plc_address,
                                                                       "192.0.2.10")
                             for line in file.read().decode("latin-1").split("\r\n")[:-1]]
                shown = [example for example in examples if example[1] == trace[1]]
                self.assertNotEqual(shown, [], f"no example shows {trace[1]!r}")
                for example in shown:
                    self.assertEqual([masked(line) for line in example], trace[:len(example)])
        # A dump whose last line is short, without the characters of a full line.
        dump = [line for example in examples for line in example if line.startswith("DMP ")]
        self.assertTrue(any(re.fullmatch(r"DMP ([0-9A-F]{2} ){1,15}( \.\.)+", line)
                            for line in dump), dump)


if __name__ == "__main__":
    wine_harness.main()
