#!/usr/bin/env python3
"""Makes the Linux release: the tarball Ludmark-VERSION-linux-x86_64.tar.gz and the Debian package
ludmark_VERSION_amd64.deb, from the built program and library.

    make_linux_release.py --program ludmark --library libsnap7.so
        --module libludmark_s7commplus.so --strip strip
        --source-dir REPO --snap7-dir DIR --snap7-source TEXT --snap7-source-debian TEXT
        --version 3.2 --out-dir DIR

The tarball holds one folder with the program, libsnap7.so and the S7CommPlus module side by side
(the program finds the library through its RUNPATH $ORIGIN alone, the module, which it loads only
for an S7CommPlus profile, in its own folder, and its profiles there too), the example
profiles, a Ludmark.Ini that selects the Nagios output, the lookups, README.txt and the licences.

The Debian package, built by dpkg-deb, puts the program, libsnap7.so and the module into
/usr/lib/ludmark,
the Monitoring Plugins check check_ludmark into /usr/lib/nagios/plugins, the example profiles and
Ludmark.Ini as configuration files (conffiles, which an upgrade keeps as edited) into
/etc/ludmark beside a link named ludmark to the program, which makes /etc/ludmark the home
directory of a run started there (check_ludmark does), the lookups into /usr/share/ludmark, and
README.txt.gz, SNAP7-SOURCE.txt.gz, the copyright file and the changelog into
/usr/share/doc/ludmark. Its dependencies are those dpkg-shlibdeps finds for the three binaries
(OpenSSL 3 for the module).

README.txt is the README's sections "Linux and other monitoring hosts" and "Using Ludmark" as
plain text (readme_text.py); without the first the release fails, naming it.
"""

import argparse
import email.utils
import gzip
import hashlib
import io
import os
import shutil
import subprocess
import sys
import tarfile
import tempfile

HERE = os.path.dirname(os.path.realpath(__file__))
sys.path.insert(0, HERE)

import readme_text  # noqa: E402  (beside this file)

README_SECTIONS = ("Linux and other monitoring hosts", "Using Ludmark")
EXAMPLE_PROFILES = ("Plant.Prf", "Packaging.Prf", "Logo.Prf", "Values.Prf", "Status.Prf")
LOOKUPS = ("ludmark.onoff.ovl", "ludmark.okalarm.ovl", "ludmark.cpustate.ovl")
# The S7CommPlus client, loaded by the program from its own folder.
MODULE = "libludmark_s7commplus.so"
MAINTAINER = "Ludmark developers <ludmark@example.org>"
DESCRIPTION = """\
PLC sensor for Nagios, Icinga, Checkmk, Zabbix, Telegraf and PRTG
 Ludmark reads a memory area or a set of typed values of a Siemens S7 PLC or
 LOGO! controller through the Snap7 library, and reports them with limits and a
 state in the output its host reads: a Monitoring Plugins check (check_ludmark),
 a Checkmk local check, JSON for Zabbix and Telegraf, or PRTG's Script v2 and
 EXE/XML results."""


def readme(source_dir, version):
    with open(os.path.join(source_dir, "README.md"), encoding="utf-8") as file:
        markdown = file.read()
    parts = [f"Ludmark {version} for Linux (x86-64)\n" + "=" * 33 + "\n"]
    for title in README_SECTIONS:
        if f"\n## {title}\n" not in markdown:
            sys.exit(f"make_linux_release.py: README.md has no section \"## {title}\", "
                     "whose text README.txt of the Linux release is")
        text = "\n".join(readme_text.convert(readme_text.section(markdown, title)))
        parts.append(f"{title}\n{'=' * len(title)}\n\n" + text.replace(readme_text.KEPT_BLANK, " "))
    return "\n\n".join(part.strip("\n") for part in parts) + "\n"


def strip_into(strip, binary, target):
    subprocess.run([strip, "--strip-unneeded", "--remove-section=.comment",
                    "--remove-section=.note", "-o", target, binary], check=True)


def read(path):
    with open(path, "rb") as file:
        return file.read()


def gzipped(data):
    """`data` compressed as Debian wants documentation: best, without name or time stamp."""
    out = io.BytesIO()
    with gzip.GzipFile(fileobj=out, mode="wb", compresslevel=9, mtime=0, filename="") as file:
        file.write(data)
    return out.getvalue()


def put(root, path, data, mode=0o644):
    target = os.path.join(root, path.lstrip("/"))
    os.makedirs(os.path.dirname(target), exist_ok=True)
    with open(target, "wb") as file:
        file.write(data)
    os.chmod(target, mode)


def make_tarball(options, texts, binaries, out):
    name = f"Ludmark-{options.version}-linux-x86_64"
    members = [("ludmark", binaries["ludmark"], 0o755), ("libsnap7.so", binaries["libsnap7.so"], 0o644),
               (MODULE, binaries[MODULE], 0o644)]
    members += [(file, data, 0o644) for file, data in texts.items()]
    with tarfile.open(out, "w:gz", format=tarfile.PAX_FORMAT) as tar:
        folder = tarfile.TarInfo(name)
        folder.type, folder.mode = tarfile.DIRTYPE, 0o755
        tar.addfile(folder)
        for file, data, mode in members:
            info = tarfile.TarInfo(f"{name}/{file}")
            info.size, info.mode = len(data), mode
            tar.addfile(info, io.BytesIO(data))


