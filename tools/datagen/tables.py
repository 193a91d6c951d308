"""Turning the Debian dictionary sources into Zelm's text tables.

Everything here is a pure function from source text to lines, so the output
depends only on the input files: a rerun on the same packages gives the same
bytes. Sorting always ends in a total order (never on hash or set order).
"""

from __future__ import annotations

import re
from collections import defaultdict

U32_MAX = 4294967295
# Words longer than this are phrases or sentences, not words a user types as a unit.
MAX_WORD_CHARS = 22
# LMDB's default maximum key size; a word is a key of the frequency database.
MAX_KEY_BYTES = 511

# The pinyin syllables the input parser accepts, in the typed spelling
# (ü typed as v in lv/nv and as u in lue/nue). A key that uses any other
# syllable could never be typed, so entries with one are left out.
SYLLABLES = frozenset("""
a ai an ang ao e ei en eng er o ou
ba bai ban bang bao bei ben beng bi bian biao bie bin bing bo bu
pa pai pan pang pao pei pen peng pi pian piao pie pin ping po pou pu
ma mai man mang mao me mei men meng mi mian miao mie min ming miu mo mou mu
fa fan fang fei fen feng fo fou fu
da dai dan dang dao de dei den deng di dia dian diao die ding diu dong dou du duan dui dun duo
ta tai tan tang tao te teng ti tian tiao tie ting tong tou tu tuan tui tun tuo
na nai nan nang nao ne nei nen neng ni nia nian niang niao nie nin ning niu nong nou nu nuan nue nuo nv
la lai lan lang lao le lei leng li lia lian liang liao lie lin ling liu lo long lou lu luan lue lun luo lv
ga gai gan gang gao ge gei gen geng gong gou gu gua guai guan guang gui gun guo
ka kai kan kang kao ke kei ken keng kong kou ku kua kuai kuan kuang kui kun kuo
ha hai han hang hao he hei hen heng hong hou hu hua huai huan huang hui hun huo
ji jia jian jiang jiao jie jin jing jiong jiu ju juan jue jun
qi qia qian qiang qiao qie qin qing qiong qiu qu quan que qun
xi xia xian xiang xiao xie xin xing xiong xiu xu xuan xue xun
zha zhai zhan zhang zhao zhe zhei zhen zheng zhi zhong zhou zhu zhua zhuai zhuan zhuang zhui zhun zhuo
cha chai chan chang chao che chen cheng chi chong chou chu chua chuai chuan chuang chui chun chuo
sha shai shan shang shao she shei shen sheng shi shou shu shua shuai shuan shuang shui shun shuo
ran rang rao re ren reng ri rong rou ru rua ruan rui run ruo
za zai zan zang zao ze zei zen zeng zi zong zou zu zuan zui zun zuo
ca cai can cang cao ce cen ceng ci cong cou cu cuan cui cun cuo
sa sai san sang sao se sen seng si song sou su suan sui sun suo
ya yan yang yao ye yi yin ying yo yong you yu yuan yue yun
wa wai wan wang wei wen weng wo wu
""".split())

WUBI_CODE = re.compile(r"[a-z]{1,4}")


def is_cjk_basic(ch: str) -> bool:
    return len(ch) == 1 and 0x4E00 <= ord(ch) <= 0x9FFF


def typed_syllable(syllable: str) -> str:
    """The spelling a user types: ü (or u:) becomes v, then lve/nve become lue/nue."""
    s = syllable.strip().lower().replace("ü", "v").replace("u:", "v")
    return s.replace("lve", "lue").replace("nve", "nue")


def plain_word(word: str) -> bool:
    """A word that fits every table: non-empty, no white space or control character."""
    return bool(word) and not any(c.isspace() or ord(c) < 0x20 for c in word)


def storable_word(word: str) -> bool:
    return (plain_word(word) and len(word) <= MAX_WORD_CHARS
            and len(word.encode("utf-8")) <= MAX_KEY_BYTES)


def clamp_u32(n: int) -> int:
    return max(0, min(U32_MAX, n))


# ---------------------------------------------------------------- sources


def rime_entries(text: str) -> list[list[str]]:
    """The body lines of a Rime dictionary (after the '...' header end), split at TAB."""
    lines = text.split("\n")
    try:
        start = lines.index("...") + 1
    except ValueError:
        raise ValueError("no '...' line ends the Rime dictionary header")
    out = []
    for line in lines[start:]:
        line = line.rstrip("\r")
        if not line or line.startswith("#"):
            continue
        out.append(line.split("\t"))
    return out


def go_pinyin_readings(go_source: str) -> dict[int, list[str]]:
    """Code point -> tone-marked readings, default first, from go-pinyin's pinyin_dict.go."""
    out: dict[int, list[str]] = {}
    for cp, readings in re.findall(r"0x([0-9A-Fa-f]+):\s*\"([^\"]*)\"", go_source):
        rs = [r.strip() for r in readings.split(",") if r.strip()]
        if rs:
            out[int(cp, 16)] = rs
    if not out:
        raise ValueError("no readings found in the go-pinyin table")
    return out


