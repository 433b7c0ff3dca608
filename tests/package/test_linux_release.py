"""The Linux release, as an administrator installs it, against the simulated PLC.

The tarball: unpacked anywhere, the program finds its library through RUNPATH $ORIGIN alone (no
build path: readelf), and run by its full path from / it gives the README's Nagios output.

The Debian package, on a Debian root of its own (not this machine's): the root is made from this
machine's installed packages (the Essential ones and what the package depends on, their files
and their entries in a dpkg database of the root's own) and entered with chroot, /proc mounted in
a mount and PID namespace of its own. There dpkg -i installs the package; check_ludmark, run as
Nagios runs it (by its full path, from /, as an unprivileged user), gives the README's output for
the example profile an administrator edited; a package of a higher version keeps the edited
profile; dpkg -r leaves the configuration alone, nothing else. lintian finds no error in the
package (its warnings are shown in the test's output).

    test_linux_release.py --bin-dir DIR [unittest arguments]

DIR holds the Linux build's ludmark-plcsim, the tarball and the package (the target release).
"""

import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.realpath(__file__))),
                                "e2e"))

import harness  # noqa: E402  (through the path above)

[ADDRESS, BY_NAME] = harness.loopback_addresses(__file__)
VERSION = harness.VERSION
REQUEST = ("Plant.Prf", "Inputs,Strt=0,No=8")
CHECK = "/usr/lib/nagios/plugins/check_ludmark"
ROOT_PATH = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"


def readme_block(beginning, joiner="\n"):
    """The README's first code block that begins with `beginning`, its lines joined by `joiner`
    (a JSON object broken in lines is one line) and ended by LF."""
    with open(os.path.join(harness.ROOT, "README.md"), encoding="utf-8") as file:
        blocks = re.findall(r"(?:^    .*\n)+", file.read(), re.M)
    texts = ["\n".join(line[4:] for line in block.splitlines()) for block in blocks]
    text = next(text for text in texts if text.startswith(beginning))
    return text.replace("\n", joiner) + "\n"


def readme_nagios_output():
    """The README's output of check_ludmark for REQUEST."""
    return readme_block("LUDMARK ")


def with_address(profile, address):
    """The profile's text with its IP-Addr.... line pointing at `address`, as an administrator
    edits it."""
    return re.sub(rb"(?m)^IP-Addr\.\.\.\.: .*$", b"IP-Addr....: " + address.encode(), profile)


def release_file(name):
    path = os.path.join(harness.BIN_DIR, name)
    if not os.path.exists(path):
        raise AssertionError(f"{path} is missing: build the target release first "
                             "(cmake --build build/linux --target release)")
    return path


def dynamic_section(path):
    return subprocess.run(["readelf", "-d", path], capture_output=True, text=True,
                          check=True).stdout


