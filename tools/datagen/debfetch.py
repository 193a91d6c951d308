"""Fetching Debian packages into a scratch folder without touching the system.

Every apt call here runs with a private configuration: its own sources list,
its own package lists, cache and (empty) dpkg status, all inside the scratch
folder. The sources list is built from the Debian mirror that the machine is
already configured with, so the generator fetches from wherever the machine
normally fetches, and it adds the backports suite there. The system's own apt
sources are only read, never written. Packages are unpacked with `dpkg -x`,
which installs nothing.
"""

from __future__ import annotations

import glob
import os
import re
import shutil
import subprocess
import sys
from dataclasses import dataclass
from pathlib import Path

DEFAULT_MIRROR = "http://deb.debian.org/debian"
DEFAULT_KEYRING = "/usr/share/keyrings/debian-archive-keyring.gpg"


@dataclass
class SourceEntry:
    uri: str
    suites: list[str]
    components: list[str]


def _parse_deb822(text: str) -> list[SourceEntry]:
    entries = []
    for stanza in re.split(r"\n\s*\n", text):
        fields: dict[str, str] = {}
        key = None
        for line in stanza.splitlines():
            if line.startswith("#") or not line.strip():
                continue
            if line[0] in " \t" and key is not None:
                fields[key] += " " + line.strip()
                continue
            if ":" not in line:
                continue
            key, value = line.split(":", 1)
            key = key.strip().lower()
            fields[key] = value.strip()
        if "deb" not in fields.get("types", "").split():
            continue
        if fields.get("enabled", "yes").lower() == "no":
            continue
        for uri in fields.get("uris", "").split():
            entries.append(SourceEntry(uri, fields.get("suites", "").split(),
                                       fields.get("components", "").split()))
    return entries


def _parse_one_line(text: str) -> list[SourceEntry]:
    entries = []
    for line in text.splitlines():
        line = line.split("#", 1)[0].strip()
        if not line.startswith("deb "):
            continue
        line = re.sub(r"\[[^\]]*\]", " ", line)
        parts = line.split()
        if len(parts) >= 3:
            entries.append(SourceEntry(parts[1], [parts[2]], parts[3:]))
    return entries


def system_source_entries() -> list[SourceEntry]:
    """The binary package sources the machine is configured with (read only)."""
    entries: list[SourceEntry] = []
    one_line = ["/etc/apt/sources.list"] + sorted(glob.glob("/etc/apt/sources.list.d/*.list"))
    for path in one_line:
        if os.path.isfile(path):
            entries += _parse_one_line(Path(path).read_text(encoding="utf-8", errors="replace"))
    for path in sorted(glob.glob("/etc/apt/sources.list.d/*.sources")):
        entries += _parse_deb822(Path(path).read_text(encoding="utf-8", errors="replace"))
    return entries


def find_debian_mirror(release: str) -> str:
    """The URI of the first configured source that serves `release` itself."""
    for entry in system_source_entries():
        if release in entry.suites and "main" in entry.components:
            return entry.uri.rstrip("/")
    return DEFAULT_MIRROR


def find_security_mirror(release: str) -> str | None:
    for entry in system_source_entries():
        if f"{release}-security" in entry.suites:
            return entry.uri.rstrip("/")
    return None


class PrivateApt:
    """apt-get with a configuration of its own inside `root`."""

    def __init__(self, root: Path, release: str, mirror: str, keyring: str):
        self.root = root
        self.release = release
        self.mirror = mirror
        self.keyring = keyring
        self.etc = root / "etc"
        self.state = root / "state"
        self.cache = root / "cache"

    def _options(self) -> list[str]:
        opts = {
            "Dir::Etc::SourceList": self.etc / "sources.list",
            "Dir::Etc::SourceParts": self.etc / "sources.list.d",
            "Dir::Etc::Preferences": self.etc / "preferences",
            "Dir::Etc::PreferencesParts": self.etc / "preferences.d",
            "Dir::State": self.state,
            "Dir::State::status": self.state / "status",
            "Dir::Cache": self.cache,
            "Acquire::Languages": "none",
        }
        out = []
        for key, value in opts.items():
            out += ["-o", f"{key}={value}"]
        return out

    def prepare(self) -> None:
        if not os.path.isfile(self.keyring):
            sys.exit(f"Debian's archive keyring {self.keyring} is missing "
                     "(package debian-archive-keyring); pass --keyring")
        for d in (self.etc / "sources.list.d", self.etc / "preferences.d",
                  self.state / "lists" / "partial",
                  self.cache / "archives" / "partial"):
            d.mkdir(parents=True, exist_ok=True)
        (self.state / "status").write_text("")
        signed = f"[signed-by={self.keyring}]"
        lines = [f"deb {signed} {self.mirror} {self.release} main",
                 f"deb {signed} {self.mirror} {self.release}-updates main",
                 f"deb {signed} {self.mirror} {self.release}-backports main"]
        security = find_security_mirror(self.release)
        if security:
            lines.append(f"deb {signed} {security} {self.release}-security main")
        (self.etc / "sources.list").write_text("\n".join(lines) + "\n")
        # apt drops privileges to its own user while downloading; let it in.
        for d in [self.root, *self.root.rglob("*")]:
            if d.is_dir():
                d.chmod(0o755)

    def run(self, *args: str, cwd: Path | None = None) -> str:
        cmd = ["apt-get", *self._options(), *args]
        proc = subprocess.run(cmd, cwd=cwd, capture_output=True, text=True)
        if proc.returncode != 0:
            sys.exit(f"{' '.join(args)} failed:\n{proc.stdout}\n{proc.stderr}")
        return proc.stdout

    def update(self) -> None:
        self.run("update")

    def candidate_version(self, package: str) -> str:
        cmd = ["apt-cache", *self._options(), "policy", package]
        out = subprocess.run(cmd, capture_output=True, text=True, check=True).stdout
        m = re.search(r"Candidate:\s*(\S+)", out)
        if not m or m.group(1) == "(none)":
            sys.exit(f"package {package} is not available from {self.mirror}")
        return m.group(1)

    def download(self, package: str, version: str, dest: Path) -> Path:
        dest.mkdir(parents=True, exist_ok=True)
        dest.chmod(0o755)
        self.run("download", f"{package}={version}", cwd=dest)
        found = sorted(dest.glob(f"{package}_*.deb"))
        if not found:
            sys.exit(f"apt-get download left no .deb for {package}")
        return found[-1]


def unpack(deb: Path, root: Path) -> None:
    root.mkdir(parents=True, exist_ok=True)
    subprocess.run(["dpkg", "-x", str(deb), str(root)], check=True)


def run_tool(root: Path, tool: str, *args: str) -> None:
    """Runs a program unpacked under `root` against the libraries unpacked beside it."""
    libdirs = [str(p) for p in sorted(root.glob("usr/lib/*-linux-gnu")) if p.is_dir()]
    libdirs += [str(root / "usr/lib")]
    env = dict(os.environ)
    env["LD_LIBRARY_PATH"] = ":".join(libdirs + [env.get("LD_LIBRARY_PATH", "")]).rstrip(":")
    exe = root / "usr" / "bin" / tool
    if not exe.exists():
        sys.exit(f"{tool} was not unpacked")
    proc = subprocess.run([str(exe), *args], env=env, capture_output=True, text=True)
    if proc.returncode != 0:
        sys.exit(f"{tool} {' '.join(args)} failed ({proc.returncode}):\n{proc.stderr}")


def have(program: str) -> bool:
    return shutil.which(program) is not None
