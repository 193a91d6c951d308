#!/usr/bin/python3
"""Regenerates Zelm's text tables in data/ from Debian's dictionary packages.

    /usr/bin/python3 tools/datagen/generate.py [--work DIR] [--out DIR] [--keep]

Downloads the source packages (and the programs that dump their binary
dictionaries) with apt-get into a scratch folder, unpacks them there with
dpkg -x, writes the tables and copies each source package's copyright file to
data/licenses/. Nothing is installed and the system's apt configuration is not
changed. The data packages are pinned to the versions below, so a rerun gives
byte-identical tables; after changing a version, rerun and review the diff.
"""

from __future__ import annotations

import argparse
import hashlib
import shutil
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

import debfetch  # noqa: E402
import tables  # noqa: E402

RELEASE = "bookworm"

# Packages whose content ends up in data/: pinned.
DATA_PACKAGES = {
    "libopencc1.1": "1.1.6+ds1-1",
    "golang-github-mozillazg-go-pinyin-dev": "0.19.0+ds.1-1+b6",
    "rime-data-pinyin-simp": "0.0~git20230104.52b9c75-1",
    "python3-jieba": "0.42.1-3",
    "rime-data-wubi": "0.0~git20200908.f1876f0-3",
    "fcitx5-table-wubi98": "5.1.7-1~bpo12+1",  # bookworm-backports
    "libime-data": "1.0.16-1",
}

# Programs that dump the binary dictionaries, with the libraries they load: whatever
# version the release offers (they only read the files).
TOOL_PACKAGES = [
    "opencc", "libmarisa0",
    "libime-bin", "libimecore0", "libimepinyin0", "libimetable0", "libfcitx5utils2",
    "libboost-iostreams1.74.0", "libboost-regex1.74.0",
]

OUTPUTS = {
    "traditional": "traditional.txt",
    "readings": "readings.txt",
    "reading_freq": "reading_freq.txt",
    "word_freq": "word_freq.txt",
    "wubi86": "wubi86.txt",
    "wubi98": "wubi98.txt",
    "pinyin_words": "pinyin_words.txt",
}


def read(path: Path) -> str:
    return path.read_text(encoding="utf-8")


def write_lines(path: Path, lines: list[str]) -> None:
    data = "".join(line + "\n" for line in lines).encode("utf-8")
    tmp = path.with_suffix(path.suffix + ".tmp")
    tmp.write_bytes(data)
    tmp.replace(path)
    print(f"  {path.name}: {len(lines)} lines, {len(data)} bytes")


def fetch(work: Path, mirror: str | None, keyring: str) -> tuple[Path, dict[str, str]]:
    mirror = mirror or debfetch.find_debian_mirror(RELEASE)
    print(f"mirror {mirror}, scratch {work}")
    apt = debfetch.PrivateApt(work / "apt", RELEASE, mirror, keyring)
    apt.prepare()
    apt.update()
    debs = work / "debs"
    root = work / "root"
    if root.exists():
        shutil.rmtree(root)
    versions = {}
    for package, version in DATA_PACKAGES.items():
        debfetch.unpack(apt.download(package, version, debs), root)
        versions[package] = version
    for package in TOOL_PACKAGES:
        version = apt.candidate_version(package)
        debfetch.unpack(apt.download(package, version, debs), root)
    return root, versions


def dump_binaries(root: Path, work: Path) -> dict[str, Path]:
    dumps = work / "dumps"
    dumps.mkdir(exist_ok=True)
    out = {"opencc": dumps / "STCharacters.txt", "wubi98": dumps / "wubi98.txt",
           "sc": dumps / "sc.txt"}
    debfetch.run_tool(root, "opencc_dict", "-f", "ocd2", "-t", "text",
                      "-i", str(root / "usr/share/opencc/STCharacters.ocd2"),
                      "-o", str(out["opencc"]))
    debfetch.run_tool(root, "libime_tabledict", "-d",
                      str(root / "usr/share/fcitx5/table/wubi98.main.dict"), str(out["wubi98"]))
    debfetch.run_tool(root, "libime_pinyindict", "-d",
                      str(root / "usr/share/libime/sc.dict"), str(out["sc"]))
    return out