class Tarball(harness.SensorTestCase):
    plc_address = ADDRESS

    def test_unpacked_anywhere_it_runs_with_its_own_library(self):
        folder = tempfile.mkdtemp(prefix="ludmark-tarball-")
        self.addCleanup(shutil.rmtree, folder, True)
        name = f"Ludmark-{VERSION}-linux-x86_64"
        with tarfile.open(release_file(f"{name}.tar.gz")) as tar:
            self.assertEqual(sorted(member.name for member in tar.getmembers()), sorted(
                [name] + [f"{name}/{file}" for file in (
                    "ludmark", "libsnap7.so", "libludmark_s7commplus.so", "README.txt",
                    "SNAP7-SOURCE.txt", "lgpl-3.0.txt",
                    "gpl-3.0.txt", "Plant.Prf", "Packaging.Prf", "Logo.Prf", "Values.Prf",
                    "Status.Prf", "Ludmark.Ini", "ludmark.onoff.ovl", "ludmark.okalarm.ovl",
                    "ludmark.cpustate.ovl")]))
            tar.extractall(folder)
        unpacked = os.path.join(folder, name)
        program = os.path.join(unpacked, "ludmark")
        build_root = os.path.dirname(os.path.dirname(harness.BIN_DIR))
        for binary, runpath in ((program, "[$ORIGIN]"), (os.path.join(unpacked, "libsnap7.so"),
                                                         None),
                                (os.path.join(unpacked, "libludmark_s7commplus.so"), None)):
            with self.subTest(binary=os.path.basename(binary)):
                section = dynamic_section(binary)
                self.assertNotIn("(RPATH)", section)
                found = re.findall(r"\(RUNPATH\)\s+Library runpath: (\S+)", section)
                self.assertEqual(found, [runpath] if runpath else [])
                for path in (harness.BIN_DIR, build_root, harness.ROOT):
                    self.assertNotIn(path, section)
        libraries = subprocess.run(["ldd", program], capture_output=True, text=True).stdout
        self.assertIn(f"libsnap7.so => {unpacked}/libsnap7.so", libraries)

        with open(os.path.join(unpacked, "Plant.Prf"), "rb") as file:
            profile = with_address(file.read(), ADDRESS)
        with open(os.path.join(unpacked, "Plant.Prf"), "wb") as file:
            file.write(profile)
        run = subprocess.run([program, *REQUEST], cwd="/", capture_output=True,
                             stdin=subprocess.DEVNULL, env={"PATH": ROOT_PATH},
                             timeout=harness.SENSOR_TIMEOUT)
        self.assertEqual((run.stdout.decode("utf-8"), run.stderr, run.returncode),
                         (readme_nagios_output(), b"", 0))
        # A classic run does not load OpenSSL; a profile read by name loads the module beside
        # the program, and it OpenSSL.
        self.assertNotIn("libssl", libraries)
        with open(os.path.join(unpacked, "Tanks.Prf"), "w", encoding="ascii") as file:
            file.write(f"IP-Addr....: {BY_NAME}\nSPS-Rack...: 0\nSPS-Slot...: 1\n"
                       "SPS-Proto..: S7CommPlus\nDescription: Tank farm\n"
                       "Channel....: \"Tank\".Level 'Tank level' m3\n")
        plc = harness.simulator(BY_NAME, "--protocol", "s7commplus").start()
        self.addCleanup(plc.stop)
        run = subprocess.run([program, "Tanks.Prf", "Values"], cwd="/", capture_output=True,
                             stdin=subprocess.DEVNULL, env={"PATH": ROOT_PATH},
                             timeout=harness.SENSOR_TIMEOUT)
        self.assertIn(b"'Tank level [m3]'=42.5", run.stdout)
        self.assertEqual(run.stderr, b"")


def installed_packages():
    """This machine's installed packages by name: each one's paragraph of dpkg's status file."""
    with open("/var/lib/dpkg/status", encoding="utf-8") as file:
        paragraphs = file.read().strip("\n").split("\n\n")
    found = {}
    for paragraph in paragraphs:
        fields = dict(re.findall(r"(?m)^([\w-]+): (.*)$", paragraph))
        if fields.get("Status", "").endswith(" installed"):
            found[fields["Package"]] = (paragraph, fields)
    return found


def package_closure(names, installed):
    """`names` and every installed package they depend on."""
    wanted, found = list(names), set()
    while wanted:
        name = wanted.pop()
        if name in found:
            continue
        found.add(name)
        fields = installed[name][1]
        relations = fields.get("Pre-Depends", "") + "," + fields.get("Depends", "")
        for relation in filter(None, (part.strip() for part in relations.split(","))):
            for alternative in relation.split("|"):
                candidate = alternative.split()[0].split(":")[0]
                if candidate in installed:
                    wanted.append(candidate)
                    break
    return sorted(found)