def dependencies(root):
    """The Depends of the package's binaries, as dpkg-shlibdeps finds them."""
    work = tempfile.mkdtemp(prefix="ludmark-shlibdeps-")
    try:
        os.makedirs(os.path.join(work, "debian"))
        with open(os.path.join(work, "debian", "control"), "w") as file:
            file.write("Source: ludmark\n\nPackage: ludmark\nArchitecture: amd64\n")
        found = subprocess.run(
            ["dpkg-shlibdeps", "-O", f"-l{root}/usr/lib/ludmark",
             f"{root}/usr/lib/ludmark/ludmark", f"{root}/usr/lib/ludmark/libsnap7.so",
             f"{root}/usr/lib/ludmark/{MODULE}"],
            cwd=work, check=True, capture_output=True, text=True).stdout
    finally:
        shutil.rmtree(work)
    return found.strip().removeprefix("shlibs:Depends=")


def make_debian_package(options, texts, binaries, out):
    root = tempfile.mkdtemp(prefix="ludmark-deb-")
    try:
        os.chmod(root, 0o755)
        put(root, "/usr/lib/ludmark/ludmark", binaries["ludmark"], 0o755)
        put(root, "/usr/lib/ludmark/libsnap7.so", binaries["libsnap7.so"])
        put(root, f"/usr/lib/ludmark/{MODULE}", binaries[MODULE])
        put(root, "/usr/lib/nagios/plugins/check_ludmark",
            read(os.path.join(HERE, "linux", "check_ludmark")), 0o755)
        conffiles = [f"/etc/ludmark/{name}" for name in EXAMPLE_PROFILES + ("Ludmark.Ini",)]
        for path in conffiles:
            put(root, path, texts[os.path.basename(path)])
        os.symlink("/usr/lib/ludmark/ludmark", os.path.join(root, "etc/ludmark/ludmark"))
        for lookup in LOOKUPS:
            put(root, f"/usr/share/ludmark/lookups/{lookup}", texts[lookup])
        doc = "/usr/share/doc/ludmark"
        put(root, f"{doc}/README.txt.gz", gzipped(texts["README.txt"]))
        put(root, f"{doc}/SNAP7-SOURCE.txt.gz", gzipped(read(options.snap7_source_debian)))
        put(root, f"{doc}/copyright", read(os.path.join(HERE, "linux", "copyright")))
        date = email.utils.formatdate(int(os.environ.get("SOURCE_DATE_EPOCH", "0")) or None)
        changelog = (f"ludmark ({options.version}) unstable; urgency=medium\n\n"
                     f"  * Ludmark {options.version}.\n\n -- {MAINTAINER}  {date}\n")
        put(root, f"{doc}/changelog.gz", gzipped(changelog.encode()))
        for folder, subfolders, _ in os.walk(root):
            for name in subfolders:
                os.chmod(os.path.join(folder, name), 0o755)

        md5sums = []
        size = 0
        for folder, _, files in sorted(os.walk(root)):
            for name in sorted(files):
                path = os.path.join(folder, name)
                if os.path.islink(path):
                    continue
                size += os.path.getsize(path)
                if not path.startswith(os.path.join(root, "etc/")):
                    md5sums.append(f"{hashlib.md5(read(path)).hexdigest()}  "
                                   f"{os.path.relpath(path, root)}\n")
        control = (f"Package: ludmark\nVersion: {options.version}\nArchitecture: amd64\n"
                   f"Maintainer: {MAINTAINER}\nInstalled-Size: {(size + 1023) // 1024}\n"
                   f"Depends: {dependencies(root)}\nSection: net\nPriority: optional\n"
                   f"Description: {DESCRIPTION}\n")
        put(root, "/DEBIAN/control", control.encode())
        put(root, "/DEBIAN/conffiles", "".join(path + "\n" for path in conffiles).encode())
        put(root, "/DEBIAN/md5sums", "".join(md5sums).encode())
        os.chmod(os.path.join(root, "DEBIAN"), 0o755)
        subprocess.run(["dpkg-deb", "--root-owner-group", "-Zxz", "--build", root, out],
                       check=True, stdout=subprocess.DEVNULL)
    finally:
        shutil.rmtree(root)


def main():
    parser = argparse.ArgumentParser()
    for option in ("program", "library", "module", "strip", "source-dir", "snap7-dir", "snap7-source",
                   "snap7-source-debian", "version", "out-dir"):
        parser.add_argument(f"--{option}", required=True)
    options = parser.parse_args()

    work = tempfile.mkdtemp(prefix="ludmark-linux-release-")
    try:
        binaries = {}
        for name, built in (("ludmark", options.program), ("libsnap7.so", options.library),
                            (MODULE, options.module)):
            strip_into(options.strip, built, os.path.join(work, name))
            binaries[name] = read(os.path.join(work, name))
    finally:
        shutil.rmtree(work)

    examples = os.path.join(options.source_dir, "examples")
    texts = {name: read(os.path.join(examples, name)) for name in EXAMPLE_PROFILES}
    texts["Ludmark.Ini"] = read(os.path.join(HERE, "linux", "Ludmark.Ini"))
    texts.update({name: read(os.path.join(HERE, name)) for name in LOOKUPS})
    texts["README.txt"] = readme(options.source_dir, options.version).encode("utf-8")
    texts["SNAP7-SOURCE.txt"] = read(options.snap7_source)
    texts["lgpl-3.0.txt"] = read(os.path.join(options.snap7_dir, "lgpl-3.0.txt"))
    texts["gpl-3.0.txt"] = read(os.path.join(options.snap7_dir, "gpl.txt"))

    tarball = os.path.join(options.out_dir, f"Ludmark-{options.version}-linux-x86_64.tar.gz")
    make_tarball(options, texts, binaries, tarball)
    package = os.path.join(options.out_dir, f"ludmark_{options.version}_amd64.deb")
    make_debian_package(options, texts, binaries, package)


if __name__ == "__main__":
    main()
