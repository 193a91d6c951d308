/*
 * Turns the two reading texts into one flat block of 32-bit words followed by a pool of string
 * bytes, and opens such a block again as views over the bytes, with no copying. Builder first
 * gathers both texts, giving strings and readings numbers as they turn up, and finish then
 * derives, sorts and writes the tables. Opening goes the other way: the header counts tell take
 * how much to cut off for each table, in the very order finish wrote them. A change to that order
 * therefore has to be made on both sides at once. References inside the block are offsets or
 * positions, so it can lie at any word-aligned address.
 */
#include "pinyin/reading_blob.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <functional>
#include <map>
#include <numeric>
#include <unordered_map>
#include <vector>

#include "pinyin/reading_table.h"
#include "util/text.h"
#include "util/utf8.h"

namespace zelm {
namespace {

// Words are written in the machine's own byte order, so a form from a machine of the opposite
// order shows a different number here and is refused.
constexpr std::uint32_t BLOB_MAGIC = 0x3142525A;  // "ZRB1"
// Nothing else in the form tells one layout from another, so a change to the order or meaning of
// the tables needs a new number here.
constexpr std::uint32_t BLOB_VERSION = 4;
// Magic, version, eleven element counts and the byte size of the string pool: 2 + 11 + 1.
constexpr std::size_t HEADER_WORDS = 14;

// A count field: decimal digits with an optional leading "+", within 32 bits.
std::optional<std::uint32_t> parse_count(std::string_view s) {
    // from_chars accepts no plus sign, so one is taken off first. "+12" gives 12, while "++12"
    // still starts with a sign and fails the digit test.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty() || !is_ascii_digit(s.front())) return std::nullopt;
    std::uint32_t value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // The whole field has to be used up: "12a" stops at the letter and is refused, and 4294967296
    // is refused as out of range.
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

// Calls `fn` with every line of `text`, a trailing CR taken off.
template <class F>
void for_each_line(std::string_view text, F&& fn) {
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        // Steps over the newline. Text that ends in one gives no extra empty line, but a blank
        // line in the middle does reach `fn`: "a\n\nb" gives "a", "" and "b".
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        fn(line);
    }
}

// Numbers are handed out in order of first appearance and stay fixed while texts are added,
// because chars_ and lines_ store them. The sorted numbering of typed readings exists only inside
// finish.
class Builder {
public:
    // Stores each distinct string once. On an empty pool "zhong" gets offset 0, size 5, then
    // "zhōng" gets offset 5, size 6 (ō takes two bytes), and a second "zhong" gets 0, 5 again.
    // Offsets stay valid when the pool grows and moves, which pointers would not.
    ReadingBlob::TextRef text(std::string_view s) {
        auto [it, fresh] = texts_.try_emplace(std::string(s), ReadingBlob::TextRef{});
        if (fresh) {
            it->second = ReadingBlob::TextRef{static_cast<std::uint32_t>(strings_.size()),
                                              static_cast<std::uint32_t>(s.size())};
            strings_ += s;
        }
        return it->second;
    }
    std::uint32_t han_reading(std::string_view toneless, std::string_view tone_marked) {
        std::string key(toneless);
        // The zero byte keeps the two parts apart; without it "a" + "bc" and "ab" + "c" would
        // share a key and so a number.
        key.push_back('\0');
        key += tone_marked;
        // The size before the push is the index the new entry is about to get, so the number and
        // the position in han_ agree.
        auto [it, fresh] = han_ids_.try_emplace(std::move(key), static_cast<std::uint32_t>(han_.size()));
        if (fresh) han_.push_back(ReadingBlob::HanReadingRef{text(toneless), text(tone_marked)});
        return it->second;
    }
    std::uint32_t typed_reading(std::string_view reading) {
        auto [it, fresh] = typed_ids_.try_emplace(std::string(reading), static_cast<std::uint32_t>(typed_.size()));
        if (fresh) typed_.push_back(text(reading));
        return it->second;
    }