def make_debian_root(root, packages, installed):
    """A Debian root at `root` of this machine's installed `packages`: their files (without
    documentation) and a dpkg database that holds them alone."""
    for name in os.listdir("/"):
        if os.path.islink("/" + name):  # merged /usr: /bin is usr/bin
            target = os.readlink("/" + name).lstrip("/")
            os.makedirs(os.path.join(root, target), exist_ok=True)
            os.symlink(target, os.path.join(root, name))
    skipped = ("/usr/share/doc/", "/usr/share/man/", "/usr/share/locale/", "/usr/share/info/")
    database = os.path.join(root, "var/lib/dpkg")
    for folder in ("info", "updates", "triggers", "alternatives"):
        os.makedirs(os.path.join(database, folder))
    info = "/var/lib/dpkg/info"
    info_files = os.listdir(info)
    for package in packages:
        own = [name for name in info_files
               if name.rsplit(".", 1)[0] in (package, package + ":amd64")]
        for name in own:
            shutil.copy2(os.path.join(info, name), os.path.join(database, "info", name))
        listed = next(name for name in own if name.endswith(".list"))
        with open(os.path.join(info, listed), encoding="utf-8") as file:
            paths = file.read().splitlines()
        for path in paths:
            if path.startswith(skipped) or not os.path.lexists(path):
                continue
            target = root + path
            if os.path.isdir(path) and not os.path.islink(path):
                os.makedirs(target, exist_ok=True)
                continue
            os.makedirs(os.path.dirname(target), exist_ok=True)
            if os.path.lexists(target):
                continue
            if os.path.islink(path):
                os.symlink(os.readlink(path), target)
            else:
                shutil.copy2(path, target)
    with open(os.path.join(database, "status"), "w", encoding="utf-8") as file:
        file.write("\n\n".join(installed[package][0] for package in packages) + "\n")
    open(os.path.join(database, "available"), "w").close()
    for table in ("passwd", "group"):
        shutil.copy(f"/usr/share/base-passwd/{table}.master", os.path.join(root, "etc", table))
    for folder in ("tmp", "proc", "dev", "root"):
        os.makedirs(os.path.join(root, folder), exist_ok=True)
    os.chmod(os.path.join(root, "tmp"), 0o1777)
    os.mknod(os.path.join(root, "dev/null"), 0o666 | 0o020000, os.makedev(1, 3))
    os.chmod(os.path.join(root, "dev/null"), 0o666)


@unittest.skipUnless(os.geteuid() == 0, "making a Debian root and entering it with chroot "
                                        "needs root")
