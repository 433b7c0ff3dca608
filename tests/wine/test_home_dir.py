"""Where Ludmark.exe under wine finds its home directory when the start directory does not hold
Ludmark.exe: through C:\\Prtg_Path.Txt and the six folders below its base path. And the full
Windows path of a profile in Error 1006, for homes on C:, on Z: and at the drive root C:\\."""

import contextlib
import os
import shutil
import tempfile

import wine_harness  # first: it puts the Linux end-to-end harness on the path
from wine_harness import crlf, early_error_document, range_document

[ADDRESS] = wine_harness.loopback_addresses(__file__)

PATH_FILE = "C:\\Prtg_Path.Txt"
CANDIDATE_1 = "PRTG Network Monitor\\Custom Sensors\\ExeXml"
CANDIDATE_2 = "Custom Sensors\\ExeXml"
CANDIDATE_4 = "Program Files\\PRTG Network Monitor\\Custom Sensors\\ExeXml"
# Where PRTG keeps its EXE/XML sensors, in its own spelling; Windows names match in any case.
PRTG_FOLDER = "C:\\Program Files (x86)\\PRTG Network Monitor\\Custom Sensors\\EXEXML"


def missing_profile(home):
    """The result of a run with the profile Missing.Prf in the home directory `home`."""
    return early_error_document(f"Error 1006: Profile {home}\\Missing.Prf missing...")


