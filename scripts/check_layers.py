#!/usr/bin/env python3
"""Keeps the rooms of core/src one-way.

Each folder of core/src is a room, and the rooms stand in layers (LAYERS, lowest first). A
file may include headers of its own room, of any room in a lower layer, and of the
platform layer below them all; never one of a higher layer, nor one of another room of its
own layer. Only the project's quoted includes count ("room/file.h"); a quoted include
without a folder is the file's own room.

  check_layers.py [--root DIR]   checks the tree (core/src of this checkout by default);
                                 names every include that breaks the order, exits 1 then
  check_layers.py --graph        prints the room-to-room include counts of core/src and of
                                 the folders that use it, marking the ones that point up
"""
import argparse
import collections
import os
import re
import sys

# The layer order, lowest first. Rooms of one layer do not include each other.
LAYERS = [
    ("util",),                         # text, UTF-8, logging, results, gzip
    ("json", "data", "records"),       # JSON; built-in tables; plain records shared by all
    ("config",),                       # the settings and config.json
    ("pinyin", "wubi", "input"),       # text analysis without the store
    ("dict",),                         # the store: LMDB, records, usage, lookups
    ("compose",),                      # the reading grid and sentence composition
    ("sync",),                         # the cloud sync client and the update check
    ("download",),                     # downloads of data files and releases
    ("engine", "prefs_data"),          # the candidate engine; the preferences' data access
]
# Outside core/src and below every room.
BELOW_ALL = ("platform",)
# The folders that build on core/src; only --graph reads them.
USERS = ("core/tests", "server", "tools", "prefs", "updater", "bench")

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def layer_of():
    layer = {}
    for n, rooms in enumerate(LAYERS):
        for room in rooms:
            layer[room] = n
    return layer


def includes(path):
    """(line number, included path) of each quoted include of the file."""
    with open(path, encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if m:
                yield number, m.group(1)


def sources(top):
    for folder, dirs, files in os.walk(top):
        dirs.sort()
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.join(folder, name)


def room_of_include(included, own_room):
    if "/" not in included:
        return own_room
    return included.split("/", 1)[0]


def check(root):
    """The faults of the tree under `root`, as printable lines."""
    layer = layer_of()
    faults = []
    for entry in sorted(os.listdir(root)):
        if os.path.isdir(os.path.join(root, entry)) and entry not in layer:
            faults.append(f"{os.path.join(root, entry)}: a room that the layer order does not place "
                          f"(add it to LAYERS in {os.path.relpath(__file__)})")
    for path in sources(root):
        rel = os.path.relpath(path, root)
        room = rel.split(os.sep, 1)[0] if os.sep in rel else None
        if room not in layer:
            if room is None:
                faults.append(f"{path}: a source file outside every room")
            continue
        for number, included in includes(path):
            target = room_of_include(included, room)
            if target == room or target in BELOW_ALL:
                continue
            where = f"{path}:{number}: includes {included}"
            if target not in layer:
                faults.append(f"{where}, which lies in no room of the layer order")
            elif layer[target] > layer[room]:
                faults.append(f"{where}: {target}/ lies in a higher layer than {room}/")
            elif layer[target] == layer[room]:
                faults.append(f"{where}: {target}/ and {room}/ share a layer and do not include each other")
    return faults


def graph(top):
    """Room-to-room include counts: core/src's rooms among themselves, and what the folders
    that use core/src include from it."""
    root = os.path.join(top, "core/src")
    layer = layer_of()
    rooms = set(os.listdir(root))
    edges = collections.Counter()
    for path in sources(root):
        rel = os.path.relpath(path, root)
        if os.sep not in rel:
            continue
        room = rel.split(os.sep, 1)[0]
        for _, included in includes(path):
            target = room_of_include(included, room)
            if target != room and target not in BELOW_ALL:
                edges[(room, target)] += 1
    for user in USERS:
        folder = os.path.join(top, user)
        if not os.path.isdir(folder):
            continue
        for path in sources(folder):
            for _, included in includes(path):
                target = included.split("/", 1)[0] if "/" in included else None
                if target in rooms:
                    edges[(user, target)] += 1
    lines = []
    for (a, b), count in sorted(edges.items()):
        mark = ""
        if a in layer and b in layer and layer[b] >= layer[a]:
            mark = "   <- UP" if layer[b] > layer[a] else "   <- SIDEWAYS"
        elif a in layer and b not in layer:
            mark = "   <- NO ROOM"
        lines.append(f"{a} -> {b}  {count}{mark}")
    return lines


def main():
    top = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    parser = argparse.ArgumentParser(description="Checks that core/src's rooms include only downwards.")
    parser.add_argument("--root", default=os.path.join(top, "core/src"), help="the tree to check")
    parser.add_argument("--graph", action="store_true", help="print the room-to-room include counts")
    args = parser.parse_args()
    if args.graph:
        print("\n".join(graph(top)))
        return 0
    faults = check(args.root)
    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        print(f"check_layers: {len(faults)} include(s) against the layer order", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