    // A line is a character, a tab and readings split by commas. On an empty builder
    // "中<TAB>zhōng,zhòng" stores the numbers 0 and 1; the first counts as the default reading in
    // finish, so their order matters.
    void add_mandarin(std::string_view mandarin_text) {
        for_each_line(mandarin_text, [&](std::string_view line) {
            auto tab = line.find('\t');
            if (tab == std::string_view::npos) return;
            std::string_view ch_text = line.substr(0, tab);
            if (ch_text.empty() || utf8::char_count(ch_text) != 1) return;
            std::size_t len = 0;
            const char32_t ch = utf8::decode_at(ch_text, 0, &len);
            // A character given twice keeps its first line with readings.
            if (ch == utf8::REPLACEMENT || chars_.contains(ch)) return;
            std::vector<std::uint32_t> ids;
            std::string_view rest = line.substr(tab + 1);
            // The last field ends at rest.size(), which puts `from` one past it and ends the loop.
            // The `<=` also admits the empty field after a trailing comma, which is dropped below
            // like other blank fields.
            for (std::size_t from = 0; from <= rest.size();) {
                std::size_t comma = rest.find(',', from);
                if (comma == std::string_view::npos) comma = rest.size();
                std::string_view r = trim(rest.substr(from, comma - from));
                from = comma + 1;
                if (!r.empty()) ids.push_back(han_reading(strip_tone_marks(r), r));
            }
            // A character whose line has no readings is not stored, so a later line can still
            // supply them, and finish can take ids.front() without a test.
            if (!ids.empty()) chars_.emplace(ch, std::move(ids));
        });
    }

    // Repeated lines for the same character and reading are all kept here; finish settles them for
    // each table in its own way.
    void add_reading_freq(std::string_view reading_freq_text) {
        for_each_line(reading_freq_text, [&](std::string_view line) {
            const std::size_t tab1 = line.find('\t');
            if (tab1 == 0 || tab1 == std::string_view::npos) return;
            const std::size_t tab2 = line.find('\t', tab1 + 1);
            if (tab2 == std::string_view::npos) return;
            std::size_t tab3 = line.find('\t', tab2 + 1);
            // A third tab ends the count, and what follows it is ignored: a line with the count
            // 100 and a note after another tab still gives 100.
            if (tab3 == std::string_view::npos) tab3 = line.size();
            auto count = parse_count(line.substr(tab2 + 1, tab3 - tab2 - 1));
            // This comes before typed_reading is called, so a line with a bad count leaves no
            // reading behind without characters.
            if (!count) return;
            std::size_t len = 0;
            const char32_t ch = utf8::decode_at(line, 0, &len);
            lines_.push_back(Line{ch, typed_reading(line.substr(tab1 + 1, tab2 - tab1 - 1)), *count});
        });
    }

    // Derives the tables from the gathered lines, then writes header, tables and strings. It adds
    // nothing to the pool, so views from text_of hold throughout.
    std::string finish() const {
        // Counts readings per character, not distinct ones: two characters that share one reading
        // add two here, though han_ holds it once.
        std::size_t id_count = 0;
        for (const auto& [ch, ids] : chars_) id_count += ids.size();

        // The characters of each typed reading, largest count first, the text's order kept
        // among equal counts.
        std::vector<std::vector<ReadingBlob::CharCount>> by_reading(typed_.size());
        for (const Line& l : lines_) by_reading[l.reading].push_back({l.ch, l.count});
        for (auto& pairs : by_reading)
            std::stable_sort(pairs.begin(), pairs.end(),
                             [](const auto& a, const auto& b) { return a.count > b.count; });

        // Each character's typed readings in the order the text gives them, each once. The
        // text lists a character's readings in ascending order, so following the text (not
        // a map) gives every run the same reading order.
        std::map<std::uint32_t, std::vector<std::uint32_t>> extra;
        for (const Line& l : lines_) {
            auto& ids = extra[l.ch];
            // These are still numbers by first appearance; they become sorted positions when
            // written.
            if (std::find(ids.begin(), ids.end(), l.reading) == ids.end()) ids.push_back(l.reading);
        }

        // A character's best count under each first letter, then each letter's top characters.
        std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> best;  // (letter, character)
        for (const Line& l : lines_) {
            std::string_view reading = text_of(typed_[l.reading]);
            // A line with nothing between its first two tabs has an empty reading, which has no
            // first letter to be filed under.
            if (reading.empty()) continue;
            std::size_t len = 0;
            const std::uint32_t letter = utf8::decode_at(reading, 0, &len);
            auto [it, fresh] = best.try_emplace({letter, l.ch}, l.count);
            // The larger count wins and counts are not added up: a character with 300 under
            // "zhang" and 120 under "zhong" has 300 under "z".
            if (!fresh) it->second = std::max(it->second, l.count);
        }
        std::map<std::uint32_t, std::vector<ReadingBlob::CharCount>> initials;
        for (const auto& [key, count] : best) initials[key.first].push_back({key.second, count});
        for (auto& [letter, pairs] : initials) {
            // Equal counts go to the lower code point. A character occurs once per letter, so no
            // two entries tie, and both the order and the set that survives the cut below are the
            // same on every run.
            std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
                return a.count != b.count ? a.count > b.count : a.character < b.character;
            });
            if (pairs.size() > INITIAL_TOP_LIMIT) pairs.resize(INITIAL_TOP_LIMIT);
        }