def jieba_counts(text: str) -> dict[str, int]:
    """jieba's dict.txt: 'word count tag' per line. A repeated word keeps its larger count."""
    out: dict[str, int] = {}
    for line in text.split("\n"):
        parts = line.strip().split(" ")
        if len(parts) < 2 or not parts[1].isdigit():
            continue
        out[parts[0]] = max(out.get(parts[0], 0), int(parts[1]))
    return out


def libime_table_dump(text: str) -> list[tuple[str, str]]:
    """(code, word) pairs of the [Data] section of a `libime_tabledict -d` dump, in order."""
    out = []
    in_data = False
    for line in text.split("\n"):
        line = line.rstrip("\r")
        if line.startswith("[") and line.endswith("]"):
            in_data = line == "[Data]"
            continue
        if in_data and " " in line:
            code, word = line.split(" ", 1)
            out.append((code, word))
    return out


def libime_pinyin_dump(text: str) -> list[tuple[str, list[str]]]:
    """(word, syllables) of a `libime_pinyindict -d` dump: 'word syl'syl cost' per line."""
    out = []
    for line in text.split("\n"):
        parts = line.rstrip("\r").split(" ")
        if len(parts) < 2:
            continue
        out.append((parts[0], parts[1].split("'")))
    return out


# ---------------------------------------------------------------- tables


def traditional_table(dump: str) -> list[str]:
    """'simplified TAB traditional forms' lines of an OpenCC text dictionary, by code point."""
    rows = {}
    for line in dump.split("\n"):
        line = line.rstrip("\r")
        if "\t" not in line:
            continue
        key, forms = line.split("\t", 1)
        forms = " ".join(forms.split())
        if key and forms:
            rows[key] = forms
    return [f"{k}\t{rows[k]}" for k in sorted(rows)]


def readings_table(readings: dict[int, list[str]]) -> list[str]:
    return [f"{chr(cp)}\t{','.join(rs)}" for cp, rs in sorted(readings.items())]


def reading_frequencies(rime: list[list[str]]) -> dict[tuple[str, str], int]:
    """(character, typed reading) -> count from the one-character lines of a Rime pinyin
    dictionary. Kept: characters of the basic CJK block, readings that can be typed, counts
    above zero (a zero count says the character was never seen; ln(0) has no place in a
    score). Two lines for the same pair add up."""
    out: dict[tuple[str, str], int] = defaultdict(int)
    for fields in rime:
        if len(fields) < 3 or not is_cjk_basic(fields[0]) or not fields[2].isdigit():
            continue
        reading = typed_syllable(fields[1])
        count = int(fields[2])
        if reading in SYLLABLES and count > 0:
            out[(fields[0], reading)] = clamp_u32(out[(fields[0], reading)] + count)
    return dict(out)


def reading_frequency_lines(freq: dict[tuple[str, str], int]) -> list[str]:
    keys = sorted(freq, key=lambda k: (ord(k[0]), k[1]))
    return [f"{c}\t{r}\t{freq[(c, r)]}" for c, r in keys]


def rime_word_counts(rime: list[list[str]]) -> dict[str, int]:
    """Multi-character word -> count (summed over its readings) of a Rime pinyin dictionary."""
    out: dict[str, int] = defaultdict(int)
    for fields in rime:
        if len(fields) >= 3 and len(fields[0]) > 1 and fields[2].isdigit():
            out[fields[0]] += int(fields[2])
    return {w: c for w, c in out.items() if c > 0}


# One scale. The sentence composer weighs single characters by ln(count) from the
# reading-frequency data and words by their static frequency, so both must count the
# same thing. The reading-frequency data (Rime's pinyin_simp) counts characters and
# words of one corpus on one scale; jieba counts another corpus and, because its
# segmenter gives most character occurrences to the words around them, counts single
# characters far too low (的 below 了). So:
#   1. single characters take the reading-frequency counts, summed over their readings;
#   2. jieba is brought onto that scale by one factor: the median of the ratio
#      rime count / jieba count over the multi-character words both list, each with a
#      count of at least SCALE_MIN_COUNT (rarer words are mostly rounding noise);
#   3. multi-character words that the reading-frequency source lists keep its count,
#      which is already on the scale; every other jieba word gets round(jieba * factor),
#      at least 1;
#   4. characters of jieba that the reading-frequency data lacks are scaled as in 3.
SCALE_MIN_COUNT = 100