class DebianPackage(harness.SensorTestCase):
    plc_address = ADDRESS

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.package = release_file(f"ludmark_{VERSION}_amd64.deb")
        cls.root = tempfile.mkdtemp(prefix="ludmark-debian-root-")
        os.chmod(cls.root, 0o755)
        cls.addClassCleanup(shutil.rmtree, cls.root, True)
        depends = subprocess.run(["dpkg-deb", "-f", cls.package, "Depends"], capture_output=True,
                                 text=True, check=True).stdout
        installed = installed_packages()
        names = [name for name, (_, fields) in installed.items()
                 if fields.get("Essential") == "yes"]
        names += [relation.split()[0] for relation in depends.split(",")]
        make_debian_root(cls.root, package_closure(names, installed), installed)

    def in_root(self, *command, user=None, check=True):
        """`command` run inside the root, from its /, with /proc of its own."""
        userspec = [f"--userspec={user}"] if user else []
        run = subprocess.run(["unshare", "--mount", "--pid", "--fork",
                              f"--mount-proc={self.root}/proc", "chroot", *userspec, self.root,
                              *command], env={"PATH": ROOT_PATH, "LC_ALL": "C"},
                             stdin=subprocess.DEVNULL, capture_output=True,
                             timeout=harness.SENSOR_TIMEOUT * 3)
        if check:
            self.assertEqual(run.returncode, 0, (command, run.stdout, run.stderr))
        return run

    def files_of_root(self):
        found = set()
        for folder, subfolders, files in os.walk(self.root):
            subfolders[:] = [name for name in subfolders
                             if os.path.join(folder, name) not in (f"{self.root}/proc",
                                                                   f"{self.root}/tmp")]
            for name in subfolders + files:
                found.add(os.path.relpath(os.path.join(folder, name), self.root))
        return found

    def install(self, package):
        shutil.copy(package, os.path.join(self.root, "tmp", "ludmark.deb"))
        self.in_root("dpkg", "-i", "/tmp/ludmark.deb")

    def check_as_nagios(self):
        """check_ludmark as Nagios runs it: its full path, from /, as an unprivileged user."""
        run = self.in_root(CHECK, *REQUEST, user="65534:65534", check=False)
        self.assertEqual((run.stdout.decode("utf-8"), run.stderr, run.returncode),
                         (readme_nagios_output(), b"", 0))

    def make_folders_per_output_form(self):
        """The README's folder for Json and its script, and the same for PrtgScript with the
        script PRTG's Linux probe runs, made as the README has them; each run as its host runs
        it gives the README's output. Returns the paths made."""
        before = self.files_of_root()
        json_folder = readme_block("mkdir /etc/ludmark/json")
        prtg_folder = json_folder.replace("/json", "/prtg").replace("Json", "PrtgScript")
        scripts = {"usr/local/bin/ludmark-json": readme_block("#!/bin/sh\ncd /etc/ludmark/json"),
                   "opt/paessler/share/scripts/ludmark.sh":
                       readme_block("#!/bin/sh\ncd /etc/ludmark/prtg")}
        for commands in (json_folder, prtg_folder):
            self.in_root("sh", "-e", "-c", commands)
        for path, text in scripts.items():
            os.makedirs(os.path.dirname(os.path.join(self.root, path)), exist_ok=True)
            with open(os.path.join(self.root, path), "w") as file:
                file.write(text)
            os.chmod(os.path.join(self.root, path), 0o755)

        run = self.in_root("/usr/local/bin/ludmark-json", *REQUEST, user="65534:65534")
        self.assertEqual(run.stdout.decode("utf-8"), readme_block('{"state"', ""))
        # PRTG's probe hands the Parameters field over on standard input.
        run = subprocess.run(
            ["unshare", "--mount", "--pid", "--fork", f"--mount-proc={self.root}/proc", "chroot",
             "--userspec=65534:65534", self.root, "/opt/paessler/share/scripts/ludmark.sh"],
            env={"PATH": ROOT_PATH}, input=" ".join(REQUEST).encode() + b"\n",
            capture_output=True, timeout=harness.SENSOR_TIMEOUT)
        self.assertEqual((run.stdout.decode("utf-8"), run.stderr, run.returncode),
                         (readme_block('{"version":2,', ""), b"", 0))
        return self.files_of_root() - before

    def test_install_run_upgrade_and_remove(self):
        before = self.files_of_root()
        self.install(self.package)
        status = self.in_root("dpkg-query", "-W", "-f=${Status} ${Version}", "ludmark")
        self.assertEqual(status.stdout.decode(), f"install ok installed {VERSION}")

        # The administrator points the example profile at the PLC: in one place, /etc/ludmark.
        profile = os.path.join(self.root, "etc/ludmark/Plant.Prf")
        with open(profile, "rb") as file:
            edited = with_address(file.read(), ADDRESS)
        with open(profile, "wb") as file:
            file.write(edited)
        self.check_as_nagios()
        made = self.make_folders_per_output_form()

        # A package of a higher version keeps the edited profile.
        upgrade = tempfile.mkdtemp(prefix="ludmark-upgrade-")
        self.addCleanup(shutil.rmtree, upgrade, True)
        tree = os.path.join(upgrade, "tree")
        subprocess.run(["dpkg-deb", "-R", self.package, tree], check=True)
        control = os.path.join(tree, "DEBIAN", "control")
        with open(control) as file:
            text = re.sub(r"(?m)^Version: .*$", f"Version: {VERSION}.1", file.read())
        with open(control, "w") as file:
            file.write(text)
        newer = os.path.join(upgrade, f"ludmark_{VERSION}.1_amd64.deb")
        subprocess.run(["dpkg-deb", "--root-owner-group", "-b", tree, newer], check=True,
                       stdout=subprocess.DEVNULL)
        self.install(newer)
        status = self.in_root("dpkg-query", "-W", "-f=${Version}", "ludmark")
        self.assertEqual(status.stdout.decode(), f"{VERSION}.1")
        with open(profile, "rb") as file:
            self.assertEqual(file.read(), edited)
        self.check_as_nagios()

        # Removing leaves the configuration, and nothing else of the package.
        self.in_root("dpkg", "-r", "ludmark")
        status = self.in_root("dpkg-query", "-W", "-f=${Status}", "ludmark")
        self.assertEqual(status.stdout.decode(), "deinstall ok config-files")
        conffiles = {f"etc/ludmark/{name}" for name in (
            "Plant.Prf", "Packaging.Prf", "Logo.Prf", "Values.Prf", "Status.Prf", "Ludmark.Ini")}
        left = {path for path in self.files_of_root() - before
                if not path.startswith("var/lib/dpkg/") and path != "var/log/dpkg.log"}
        self.assertEqual(left, conffiles | {"etc/ludmark"} | made)
        with open(profile, "rb") as file:
            self.assertEqual(file.read(), edited)

class Lintian(unittest.TestCase):
    @unittest.skipUnless(shutil.which("lintian"), "lintian is not installed")
    def test_lintian_finds_no_error(self):
        run = subprocess.run(["lintian", "--fail-on", "error", "--tag-display-limit", "0",
                              release_file(f"ludmark_{VERSION}_amd64.deb")],
                             capture_output=True, text=True, timeout=600)
        print(run.stdout + run.stderr, file=sys.stderr)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        self.assertNotRegex(run.stdout, r"(?m)^E: ")


if __name__ == "__main__":
    harness.main()