        // Each plain default reading of the block with its characters, in code point order;
        // the readings in byte order (a map of strings gives that order).
        std::map<std::string, std::pair<ReadingBlob::TextRef, std::vector<std::uint32_t>>> defaults;
        for (const auto& [ch, ids] : chars_) {
            // Characters outside the block keep their readings in the character table and are left
            // out of this one only.
            if (ch < DEFAULT_READING_FIRST || ch > DEFAULT_READING_LAST) continue;
            const ReadingBlob::TextRef ref = han_[ids.front()].toneless;
            auto& entry = defaults[std::string(text_of(ref))];
            // An empty list marks a reading met for the first time. Later characters need no
            // update, since equal text has the same reference.
            if (entry.second.empty()) entry.first = ref;
            entry.second.push_back(static_cast<std::uint32_t>(ch));
        }
        std::size_t default_char_count = 0;
        for (const auto& [reading, entry] : defaults) default_char_count += entry.second.size();

        // The typed readings in byte order, so that a lookup finds one by a binary search in
        // the form itself instead of a map built over all of them on the first key.
        std::vector<std::uint32_t> order(typed_.size());
        // `order` lists the old numbers in sorted order and `rank` is its inverse. With "zhong",
        // "a", "ma" numbered 0, 1, 2, order becomes 1, 2, 0 and rank becomes 2, 0, 1.
        std::iota(order.begin(), order.end(), std::uint32_t{0});
        std::sort(order.begin(), order.end(),
                  [&](std::uint32_t a, std::uint32_t b) { return text_of(typed_[a]) < text_of(typed_[b]); });
        std::vector<std::uint32_t> rank(typed_.size());
        for (std::size_t i = 0; i < order.size(); ++i) rank[order[i]] = static_cast<std::uint32_t>(i);

        std::size_t pair_count = 0, extra_id_count = 0, initial_count = 0;
        for (const auto& pairs : by_reading) pair_count += pairs.size();
        for (const auto& [ch, ids] : extra) extra_id_count += ids.size();
        for (const auto& [letter, pairs] : initials) initial_count += pairs.size();

        // open_built reads these by index. The lists of starts have no count of their own, being
        // one longer than their key lists.
        std::vector<std::uint32_t> words = {BLOB_MAGIC,
                                            BLOB_VERSION,
                                            static_cast<std::uint32_t>(han_.size()),
                                            static_cast<std::uint32_t>(chars_.size()),
                                            static_cast<std::uint32_t>(id_count),
                                            static_cast<std::uint32_t>(typed_.size()),
                                            static_cast<std::uint32_t>(pair_count),
                                            static_cast<std::uint32_t>(extra.size()),
                                            static_cast<std::uint32_t>(extra_id_count),
                                            static_cast<std::uint32_t>(initials.size()),
                                            static_cast<std::uint32_t>(initial_count),
                                            static_cast<std::uint32_t>(defaults.size()),
                                            static_cast<std::uint32_t>(default_char_count),
                                            static_cast<std::uint32_t>(strings_.size())};
        for (const auto& h : han_)
            words.insert(words.end(), {h.toneless.offset, h.toneless.size, h.tone_marked.offset, h.tone_marked.size});
        // A map's entries as a list of keys, a list of starts (one more) and the values.
        auto ranges = [&](const auto& map, auto&& values_of) {
            // Values of sizes 2, 1 and 3 give the starts 0, 2, 3, 6, so entry i runs from start i
            // up to start i + 1. The closing total gives the last entry its end; an empty map
            // writes a single 0.
            for (const auto& [key, value] : map) words.push_back(static_cast<std::uint32_t>(key));
            std::uint32_t at = 0;
            for (const auto& [key, value] : map) {
                words.push_back(at);
                at += static_cast<std::uint32_t>(value.size());
            }
            words.push_back(at);
            for (const auto& [key, value] : map) values_of(value);
        };
        // han_ was written in number order, so these numbers are already positions and need no
        // translation.
        ranges(chars_, [&](const auto& ids) { words.insert(words.end(), ids.begin(), ids.end()); });
        // The readings, their starts and their characters are three parallel lists, so all three
        // loops must follow `order`.
        for (std::uint32_t id : order) words.insert(words.end(), {typed_[id].offset, typed_[id].size});
        std::uint32_t at = 0;
        for (std::uint32_t id : order) {
            words.push_back(at);
            at += static_cast<std::uint32_t>(by_reading[id].size());
        }
        words.push_back(at);
        for (std::uint32_t id : order)
            for (const auto& p : by_reading[id]) words.insert(words.end(), {p.character, p.count});
        // The reading list was written sorted, so the stored numbers go through `rank`; in the
        // example above, 0 for "zhong" is written as 2.
        ranges(extra, [&](const auto& ids) {
            for (std::uint32_t id : ids) words.push_back(rank[id]);
        });
        ranges(initials, [&](const auto& pairs) {
            for (const auto& p : pairs) words.insert(words.end(), {p.character, p.count});
        });
        // The keys here are strings, written as offset and size, which the one-word keys of
        // `ranges` cannot express.
        for (const auto& [reading, entry] : defaults) words.insert(words.end(), {entry.first.offset, entry.first.size});
        at = 0;
        for (const auto& [reading, entry] : defaults) {
            words.push_back(at);
            at += static_cast<std::uint32_t>(entry.second.size());
        }
        words.push_back(at);
        for (const auto& [reading, entry] : defaults) words.insert(words.end(), entry.second.begin(), entry.second.end());

