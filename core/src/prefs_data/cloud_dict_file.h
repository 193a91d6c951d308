#pragma once
// A downloaded cloud dictionary as the dictionary page reads it, and the page's install
// and removal of one on the open store (dict/cloud_dict.h does the store's part).
//
// The file is UTF-8 JSON: a bare array of entries, or a Wrapper whose `entries` is one
// (prefs_data/entry_list.h). An entry is {"pinyin", "word", "freq"} (freq optional, 0 to
// 65535; other members ignored) or the array [pinyin, word, freq] with freq optional.
// One bad entry makes the whole file unreadable, so nothing of it is installed.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dict/cloud_dict.h"
#include "dict/storage.h"
#include "json/value.h"
#include "util/result.h"

namespace zelm {

struct CloudEntryIn {
    std::string pinyin;
    std::string word;
    std::uint16_t freq = 0;

    bool operator==(const CloudEntryIn&) const = default;
};

Result<CloudEntryIn> cloud_entry_in_from_json(const json::Value& v);
// Only the bare array.
Result<std::vector<CloudEntryIn>> read_cloud_dict_array(std::string_view text);
// Only the Wrapper.
Result<std::vector<CloudEntryIn>> read_cloud_dict_wrapper(std::string_view text);
// The bare array first, the Wrapper second.
Result<std::vector<CloudEntryIn>> read_cloud_dict_file(std::string_view text);

// The install pairs of a dictionary: each entry in file order under its pinyin, with the
// dictionary's id.
std::vector<CloudInstallPair> cloud_install_pairs(std::span<const CloudEntryIn> entries, std::string_view dict_id);

// The page's install of a downloaded file: read it (an unreadable file installs nothing),
// install its words, then store `meta` with `entries` the number added and `enabled` set.
// The number added.
Result<std::uint32_t> install_cloud_dict_text(const DictStorage& store, std::string_view text, CloudDictMeta meta);

// The page's removal: the dictionary's words, then its description. The number of words
// removed.
Result<std::uint32_t> remove_cloud_dict(const DictStorage& store, std::string_view dict_id);

}  // namespace zelm
