"""Each script of the README's Commands table names the Debian package of every command its build
needs and the machine lacks, before it builds anything. Run as another user than root, a script
prints the one apt-get line instead of installing, and ends; so a command is hidden from its
PATH, and the script must name the package that brings it back."""

import os
import shutil
import subprocess
import tempfile
import unittest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir)

# script, a command its build runs, the Debian package that brings it
NEEDS = [
    # Snap7 is fetched as an npm package and mended with our patches before any build.
    ("scripts/check", "npm", "npm"),
    ("scripts/check", "patch", "patch"),
    ("scripts/demo", "npm", "npm"),
    ("scripts/demo", "patch", "patch"),
    ("scripts/release", "npm", "npm"),
    ("scripts/release", "patch", "patch"),
    # The Windows build's compiler, and README.txt, which python3 writes for the package.
    ("scripts/check", "x86_64-w64-mingw32-g++-posix", "g++-mingw-w64-x86-64-posix"),
    ("scripts/release", "x86_64-w64-mingw32-g++-posix", "g++-mingw-w64-x86-64-posix"),
    ("scripts/release", "python3", "python3"),
    # The Debian package: its dependencies found by dpkg-shlibdeps, checked by lintian.
    ("scripts/release", "dpkg-shlibdeps", "dpkg-dev"),
    ("scripts/check", "dpkg-shlibdeps", "dpkg-dev"),
    ("scripts/check", "lintian", "lintian"),
]


def path_without(folder, hidden):
    """A folder of links to every command on PATH but `hidden`, for use as PATH."""
    for directory in os.environ["PATH"].split(os.pathsep):
        if not os.path.isdir(directory):
            continue
        for name in os.listdir(directory):
            target = os.path.join(directory, name)
            link = os.path.join(folder, name)
            if (name != hidden and not os.path.lexists(link) and os.path.isfile(target)
                    and os.access(target, os.X_OK)):
                os.symlink(target, link)
    return folder


class MissingCommands(unittest.TestCase):
    def test_each_script_names_the_package_of_a_missing_command(self):
        for script, command, package in NEEDS:
            with self.subTest(script=script, missing=command):
                folder = tempfile.mkdtemp(prefix="needs-")
                self.addCleanup(shutil.rmtree, folder, True)
                # A copy of the script alone: should it go on, it finds no project to build.
                os.makedirs(os.path.join(folder, "tree", "scripts"))
                copy = os.path.join(folder, "tree", script)
                shutil.copy(os.path.join(ROOT, script), copy)
                path = os.path.join(folder, "bin")
                os.mkdir(path)
                path_without(path, command)
                # Root would install; in a user namespace of its own a root user is another one.
                user = [] if os.geteuid() != 0 else [shutil.which("unshare"), "--user"]
                run = subprocess.run(user + [shutil.which("bash"), copy], env={"PATH": path},
                                     capture_output=True, text=True, timeout=60)
                self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
                self.assertRegex(run.stderr, r"apt-get install -y [^\n]*(?<=[ ])" +
                                 package.replace("+", r"\+") + r"(?=[ \n])")
                self.assertEqual(sorted(os.listdir(os.path.join(folder, "tree"))), ["scripts"],
                                 "the script went on")


if __name__ == "__main__":
    unittest.main()