        // The strings come last because their length need not be a multiple of four; placed
        // earlier they would push the tables after them off word alignment.
        std::string out(words.size() * sizeof(std::uint32_t), '\0');
        std::memcpy(out.data(), words.data(), out.size());
        out += strings_;
        return out;
    }

private:
    // Only ever appended to, since the references handed out are offsets into it.
    std::string strings_;
    std::unordered_map<std::string, ReadingBlob::TextRef> texts_;
    std::vector<ReadingBlob::HanReadingRef> han_;
    std::unordered_map<std::string, std::uint32_t> han_ids_;
    // The values are indices into han_, the default reading first.
    std::map<char32_t, std::vector<std::uint32_t>> chars_;  // ascending, as the form wants
    std::vector<ReadingBlob::TextRef> typed_;
    std::unordered_map<std::string, std::uint32_t> typed_ids_;
    struct Line {  // one good line of the reading-frequency text
        std::uint32_t ch;
        std::uint32_t reading;  // index into typed_
        std::uint32_t count;
    };
    // Kept in the order of the text, which decides ties between equal counts and the order of a
    // character's extra readings.
    std::vector<Line> lines_;

    std::string_view text_of(ReadingBlob::TextRef ref) const { return std::string_view(strings_).substr(ref.offset, ref.size); }
};

// Lays a view over the next `count` elements and moves `rest` past them; on failure both stay as
// they were. Dividing the bytes left avoids a product that could overflow: with 10 bytes left, 10
// / 4 = 2, so three words are refused.
template <class T>
bool take(std::string_view& rest, std::size_t count, std::span<const T>& out) {
    // open_built checks the start for word alignment only, so a type that needs more could not be
    // laid over the bytes.
    static_assert(alignof(T) <= alignof(std::uint32_t));
    if (count > rest.size() / sizeof(T)) return false;
    out = std::span<const T>(reinterpret_cast<const T*>(rest.data()), count);
    rest.remove_prefix(count * sizeof(T));
    return true;
}

}  // namespace

// Equal texts give equal bytes on the same kind of machine, since Builder's hash maps are only
// searched and never walked. Both texts share one pool, so a spelling found in both is stored
// once.
std::string make_reading_blob(std::string_view mandarin_text, std::string_view reading_freq_text) {
    Builder b;
    b.add_mandarin(mandarin_text);
    b.add_reading_freq(reading_freq_text);
    return b.finish();
}

// The full check: layout first, then a walk over the contents. The result views `bytes`, which
// must outlive it.
std::optional<ReadingBlob> ReadingBlob::open(std::string_view bytes) {
    auto b = open_built(bytes);
    if (!b || !b->references_hold()) return std::nullopt;
    return b;
}

