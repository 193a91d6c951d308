#pragma once
// The 词库 page: the built-in dictionary, the cloud dictionaries imported into the store
// (each switched on or off, or deleted, on the window's thread) and the catalogue of the
// update server, browsed and imported from by the tasks of cloud_dict_tasks.h.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dict/cloud_types.h"

namespace zelm {

struct CloudDictPageState;

struct DictPageState {
    std::vector<CloudDictMeta> imported;
    std::optional<std::string> imported_error;  // when present, `imported` is empty
    std::shared_ptr<CloudDictPageState> shared;
    bool catalogue_started = false;
    bool show_all_imported = false;
    // The frame on which the page was last drawn: a page drawn again after a gap has been
    // entered anew, and then a store it could not read is looked for again.
    int drawn_frame = -1;
};

DictPageState dict_page_state_new();

// The imported dictionaries of the user's store in id order, or why there are none to
// show: "数据库不存在: {path}" (the store is not made) or "打开 lmdb 失败: {error}".
std::pair<std::vector<CloudDictMeta>, std::optional<std::string>> list_imported_cloud_dicts();

void cloud_dict_page(DictPageState& state);

// `updated` of the root catalogue as the page shows it: cut to its first 10 bytes when
// longer and byte 10 starts a character (a date followed by a time shows the date alone).
std::string catalogue_updated_text(std::string_view updated);

}  // namespace zelm
