#pragma once
// The built-in rows of the name mode: common surnames and given-name characters, each
// with the short code typed for it in name mode. These short codes are the name mode's
// own; some differ from the character's Wubi code on purpose and are kept as they are.
#include <span>
#include <string_view>

namespace zelm {

struct NameSeedRow {
    std::string_view character;
    std::string_view code;
};

// 50 surnames; three codes are shared (yj, fj, wt), the later row wins in `surname`.
std::span<const NameSeedRow> surname_seed();
// 80 given-name characters; no two share a code.
std::span<const NameSeedRow> given_name_seed();

}  // namespace zelm