// Checks alignment, header and sizes but not the contents, so the cost does not grow with the
// number of entries. The caller has to know that the references and the sort orders hold.
std::optional<ReadingBlob> ReadingBlob::open_built(std::string_view bytes) {
    if (reinterpret_cast<std::uintptr_t>(bytes.data()) % alignof(std::uint32_t) != 0) return std::nullopt;
    std::span<const std::uint32_t> header;
    std::string_view rest = bytes;
    if (!take(rest, HEADER_WORDS, header)) return std::nullopt;
    if (header[0] != BLOB_MAGIC || header[1] != BLOB_VERSION) return std::nullopt;
    ReadingBlob b;
    // `&&` runs the calls left to right, each starting where the one before stopped, so their
    // order is the layout. The counts are widened before adding one, so that with a 64-bit size
    // the largest 32-bit count does not wrap to zero.
    const bool taken =
        take(rest, header[2], b.han_readings) && take(rest, header[3], b.characters) &&
        take(rest, std::size_t{header[3]} + 1, b.first) && take(rest, header[4], b.reading_ids) &&
        take(rest, header[5], b.typed_readings) && take(rest, std::size_t{header[5]} + 1, b.reading_first) &&
        take(rest, header[6], b.reading_chars) && take(rest, header[7], b.extra_characters) &&
        take(rest, std::size_t{header[7]} + 1, b.extra_first) && take(rest, header[8], b.extra_ids) &&
        take(rest, header[9], b.initial_letters) && take(rest, std::size_t{header[9]} + 1, b.initial_first) &&
        take(rest, header[10], b.initial_chars) && take(rest, header[11], b.default_readings) &&
        take(rest, std::size_t{header[11]} + 1, b.default_first) && take(rest, header[12], b.default_chars);
    // What remains must be exactly the string pool, so a form cut short or with bytes added at the
    // end is refused.
    if (!taken || rest.size() != header[13]) return std::nullopt;
    b.strings = rest;
    return b;
}

// Offsets are tested by subtraction because a 32-bit sum could wrap: offset 96 with size
// 4294967295 would add up to 95 and seem to fit a pool of 100 bytes.
bool ReadingBlob::references_hold() const {
    const ReadingBlob& b = *this;

    // Every reference stays inside the form and every key list ascends, so no lookup reads
    // past it. The checks are linear, run on every form that open is given.
    auto inside = [&](TextRef r) { return r.offset <= b.strings.size() && r.size <= b.strings.size() - r.offset; };
    // Looks for a neighbour pair where the first is not smaller, so a repeated key fails too;
    // lists of no or one key pass.
    auto ascending = [](std::span<const std::uint32_t> keys) {
        return std::adjacent_find(keys.begin(), keys.end(), std::greater_equal<>()) == keys.end();
    };
    // open_built takes at least one start per list, so front and back exist. Equal neighbours are
    // allowed, as an entry without values repeats its start: 0, 2, 2, 5. Ascending from 0 to the
    // total keeps every range within the values.
    auto starts = [](std::span<const std::uint32_t> first, std::size_t total) {
        return std::is_sorted(first.begin(), first.end()) && first.front() == 0 && first.back() == total;
    };
    auto below = [](std::span<const std::uint32_t> ids, std::size_t n) {
        return std::all_of(ids.begin(), ids.end(), [n](std::uint32_t id) { return id < n; });
    };
    for (const auto& h : b.han_readings)
        if (!inside(h.toneless) || !inside(h.tone_marked)) return false;
    for (std::size_t r = 0; r < b.typed_readings.size(); ++r) {
        if (!inside(b.typed_readings[r])) return false;
        // Both texts have passed `inside` by now, the earlier one in the previous turn, so
        // comparing them reads nothing beyond the pool. Equal readings fail as well.
        if (r > 0 && !(b.text(b.typed_readings[r - 1]) < b.text(b.typed_readings[r]))) return false;
    }
    for (std::size_t r = 0; r < b.default_readings.size(); ++r) {
        if (!inside(b.default_readings[r])) return false;
        if (r > 0 && !(b.text(b.default_readings[r - 1]) < b.text(b.default_readings[r]))) return false;
    }
    // The lists of numbers are checked against the table they point into. The character lists hold
    // no positions, so only their lengths are compared with the starts.
    if (!ascending(b.characters) || !starts(b.first, b.reading_ids.size()) ||
        !below(b.reading_ids, b.han_readings.size()) || !starts(b.reading_first, b.reading_chars.size()) ||
        !ascending(b.extra_characters) || !starts(b.extra_first, b.extra_ids.size()) ||
        !below(b.extra_ids, b.typed_readings.size()) || !ascending(b.initial_letters) ||
        !starts(b.initial_first, b.initial_chars.size()) || !starts(b.default_first, b.default_chars.size()))
        return false;
    return true;
}

}  // namespace zelm
