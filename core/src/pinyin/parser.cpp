#include "pinyin/parser.h"

#include <array>
#include <cstdint>

#include "util/utf8.h"

namespace zelm {
namespace {

// Grouped by initial; the order carries no meaning.
constexpr std::string_view SYLLABLE_LIST[] = {
    // no initial
    "a", "ai", "an", "ang", "ao", "e", "ei", "en", "eng", "er", "o", "ou",
    // b
    "ba", "bai", "ban", "bang", "bao", "bei", "ben", "beng", "bi", "bian", "biao", "bie", "bin", "bing", "bo", "bu",
    // p
    "pa", "pai", "pan", "pang", "pao", "pei", "pen", "peng", "pi", "pian", "piao", "pie", "pin", "ping", "po", "pou",
    "pu",
    // m
    "ma", "mai", "man", "mang", "mao", "me", "mei", "men", "meng", "mi", "mian", "miao", "mie", "min", "ming", "miu",
    "mo", "mou", "mu",
    // f
    "fa", "fan", "fang", "fei", "fen", "feng", "fo", "fou", "fu",
    // d
    "da", "dai", "dan", "dang", "dao", "de", "dei", "den", "deng", "di", "dia", "dian", "diao", "die", "ding", "diu",
    "dong", "dou", "du", "duan", "dui", "dun", "duo",
    // t
    "ta", "tai", "tan", "tang", "tao", "te", "teng", "ti", "tian", "tiao", "tie", "ting", "tong", "tou", "tu", "tuan",
    "tui", "tun", "tuo",
    // n
    "na", "nai", "nan", "nang", "nao", "ne", "nei", "nen", "neng", "ni", "nia", "nian", "niang", "niao", "nie", "nin",
    "ning", "niu", "nong", "nou", "nu", "nuan", "nue", "nuo", "nv",
    // l
    "la", "lai", "lan", "lang", "lao", "le", "lei", "leng", "li", "lia", "lian", "liang", "liao", "lie", "lin",
    "ling", "liu", "lo", "long", "lou", "lu", "luan", "lue", "lun", "luo", "lv",
    // g
    "ga", "gai", "gan", "gang", "gao", "ge", "gei", "gen", "geng", "gong", "gou", "gu", "gua", "guai", "guan",
    "guang", "gui", "gun", "guo",
    // k
    "ka", "kai", "kan", "kang", "kao", "ke", "kei", "ken", "keng", "kong", "kou", "ku", "kua", "kuai", "kuan",
    "kuang", "kui", "kun", "kuo",
    // h
    "ha", "hai", "han", "hang", "hao", "he", "hei", "hen", "heng", "hong", "hou", "hu", "hua", "huai", "huan",
    "huang", "hui", "hun", "huo",
    // j
    "ji", "jia", "jian", "jiang", "jiao", "jie", "jin", "jing", "jiong", "jiu", "ju", "juan", "jue", "jun",
    // q
    "qi", "qia", "qian", "qiang", "qiao", "qie", "qin", "qing", "qiong", "qiu", "qu", "quan", "que", "qun",
    // x
    "xi", "xia", "xian", "xiang", "xiao", "xie", "xin", "xing", "xiong", "xiu", "xu", "xuan", "xue", "xun",
    // zh
    "zha", "zhai", "zhan", "zhang", "zhao", "zhe", "zhei", "zhen", "zheng", "zhi", "zhong", "zhou", "zhu", "zhua",
    "zhuai", "zhuan", "zhuang", "zhui", "zhun", "zhuo",
    // ch
    "cha", "chai", "chan", "chang", "chao", "che", "chen", "cheng", "chi", "chong", "chou", "chu", "chua", "chuai",
    "chuan", "chuang", "chui", "chun", "chuo",
    // sh
    "sha", "shai", "shan", "shang", "shao", "she", "shei", "shen", "sheng", "shi", "shou", "shu", "shua", "shuai",
    "shuan", "shuang", "shui", "shun", "shuo",
    // r
    "ran", "rang", "rao", "re", "ren", "reng", "ri", "rong", "rou", "ru", "rua", "ruan", "rui", "run", "ruo",
    // z
    "za", "zai", "zan", "zang", "zao", "ze", "zei", "zen", "zeng", "zi", "zong", "zou", "zu", "zuan", "zui", "zun",
    "zuo",
    // c
    "ca", "cai", "can", "cang", "cao", "ce", "cen", "ceng", "ci", "cong", "cou", "cu", "cuan", "cui", "cun", "cuo",
    // s
    "sa", "sai", "san", "sang", "sao", "se", "sen", "seng", "si", "song", "sou", "su", "suan", "sui", "sun", "suo",
    // y
    "ya", "yan", "yang", "yao", "ye", "yi", "yin", "ying", "yo", "yong", "you", "yu", "yuan", "yue", "yun",
    // w
    "wa", "wai", "wan", "wang", "wei", "wen", "weng", "wo", "wu",
    // lone vowels: valid pieces, but counted against a split
    "i", "u", "v",
};
static_assert(std::size(SYLLABLE_LIST) == 414);

constexpr std::size_t LONGEST_SYLLABLE = 6;

struct ParseCost {
    std::uint64_t uncovered = 0;
    std::uint64_t lone_vowels = 0;
    std::uint64_t pieces = 0;
    std::uint64_t piece_len = 0;
};

bool cheaper(const ParseCost& a, const ParseCost& b) {
    if (a.uncovered != b.uncovered) return a.uncovered < b.uncovered;
    if (a.lone_vowels != b.lone_vowels) return a.lone_vowels < b.lone_vowels;
    return a.pieces < b.pieces;
}

bool is_lone_vowel(std::string_view piece) { return piece == "i" || piece == "u" || piece == "v"; }

// The syllables as a tree of lower-case letters, so that the syllables starting at one
// place of a text are all found in one walk of at most six steps, where a set would be
// asked six times with a hash of each piece. Every parse asks this for every place.
class SyllableTree {
public:
    SyllableTree() {
        nodes_.emplace_back();
        for (std::string_view syllable : SYLLABLE_LIST) {
            std::size_t node = 0;
            for (char c : syllable) {
                const auto letter = static_cast<std::size_t>(c - 'a');
                if (nodes_[node].next[letter] == 0) {
                    nodes_[node].next[letter] = static_cast<std::uint16_t>(nodes_.size());
                    nodes_.emplace_back();
                }
                node = nodes_[node].next[letter];
            }
            nodes_[node].syllable = true;
        }
    }