class HomeDirectory(wine_harness.WineTestCase):
    plc_address = ADDRESS

    def setUp(self):
        super().setUp()
        # The start directory of every run here: a folder without Ludmark.exe.
        self.elsewhere = tempfile.mkdtemp(prefix="elsewhere-", dir=wine_harness.WINE.drive_c)
        self.addCleanup(shutil.rmtree, self.elsewhere, True)

    def create_folder(self, windows_path, cleanups):
        """Creates the folder on C: with its missing parents; the topmost folder created is
        removed by `cleanups` (an ExitStack). Returns the Linux path."""
        path = wine_harness.WINE.unix_path(windows_path)
        top = path
        while not os.path.exists(os.path.dirname(top)):
            top = os.path.dirname(top)
        if not os.path.exists(top):
            cleanups.callback(shutil.rmtree, top, True)
        os.makedirs(path, exist_ok=True)
        return path

    def write_path_file(self, lines, cleanups):
        path = wine_harness.WINE.unix_path(PATH_FILE)
        with open(path, "wb") as file:
            file.write(crlf(*lines).encode("latin-1"))
        cleanups.callback(os.remove, path)

    def run_elsewhere(self, program_folder, *arguments):
        """Runs the Ludmark.exe of the Windows folder `program_folder` from the start
        directory elsewhere."""
        return wine_harness.WINE.run(program_folder + "\\Ludmark.exe", *arguments,
                                     cwd=self.elsewhere)

    # description, the path file's lines (None: no path file), the folders given Ludmark.exe,
    # folders named like a file the discovery looks for, standard output. The program that runs
    # is the last folder's, or the test's own home's when no folder gets one.
    DISCOVERY = [
        ("no path file", None, [], [],
         early_error_document('Error 1002: File "C:\\Prtg_Path.Txt" not found')),
        ("a folder in place of the path file", None, [], [PATH_FILE],
         early_error_document('Error 1002: File "C:\\Prtg_Path.Txt" not found')),
        ("last line empty", ["C:\\", ""], [], [],
         early_error_document("Error 1003: Invalid Path within Prtg_Path.Txt found")),
        ("no candidate holds Ludmark.exe as a file", ["C:\\Empty"], [],
         ["C:\\Empty\\" + CANDIDATE_1 + "\\Ludmark.exe"],
         early_error_document("Error 1004: Invalid Starting-Path -")),
        ("candidates 2 and 4, the last line naming the base", ["D:\\", "C:\\Both"],
         ["C:\\Both\\" + CANDIDATE_2, "C:\\Both\\" + CANDIDATE_4], [],
         missing_profile("C:\\Both\\" + CANDIDATE_2)),
        ("PRTG's folder below C:\\", ["C:\\"], [PRTG_FOLDER], [],
         missing_profile("C:\\Program Files (x86)\\" + CANDIDATE_1)),
        ("PRTG's folder below its parent", ["C:\\Program Files (x86)"], [PRTG_FOLDER], [],
         missing_profile("C:\\Program Files (x86)\\" + CANDIDATE_1)),
        # Notepad slips: a blank or tab after the path, the path in double quotes.
        ("a blank after the base path", ["C:\\Program Files (x86) "], [PRTG_FOLDER], [],
         missing_profile("C:\\Program Files (x86)\\" + CANDIDATE_1)),
        ("the base path in double quotes, a tab after them", ['"C:\\Program Files (x86)"\t'],
         [PRTG_FOLDER], [], missing_profile("C:\\Program Files (x86)\\" + CANDIDATE_1)),
    ]

    def test_discovery_through_the_path_file(self):
        for description, path_lines, homes, decoys, stdout in self.DISCOVERY:
            with self.subTest(description), contextlib.ExitStack() as cleanups:
                if path_lines is not None:
                    self.write_path_file(path_lines, cleanups)
                for folder in homes:
                    wine_harness.install_program(self.create_folder(folder, cleanups))
                for folder in decoys:
                    self.create_folder(folder, cleanups)
                program = homes[-1] if homes else self.home.windows_path
                run = self.run_elsewhere(program, "Missing.Prf", "Inputs,Strt=0,No=8")
                self.assertSensorRun(run, stdout)

    def test_drive_without_backslash_reads_from_the_first_candidate(self):
        # Found through the path file: Ludmark.Ini of the home is not read, the result is XML;
        # the profile of the start directory is not read either.
        cleanups = contextlib.ExitStack()
        self.addCleanup(cleanups.close)
        self.write_path_file(["C:"], cleanups)
        self.home = wine_harness.WineHome(self.create_folder("C:\\" + CANDIDATE_1, cleanups))
        self.write_profile()
        self.home.write("Ludmark.Ini", "Output-Form: Statistic")
        with open(os.path.join(self.elsewhere, "Profiler.Prf"), "wb") as file:
            file.write(crlf(f"IP-Addr....: {ADDRESS}", "Description: start directory").encode())

        run = self.run_elsewhere("C:\\" + CANDIDATE_1, "Profiler.Prf", "Inputs,Strt=0,No=8")
        self.assertSensorRun(run, range_document(
            0, 8, "(SPS) Boiler room: Inputs-Reading: Inputs,Strt=0,No=8"))
        self.assertEqual(self.trace(), self.s7_trace("Plant Inputs,Strt=0,No=8", [
            "SPS Get Inputs: Start=0, Items=8, Size=8",
            "SPS Inputs-Read: OK",
            "SPS Data-Bytes read: 8 Bytes",
            "DMP 00 01 02 03 04 05 06 07  .. .. .. .. .. .."]))
        self.assertEqual(os.listdir(self.elsewhere), ["Profiler.Prf"])

    def test_missing_profile_names_the_full_windows_path(self):
        linux_folder = os.path.realpath(tempfile.mkdtemp(prefix="ludmark-wine-"))
        self.addCleanup(shutil.rmtree, linux_folder, True)
        # start directory, the profile path in the message
        cases = [
            (self.home.path, self.home.windows_path + "\\Missing.Prf"),
            (linux_folder, "Z:" + linux_folder.replace("/", "\\") + "\\Missing.Prf"),
            # The drive root keeps its backslash, and the profile's is added to it.
            (wine_harness.WINE.drive_c, "C:\\\\Missing.Prf"),
        ]
        for folder, profile_path in cases:
            with self.subTest(folder=folder), contextlib.ExitStack() as cleanups:
                if folder != self.home.path:
                    wine_harness.install_program(folder)
                    for name in wine_harness.PROGRAM_FILES:
                        cleanups.callback(os.remove, os.path.join(folder, name))
                run = wine_harness.WINE.run("Ludmark.exe", "Missing.Prf", cwd=folder)
                self.assertSensorRun(run, early_error_document(
                    f"Error 1006: Profile {profile_path} missing..."))


if __name__ == "__main__":
    wine_harness.main()