def scale_factor(rime_words: dict[str, int], jieba: dict[str, int]) -> float:
    ratios = sorted(rime_words[w] / jieba[w] for w in rime_words
                    if len(w) > 1 and rime_words[w] >= SCALE_MIN_COUNT
                    and jieba.get(w, 0) >= SCALE_MIN_COUNT)
    if not ratios:
        raise ValueError("the two frequency sources share no words to scale by")
    # The lower median is one of the ratios itself: no averaging, no rounding drift.
    return ratios[(len(ratios) - 1) // 2]


def scaled(count: int, factor: float) -> int:
    return clamp_u32(max(1, int(count * factor + 0.5)))


def word_frequencies(char_freq: dict[tuple[str, str], int], rime_words: dict[str, int],
                     jieba: dict[str, int], factor: float) -> dict[str, int]:
    out: dict[str, int] = {}
    for (ch, _), count in char_freq.items():
        out[ch] = clamp_u32(out.get(ch, 0) + count)
    for word, count in rime_words.items():
        out.setdefault(word, clamp_u32(count))
    for word, count in jieba.items():
        if word not in out:
            out[word] = scaled(count, factor)
    return {w: c for w, c in out.items() if storable_word(w) and c > 0}


def word_frequency_lines(freq: dict[str, int]) -> list[str]:
    # Python orders str by code point, which is also the UTF-8 byte order of the store.
    return [f"{w}\t{freq[w]}" for w in sorted(freq)]


def pinyin_words(rime: list[list[str]], libime: list[tuple[str, list[str]]],
                 word_freq: dict[str, int]) -> dict[tuple[str, tuple[str, ...]], int]:
    """(word, typed syllables) -> count.

    Rime's entries bring their own counts (on the common scale; a zero count is raised to 1
    so that every entry can be scored). libime's entries that Rime lacks take the word's
    count in the word-frequency list, or 1 when it has none; a single character there
    always takes 1, since libime lists rare readings that the character's total count
    would overstate. Entries whose syllables cannot be typed, or whose syllable count
    differs from the word's length, are left out."""
    out: dict[tuple[str, tuple[str, ...]], int] = {}

    def usable(word: str, syllables: tuple[str, ...]) -> bool:
        return (storable_word(word) and len(syllables) == len(word)
                and all(s in SYLLABLES for s in syllables))

    for fields in rime:
        if len(fields) < 3 or not fields[2].isdigit():
            continue
        key = (fields[0], tuple(typed_syllable(s) for s in fields[1].split()))
        if usable(*key):
            out[key] = clamp_u32(max(1, out.get(key, 0) + int(fields[2])))
    for word, syllables in libime:
        key = (word, tuple(typed_syllable(s) for s in syllables))
        if key in out or not usable(*key):
            continue
        out[key] = 1 if len(word) == 1 else word_freq.get(word, 1)
    return out


def pinyin_word_lines(words: dict[tuple[str, tuple[str, ...]], int]) -> list[str]:
    """Grouped by the store key (syllables joined), most frequent first within a key."""
    keys = sorted(words, key=lambda k: ("".join(k[1]), -words[k], k[0], k[1]))
    return [f"{w}\t{' '.join(s)}\t{words[(w, s)]}" for w, s in keys]


def usable_wubi(code: str, word: str) -> bool:
    # Codes starting with zz are the table's symbol pages, not words.
    return bool(WUBI_CODE.fullmatch(code)) and not code.startswith("zz") and plain_word(word)


def wubi86_lines(rime: list[list[str]]) -> list[str]:
    """'code TAB word' lines, by code, within a code by the table's weight (largest first,
    table order among equal weights). Every code of a character is kept, its full code too."""
    best: dict[tuple[str, str], tuple[int, int]] = {}
    for index, fields in enumerate(rime):
        if len(fields) < 2:
            continue
        word, code = fields[0], fields[1]
        weight = int(fields[2]) if len(fields) > 2 and fields[2].isdigit() else 0
        if not usable_wubi(code, word):
            continue
        old = best.get((code, word))
        if old is None or weight > old[0]:
            best[(code, word)] = (weight, old[1] if old else index)
    keys = sorted(best, key=lambda k: (k[0], -best[k][0], best[k][1]))
    return [f"{code}\t{word}" for code, word in keys]


def wubi98_lines(pairs: list[tuple[str, str]], word_freq: dict[str, int]) -> list[str]:
    """As wubi86_lines, but the table has no weights: within a code the words are sorted
    stably by the word-frequency list (absent words count 0 and keep their table order)."""
    first: dict[tuple[str, str], int] = {}
    for index, (code, word) in enumerate(pairs):
        if usable_wubi(code, word) and (code, word) not in first:
            first[(code, word)] = index
    keys = sorted(first, key=lambda k: (k[0], -word_freq.get(k[1], 0), first[k]))
    return [f"{code}\t{word}" for code, word in keys]


def chars_without_long_code(lines: list[str]) -> list[str]:
    """Characters whose longest code has fewer than three letters: a table that lost
    full codes would show up here."""
    longest: dict[str, int] = defaultdict(int)
    for line in lines:
        code, word = line.split("\t")
        if len(word) == 1:
            longest[word] = max(longest[word], len(code))
    return sorted(ch for ch, n in longest.items() if n < 3)