    // Bit k set: the k bytes of `text` from `at` on are a syllable (lower-case only).
    unsigned lengths_at(std::string_view text, std::size_t at) const {
        unsigned lengths = 0;
        std::size_t node = 0;
        for (std::size_t k = 1; k <= LONGEST_SYLLABLE && at + k <= text.size(); ++k) {
            const char c = text[at + k - 1];
            if (c < 'a' || c > 'z') break;
            node = nodes_[node].next[static_cast<std::size_t>(c - 'a')];
            if (node == 0) break;
            if (nodes_[node].syllable) lengths |= 1u << k;
        }
        return lengths;
    }

private:
    struct Node {
        std::array<std::uint16_t, 26> next{};  // 0: no syllable goes on with this letter
        bool syllable = false;
    };
    std::vector<Node> nodes_;
};

const SyllableTree& syllable_tree() {
    static const SyllableTree tree;
    return tree;
}

}  // namespace

const std::unordered_set<std::string_view>& valid_syllables() {
    static const std::unordered_set<std::string_view> set = [] {
        std::unordered_set<std::string_view> s;
        s.reserve(std::size(SYLLABLE_LIST));
        for (std::string_view syl : SYLLABLE_LIST) s.insert(syl);
        return s;
    }();
    return set;
}

bool is_valid_syllable(std::string_view piece) { return valid_syllables().contains(piece); }

void append_lowercase(std::string_view chars, std::string& out) {
    out.reserve(out.size() + chars.size());
    for (char c : chars) out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
}

std::vector<std::string> parse_pinyin(std::string_view text) {
    std::vector<std::string> pieces;
    if (text.empty()) return pieces;
    const SyllableTree& syllables = syllable_tree();

    // Byte offset of every character, plus the end. A malformed byte counts as one
    // character, so every byte lands in exactly one piece.
    std::vector<std::size_t> offset;
    offset.reserve(text.size() + 1);
    for (std::size_t pos = 0; pos < text.size();) {
        offset.push_back(pos);
        std::size_t len = 1;
        utf8::decode_at(text, pos, &len);
        pos += len;
    }
    const std::size_t n = offset.size();
    offset.push_back(text.size());

    std::string matching;
    append_lowercase(text, matching);  // ASCII folding keeps every byte offset

    std::vector<ParseCost> best(n + 1);
    for (std::size_t i = n; i-- > 0;) {
        bool have = false;
        ParseCost chosen;
        // A piece of `len` characters is a syllable only when they are `len` letters.
        const unsigned lengths = syllables.lengths_at(matching, offset[i]);
        for (std::size_t len = std::min(LONGEST_SYLLABLE, n - i); len >= 1; --len) {
            std::string_view piece(matching.data() + offset[i], offset[i + len] - offset[i]);
            ParseCost c = best[i + len];
            if ((lengths >> len) & 1u) {
                c.pieces += 1;
                if (is_lone_vowel(piece)) c.lone_vowels += 1;
            } else if (len == 1) {
                c.uncovered += 1;
                c.pieces += 1;
            } else {
                continue;
            }
            c.piece_len = len;
            // Longer pieces are tried first and keep their place on a tie.
            if (!have || cheaper(c, chosen)) {
                chosen = c;
                have = true;
            }
        }
        best[i] = chosen;
    }

    for (std::size_t i = 0; i < n;) {
        const std::size_t len = static_cast<std::size_t>(best[i].piece_len);
        pieces.emplace_back(text.substr(offset[i], offset[i + len] - offset[i]));
        i += len;
    }
    return pieces;
}

std::vector<std::vector<std::string>> syllable_splits(std::string_view text, std::size_t pieces,
                                                      std::size_t limit) {
    std::vector<std::vector<std::string>> splits;
    const std::size_t n = text.size();
    // Each syllable takes at least one byte; a longer ask than that cannot be met.
    if (limit == 0 || pieces == 0 || n == 0 || pieces > n) return splits;
    const SyllableTree& syllables = syllable_tree();
    std::string matching;
    append_lowercase(text, matching);
    std::vector<unsigned> lengths(n);
    for (std::size_t at = 0; at < n; ++at) lengths[at] = syllables.lengths_at(matching, at);
    auto syllable_at = [&](std::size_t at, std::size_t len) {
        return ((lengths[at] >> len) & 1u) != 0 && !is_lone_vowel(std::string_view(matching.data() + at, len));
    };

    // fits[i * (pieces + 1) + j]: the bytes from i on split into exactly j syllables. With it
    // the walk below never enters a branch that ends nowhere, so it costs per split made.
    const std::size_t width = pieces + 1;
    std::vector<char> fits((n + 1) * width, 0);
    fits[n * width + 0] = 1;
    for (std::size_t i = n; i-- > 0;) {
        for (std::size_t len = 1; len <= LONGEST_SYLLABLE && i + len <= n; ++len) {
            if (!syllable_at(i, len)) continue;
            for (std::size_t j = 1; j <= pieces; ++j)
                if (fits[(i + len) * width + j - 1]) fits[i * width + j] = 1;
        }
    }
    if (!fits[pieces]) return splits;

    // Depth first, longer pieces first; `lens` holds the length chosen at each depth.
    std::vector<std::size_t> lens;
    std::vector<std::size_t> starts{0};
    lens.reserve(pieces);
    std::size_t len = std::min(LONGEST_SYLLABLE, n) + 1;  // the next length to try, plus one
    while (splits.size() < limit) {
        const std::size_t at = starts.back();
        const std::size_t left = pieces - lens.size();
        bool down = false;
        while (len-- > 1) {
            if (at + len > n || !syllable_at(at, len) || !fits[(at + len) * width + left - 1]) continue;
            down = true;
            break;
        }
        if (down) {
            lens.push_back(len);
            starts.push_back(at + len);
            if (lens.size() == pieces) {
                std::vector<std::string> split;
                split.reserve(pieces);
                for (std::size_t k = 0; k < pieces; ++k) split.emplace_back(text.substr(starts[k], lens[k]));
                splits.push_back(std::move(split));
                // Back up: try shorter last pieces at the same start.
                starts.pop_back();
                len = lens.back();
                lens.pop_back();
            } else {
                len = std::min(LONGEST_SYLLABLE, n - (at + len)) + 1;
            }
            continue;
        }
        if (lens.empty()) break;
        starts.pop_back();
        len = lens.back();
        lens.pop_back();
    }
    return splits;
}

}  // namespace zelm
