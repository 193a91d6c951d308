#pragma once
// Installing, switching and removing cloud dictionaries in the store (the records are in
// cloud_record.h). Each operation runs its own transactions on the caller's thread; the
// word operations commit every 2000 pinyin keys, so zelm-server can write between chunks,
// and keep the chunks committed before a failure.
//
// A stored value of cloud_pinyin that does not read as a list of CloudEntry is never
// overwritten and never blocks a removal: both operations leave that key as it is and log
// it, since rewriting it would lose whatever other dictionaries it held.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dict/cloud_record.h"
#include "dict/storage.h"
#include "util/result.h"

namespace zelm {

// Pinyin keys per write transaction of the word operations.
inline constexpr std::size_t CLOUD_KEYS_PER_TXN = 2000;

// One word of a dictionary being installed, under its lookup key.
struct CloudInstallPair {
    std::string pinyin;
    CloudEntry entry;

    bool operator==(const CloudInstallPair&) const = default;
};

// Appends each entry to the list under its pinyin unless the list holds the same word of
// the same dictionary already (an earlier install, or earlier in `pairs`); an entry that
// is there keeps its freq. The number of entries added.
Result<std::uint32_t> install_cloud_dict(const DictStorage& store, std::span<const CloudInstallPair> pairs);

// Removes every entry of `dict_id`; a key left without entries is deleted. The number of
// entries removed.
Result<std::uint32_t> delete_cloud_dict_words(const DictStorage& store, std::string_view dict_id);

// The description under `id`; none when absent or unreadable.
std::optional<CloudDictMeta> get_cloud_dict_meta(const DictStorage& store, std::string_view id);
// Every description, in the byte order of their ids, read in one transaction. One that
// cannot be read is left out; a store that cannot be read gives an empty list (the
// dictionary page shows what it can and has nothing to report).
std::vector<CloudDictMeta> list_cloud_dict_metas(const DictStorage& store);
// Stores `meta` under its id, replacing what is there.
Result<void> put_cloud_dict_meta(const DictStorage& store, const CloudDictMeta& meta);
// Deletes the description under `id`; an absent one is no error.
Result<void> delete_cloud_dict_meta(const DictStorage& store, std::string_view id);
// Sets `enabled` of the description under `id` in one transaction. No description:
// success, nothing written. A description that cannot be read or parsed: that error.
Result<void> set_cloud_dict_enabled(const DictStorage& store, std::string_view id, bool enabled);

}  // namespace zelm
