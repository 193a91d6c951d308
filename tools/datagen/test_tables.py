"""Unit tests of the table rules: /usr/bin/python3 -m unittest discover tools/datagen"""

import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

import tables  # noqa: E402

RIME_HEADER = "# comment\n---\nname: x\n...\n\n"


class SpellingTest(unittest.TestCase):
    def test_typed_syllable(self):
        cases = [("lü", "lv"), ("nü", "nv"), ("lüe", "lue"), ("nüe", "nue"), ("lve", "lue"),
                 ("nve", "nue"), ("lu:", "lv"), ("Zhong", "zhong"), ("jue", "jue")]
        for given, want in cases:
            with self.subTest(given=given):
                self.assertEqual(tables.typed_syllable(given), want)


class ReadingTablesTest(unittest.TestCase):
    def test_reading_frequencies_filter_and_order(self):
        rime = tables.rime_entries(RIME_HEADER + "\n".join([
            "的\tdi\t1589", "的\tde\t4828294", "女\tnü\t20", "女\tnv\t2",
            "嗯\tng\t9",      # untypable reading
            "〇\tling\t248",  # outside the basic CJK block
            "鼥\tba\t0",      # never seen
            "#中\tzhong\t5",  # commented out
            "中国\tzhong guo\t7",  # a word, not a character
        ]))
        freq = tables.reading_frequencies(rime)
        self.assertEqual(tables.reading_frequency_lines(freq),
                         ["女\tnv\t22", "的\tde\t4828294", "的\tdi\t1589"])

    def test_readings_table_keeps_default_first(self):
        go = 'var PinyinDict = map[int]string{\n\t0x7684: "de,dī,dí,dì",\n\t0x4E2D: "zhōng,zhòng",\n}'
        self.assertEqual(tables.readings_table(tables.go_pinyin_readings(go)),
                         ["中\tzhōng,zhòng", "的\tde,dī,dí,dì"])

    def test_traditional_table_sorted_by_code_point(self):
        dump = "鉴\t鑑 鑒\n台\t臺 檯 颱 台\n\nbroken line\n"
        self.assertEqual(tables.traditional_table(dump), ["台\t臺 檯 颱 台", "鉴\t鑑 鑒"])


class ScaleTest(unittest.TestCase):
    def test_factor_is_lower_median_of_shared_words(self):
        rime = {"甲乙": 200, "丙丁": 300, "戊己": 1000, "庚辛": 50, "只此": 500}
        jieba = {"甲乙": 100, "丙丁": 100, "戊己": 100, "庚辛": 100, "壬癸": 100}
        # 庚辛 is below the minimum count, 只此 and 壬癸 are not shared.
        self.assertEqual(tables.scale_factor(rime, jieba), 3.0)

    def test_word_frequencies_one_scale(self):
        char_freq = {("的", "de"): 100, ("的", "di"): 5, ("了", "le"): 50}
        rime_words = {"你好": 40}
        jieba = {"的": 1, "了": 90, "你好": 2, "世界": 10, "一": 3, "x" * 23: 5, "a b": 5}
        freq = tables.word_frequencies(char_freq, rime_words, jieba, 1.5)
        self.assertEqual(freq, {"的": 105, "了": 50, "你好": 40, "世界": 15, "一": 5})

    def test_scaled_stays_within_u32_and_above_zero(self):
        self.assertEqual(tables.scaled(1, 0.1), 1)
        self.assertEqual(tables.scaled(4_000_000_000, 2.0), tables.U32_MAX)
        self.assertEqual(tables.scaled(3, 1.5), 5)


class PinyinWordsTest(unittest.TestCase):
    def test_merge_and_order(self):
        rime = tables.rime_entries(RIME_HEADER + "\n".join([
            "西安\txi an\t30", "先\txian\t900", "绿色\tlü se\t0", "嗯\tng\t5",
        ]))
        libime = [("西安", ["xi", "an"]), ("鲜", ["xian"]), ("略微", ["lve", "wei"]),
                  ("仙人", ["xian", "ren"]), ("错配", ["cuo"])]
        lines = tables.pinyin_word_lines(
            tables.pinyin_words(rime, libime, {"略微": 77, "鲜": 500}))
        self.assertEqual(lines, ["略微\tlue wei\t77", "绿色\tlv se\t1", "先\txian\t900",
                                 "西安\txi an\t30", "鲜\txian\t1", "仙人\txian ren\t1"])


class WubiTest(unittest.TestCase):
    def test_wubi86_weight_order_and_filters(self):
        rime = tables.rime_entries(RIME_HEADER + "\n".join([
            "恭恭敬敬\taaaa\t672000", "工\taaaa\t551000000", "㠭\taaaa\t6160",
            "工\ta\t99454797\taa", "⒈\tzzd\t1000", "x\tabcde\t1", "y\tA1\t1",
            "戈\taaaa\t6160",
        ]))
        self.assertEqual(tables.wubi86_lines(rime),
                         ["a\t工", "aaaa\t工", "aaaa\t恭恭敬敬", "aaaa\t㠭", "aaaa\t戈"])

    def test_wubi98_stable_by_word_frequency(self):
        pairs = [("aaaa", "工"), ("aaaa", "藏匿"), ("aaaa", "花花草草"), ("aaaa", "恭恭敬敬"),
                 ("a", "戈"), ("a", "工"), ("aaaa", "工"), ("zz", "符")]
        freq = {"工": 100, "恭恭敬敬": 5, "戈": 10}
        self.assertEqual(tables.wubi98_lines(pairs, freq),
                         ["a\t工", "a\t戈", "aaaa\t工", "aaaa\t恭恭敬敬", "aaaa\t藏匿",
                          "aaaa\t花花草草"])

    def test_chars_without_long_code(self):
        self.assertEqual(tables.chars_without_long_code(["a\t工", "aaaa\t工", "b\t了", "bb\t了"]),
                         ["了"])


class SourceParsersTest(unittest.TestCase):
    def test_libime_dumps(self):
        table = "KeyCode=abc\n[Rule]\ne2=p11\n[Data]\na 工\naaaa 藏匿\n"
        self.assertEqual(tables.libime_table_dump(table), [("a", "工"), ("aaaa", "藏匿")])
        self.assertEqual(tables.libime_pinyin_dump("你好 ni'hao 0\n"), [("你好", ["ni", "hao"])])

    def test_jieba_keeps_larger_count(self):
        self.assertEqual(tables.jieba_counts("的 318825 uj\n的 5 x\nbad\n"), {"的": 318825})

    def test_rime_entries_need_header_end(self):
        with self.assertRaises(ValueError):
            tables.rime_entries("a\tb\t1\n")


if __name__ == "__main__":
    unittest.main()
