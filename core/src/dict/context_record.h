#pragma once
// Next-word lists: under a committed word (`context`) or pair of words (`context2`), the
// words committed right after it with how often. Stored as a compact JSON array.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"
#include "util/result.h"

namespace zelm {

struct ContextEntry {
    std::string word;
    std::uint32_t count = 0;

    bool operator==(const ContextEntry&) const = default;
};

// [{"word":"…","count":N},…]; an empty list is "[]".
std::string write_context_list(const std::vector<ContextEntry>& entries);
// The whole list, or an error when the value is no JSON array of entries.
Result<std::vector<ContextEntry>> read_context_list(std::string_view bytes);
Result<ContextEntry> context_entry_from_json(const json::Value& v);

}  // namespace zelm