def build(root: Path, dumps: dict[str, Path], out: Path) -> None:
    share = root / "usr/share"
    rime_pinyin = tables.rime_entries(read(share / "rime-data/pinyin_simp.dict.yaml"))
    rime_wubi = tables.rime_entries(read(share / "rime-data/wubi86.dict.yaml"))
    go = read(share / "gocode/src/github.com/mozillazg/go-pinyin/pinyin_dict.go")
    jieba = tables.jieba_counts(read(root / "usr/lib/python3/dist-packages/jieba/dict.txt"))

    write_lines(out / OUTPUTS["traditional"], tables.traditional_table(read(dumps["opencc"])))
    write_lines(out / OUTPUTS["readings"],
                tables.readings_table(tables.go_pinyin_readings(go)))

    char_freq = tables.reading_frequencies(rime_pinyin)
    write_lines(out / OUTPUTS["reading_freq"], tables.reading_frequency_lines(char_freq))

    rime_words = tables.rime_word_counts(rime_pinyin)
    factor = tables.scale_factor(rime_words, jieba)
    print(f"  jieba counts scaled by {factor!r}")
    word_freq = tables.word_frequencies(char_freq, rime_words, jieba, factor)
    write_lines(out / OUTPUTS["word_freq"], tables.word_frequency_lines(word_freq))

    wubi86 = tables.wubi86_lines(rime_wubi)
    wubi98 = tables.wubi98_lines(tables.libime_table_dump(read(dumps["wubi98"])), word_freq)
    for name, lines in (("wubi86", wubi86), ("wubi98", wubi98)):
        short = tables.chars_without_long_code(lines)
        if short:
            print(f"  warning: {name}: {len(short)} characters without a 3- or 4-letter "
                  f"code, e.g. {''.join(short[:20])}")
        write_lines(out / OUTPUTS[name], lines)

    pinyin = tables.pinyin_words(rime_pinyin, tables.libime_pinyin_dump(read(dumps["sc"])),
                                 word_freq)
    write_lines(out / OUTPUTS["pinyin_words"], tables.pinyin_word_lines(pinyin))


def copy_licences(root: Path, out: Path, versions: dict[str, str]) -> None:
    lic = out / "licenses"
    lic.mkdir(exist_ok=True)
    for package in DATA_PACKAGES:
        src = root / "usr/share/doc" / package / "copyright"
        shutil.copyfile(src, lic / f"{package}.copyright")
    lines = [f"{p}\t{v}" for p, v in sorted(versions.items())]
    for name in sorted(OUTPUTS.values()):
        digest = hashlib.sha256((out / name).read_bytes()).hexdigest()
        lines.append(f"{name}\tsha256:{digest}")
    write_lines(out / "sources.txt", lines)


def main() -> None:
    here = Path(__file__).resolve().parent
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[1])
    parser.add_argument("--work", type=Path, help="scratch folder (default: a new one in /tmp)")
    parser.add_argument("--out", type=Path, default=here.parent.parent / "data",
                        help="where the tables go (default: the repository's data/)")
    parser.add_argument("--mirror", help="Debian mirror (default: the one apt is set up with)")
    parser.add_argument("--keyring", default=debfetch.DEFAULT_KEYRING)
    parser.add_argument("--keep", action="store_true", help="keep the scratch folder")
    args = parser.parse_args()

    for program in ("apt-get", "apt-cache", "dpkg"):
        if not debfetch.have(program):
            sys.exit(f"{program} is needed")
    work = args.work or Path(tempfile.mkdtemp(prefix="zelm-datagen-"))
    work.mkdir(parents=True, exist_ok=True)
    args.out.mkdir(parents=True, exist_ok=True)
    try:
        root, versions = fetch(work, args.mirror, args.keyring)
        dumps = dump_binaries(root, work)
        print(f"writing {args.out}")
        build(root, dumps, args.out)
        copy_licences(root, args.out, versions)
    finally:
        if not args.keep and args.work is None:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
