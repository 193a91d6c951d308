#pragma once
// Installed cloud dictionaries: one CloudDictMeta per dictionary in `cloud_meta` (by id)
// and, per pinyin key in `cloud_pinyin`, a JSON array of the CloudEntry items of every
// installed dictionary under that key.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dict/cloud_types.h"
#include "json/value.h"
#include "util/result.h"

namespace zelm {

std::string serialize_cloud_dict_meta(const CloudDictMeta& m);
Result<CloudDictMeta> read_cloud_dict_meta(std::string_view bytes);
Result<CloudDictMeta> cloud_dict_meta_from_json(const json::Value& v);

std::string serialize_cloud_entry(const CloudEntry& e);
std::string write_cloud_entry_list(const std::vector<CloudEntry>& entries);
Result<CloudEntry> cloud_entry_from_json(const json::Value& v);
Result<std::vector<CloudEntry>> read_cloud_entry_list(std::string_view bytes);

}  // namespace zelm
