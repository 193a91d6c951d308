// Taking the tone marks off a syllable: kept apart from the tables, since the build
// program that makes the compact reading tables needs it too.
#include <string>
#include <string_view>

#include "pinyin/reading_table.h"
#include "util/utf8.h"

namespace zelm {
namespace {

// The base letter of a precomposed letter with a tone mark; 0 when `cp` is none.
// Pinyin tone marks sit on vowels (ü included), on n and m (嗯, 呣) and on ê (欸).
char32_t toneless_letter(char32_t cp) {
    switch (cp) {
        case U'ā': case U'á': case U'ǎ': case U'à': return U'a';
        case U'ē': case U'é': case U'ě': case U'è': return U'e';
        case U'ī': case U'í': case U'ǐ': case U'ì': return U'i';
        case U'ō': case U'ó': case U'ǒ': case U'ò': return U'o';
        case U'ū': case U'ú': case U'ǔ': case U'ù': return U'u';
        case U'ǖ': case U'ǘ': case U'ǚ': case U'ǜ': return U'ü';
        case U'ń': case U'ň': case U'ǹ': return U'n';
        case U'ḿ': return U'm';
        case U'ế': case U'ề': return U'ê';
        default: return 0;
    }
}

bool is_combining_mark(char32_t cp) { return cp >= 0x0300 && cp <= 0x036F; }

}  // namespace

std::string strip_tone_marks(std::string_view tone_marked) {
    std::string out;
    out.reserve(tone_marked.size());
    for (std::size_t pos = 0; pos < tone_marked.size();) {
        std::size_t len = 0;
        char32_t cp = utf8::decode_at(tone_marked, pos, &len);
        pos += len;
        if (is_combining_mark(cp)) continue;  // m̀, ê̄: tone written as a separate mark
        if (char32_t base = toneless_letter(cp)) cp = base;
        if (cp >= U'A' && cp <= U'Z') cp = cp - U'A' + U'a';
        utf8::append(out, cp);
    }
    return out;
}

}  // namespace zelm
