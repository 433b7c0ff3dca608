"""On Linux a monitoring host starts the sensor by its full path from a directory of its own: the
folder the program's file lies in, symbolic links followed, is then the home directory, with its
profiles and its Ludmark.Ini."""

import os
import shutil
import subprocess
import tempfile

import harness
from result_documents import LINE_FLAVOUR_READS, range_document

[ADDRESS] = harness.loopback_addresses(__file__)

# The first line flavour read of the test profile: Output-Form line, area request, output.
INI_LINE, REQUEST, LINE_OUTPUT = LINE_FLAVOUR_READS[0]


class ProgramFolder(harness.SensorTestCase):
    plc_address = ADDRESS

    def setUp(self):
        super().setUp()
        # An installation of its own: the program and its library copied into a folder, beside
        # the profile and Ludmark.Ini; nothing of it in the directory the host starts it in.
        self.install = os.path.realpath(tempfile.mkdtemp(prefix="ludmark-install-"))
        self.addCleanup(shutil.rmtree, self.install, ignore_errors=True)
        for name in ("ludmark", "libsnap7.so"):
            shutil.copy2(os.path.join(harness.BIN_DIR, name), self.install)
        self.write(self.install, "Plant.Prf", *self.profile_lines())
        self.write(self.install, "Ludmark.Ini", INI_LINE)

    @staticmethod
    def write(folder, name, *lines):
        with open(os.path.join(folder, name), "wb") as file:
            file.write(harness.crlf(*lines).encode("latin-1"))

    def run_from(self, program, cwd):
        completed = subprocess.run([program, "Plant.Prf", REQUEST], cwd=cwd,
                                   stdin=subprocess.DEVNULL, capture_output=True,
                                   timeout=harness.SENSOR_TIMEOUT)
        return harness.SensorRun(completed, 0)

    def test_started_by_full_path_from_the_root_folder(self):
        self.assertSensorRun(self.run_from(os.path.join(self.install, "ludmark"), "/"),
                             LINE_OUTPUT)

    def test_started_through_a_symbolic_link_elsewhere(self):
        # As a host's plug-in folder links to the installation: the link's folder holds another
        # Ludmark.Ini and no profile, and is not the home directory.
        link_folder = self.home.path
        os.symlink(os.path.join(self.install, "ludmark"), os.path.join(link_folder, "check_plc"))
        self.write(link_folder, "Ludmark.Ini", "Output-Form: Context")
        self.assertSensorRun(self.run_from(os.path.join(link_folder, "check_plc"), "/"),
                             LINE_OUTPUT)

    def test_a_start_directory_that_holds_the_program_comes_first(self):
        self.home.write("Plant.Prf", *self.profile_lines({"Description": "Pump house"}))
        run = self.run_from(os.path.join(self.install, "ludmark"), self.home.path)
        self.assertSensorRun(run, range_document(
            0, 8, "(SPS) Pump house: Inputs-Reading: Inputs,Strt=0,No=8"))


if __name__ == "__main__":
    harness.main()
