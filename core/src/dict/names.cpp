/*
 * Answers the two questions of name mode from the store, each in a read transaction of its own. A
 * transaction or read that fails gives false or fewer candidates, so the caller cannot tell it
 * from a lack of entries. Candidates are gathered in two passes, the code itself and then the
 * longer codes, and are sorted and cut only after both.
 */
#include "dict/names.h"

#include <algorithm>

#include "dict/lookup_util.h"

namespace zelm {

using lookup_detail::nonempty_words;

namespace {
constexpr std::uint32_t EXACT_NAME_WEIGHT = 900;
constexpr std::uint32_t LONGER_NAME_WEIGHT = 800;
constexpr std::size_t CHARS_PER_LONGER_CODE = 2;
}  // namespace

bool surname_index_contains(const DictStorage& store, std::string_view text) {
    auto txn = store.env.begin_read();
    if (!txn) return false;
    auto found = txn->contains(store.surname_index, text);
    return found && *found;
}

std::vector<Candidate> lookup_name_chars(const DictStorage& store, std::string_view code) {
    std::vector<Candidate> out;
    if (code.empty()) return out;
    auto txn = store.env.begin_read();
    if (!txn) return out;
    if (auto exact = txn->get(store.name_char, code); exact && *exact) {
        for (std::string_view ch : nonempty_words(**exact))
            out.push_back(make_candidate(ch, code, EXACT_NAME_WEIGHT, CandidateSource::name_char()));
    }
    std::size_t steps = 0;
    (void)txn->for_each_prefix(store.name_char, code, [&](const lmdb::Entry& e) {
        // The code's own key, skipped below, uses up a step when the walk meets it, which leaves
        // at most 29 longer codes.
        if (++steps > NAME_CHARS_MAX_STEPS) return false;
        if (e.key == code) return true;
        auto chars = nonempty_words(e.value);
        for (std::size_t i = 0; i < chars.size() && i < CHARS_PER_LONGER_CODE; ++i)
            out.push_back(make_candidate(chars[i], e.key, LONGER_NAME_WEIGHT, CandidateSource::name_char()));
        return true;
    });
    std::stable_sort(out.begin(), out.end(), [](const Candidate& a, const Candidate& b) {
        if (a.code.size() != b.code.size()) return a.code.size() < b.code.size();
        return a.frequency > b.frequency;
    });
    // Cut after the sort, so the longest codes go first: 12 characters under the code itself leave
    // room for 3 others.
    if (out.size() > NAME_CHARS_SHOWN) out.resize(NAME_CHARS_SHOWN);
    return out;
}

}  // namespace zelm
