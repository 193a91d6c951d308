#!/usr/bin/env python3
"""Tests of check_layers.py on small fixture trees: each tree holds one include, and the
check must reject exactly the ones against the layer order, naming the file and line."""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "check_layers.py")


def run_check(root):
    return subprocess.run([sys.executable, SCRIPT, "--root", root], capture_output=True, text=True)


def make_tree(root, files):
    for rel, text in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)


class CheckLayersTest(unittest.TestCase):
    def check_tree(self, files):
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, files)
            return run_check(root)

    def test_includes_against_the_order_are_rejected_with_file_and_line(self):
        cases = [
            # (including file, include line, what the message must say)
            ("dict/lookup.cpp", '#include "compose/compose.h"', "compose/ lies in a higher layer than dict/"),
            ("records/candidate.h", '#include "engine/engine.h"', "engine/ lies in a higher layer than records/"),
            ("config/manager.cpp", '  #  include "pinyin/custom_fuzzy.h"', "higher layer than config/"),
            ("pinyin/reading.cpp", '#include "wubi/word_code.h"', "wubi/ and pinyin/ share a layer"),
            ("engine/engine.cpp", '#include "prefs_data/settings.h"', "prefs_data/ and engine/ share a layer"),
            ("dict/lmdb.h", '#include "server/pipe.h"', "lies in no room of the layer order"),
        ]
        for path, line, said in cases:
            with self.subTest(path=path, line=line):
                result = self.check_tree({
                    path: "#pragma once\n#include <vector>\n" + line + "\n",
                    "util/log.h": "#pragma once\n",
                })
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(path + ":3: includes ", result.stderr)
                self.assertIn(said, result.stderr)

    def test_includes_along_the_order_pass(self):
        result = self.check_tree({
            "util/log.h": "#pragma once\n",
            "records/candidate.h": '#pragma once\n#include <string>\n',
            "dict/lookup.h": '#pragma once\n#include "records/candidate.h"\n#include "util/log.h"\n',
            # own room, with and without the folder; the platform layer; system headers
            "dict/lookup.cpp": ('#include "dict/lookup.h"\n#include "lookup.h"\n#include "platform/files.h"\n'
                                '#include <lmdb.h>\n// #include "engine/engine.h" in a comment is no include\n'),
            "compose/compose.cpp": '#include "dict/lookup.h"\n#include "pinyin/parser.h"\n',
            "engine/engine.cpp": '#include "compose/compose.h"\n#include "sync/run.h"\n',
            "README.md": '#include "engine/engine.h"\n',
        })
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, "")

    def test_a_room_the_order_does_not_place_is_rejected(self):
        result = self.check_tree({"newroom/thing.h": "#pragma once\n", "util/log.h": "#pragma once\n"})
        self.assertEqual(result.returncode, 1)
        self.assertIn("newroom: a room that the layer order does not place", result.stderr)

    def test_every_fault_of_a_tree_is_named(self):
        result = self.check_tree({
            "dict/a.h": '#include "compose/b.h"\n',
            "wubi/c.cpp": '#include "util/log.h"\n#include "dict/a.h"\n',
        })
        self.assertEqual(result.returncode, 1)
        self.assertIn("dict/a.h:1: includes compose/b.h", result.stderr)
        self.assertIn("wubi/c.cpp:2: includes dict/a.h", result.stderr)
        self.assertIn("check_layers: 2 include(s) against the layer order", result.stderr)

    def test_this_checkout_keeps_the_order(self):
        result = subprocess.run([sys.executable, SCRIPT], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)


if __name__ == "__main__":
    unittest.main()
