#pragma once
// The dictionary page's work that waits for the network or writes much to the store: the
// catalogue, one category's subcategories, and the import of one dictionary file. Each
// runs once on a detached thread and reports through the page's CloudDictPageState, which
// it locks only to set or clear a few fields at its start and at its end.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "prefs_data/catalogue.h"

namespace zelm {

// The block that the dictionary page and its tasks share.
struct CloudDictPageState {
    std::mutex mutex;

    std::optional<RootManifest> root_manifest;
    std::optional<DictCategoryManifest> category_manifest;
    std::optional<std::string> open_category;
    std::optional<SubcategoryManifest> subcategory_manifest;
    // The dictionaries being imported: each id is added by the click that starts its
    // import (so a second click on it is refused) and removed by that import's end.
    std::set<std::string> installing_ids;
    std::optional<std::string> error;
    bool catalogue_loading = false;
    bool subcategories_loading = false;
    bool imported_changed = false;
    // The number of the latest subcategory fetch: only the latest one reports, so that an
    // earlier category's late answer is never shown under the category opened after it.
    std::uint64_t subcategory_fetch = 0;
};

// What the page draws from: a copy of the block's fields, taken under its lock.
struct CloudDictSnapshot {
    std::optional<RootManifest> root_manifest;
    std::optional<DictCategoryManifest> category_manifest;
    std::optional<std::string> open_category;
    std::optional<SubcategoryManifest> subcategory_manifest;
    std::set<std::string> installing_ids;
    std::optional<std::string> error;
    bool catalogue_loading = false;
    bool subcategories_loading = false;
};
CloudDictSnapshot snapshot_of(CloudDictPageState& shared);

// "{category}_{subcategory}_{file id}": how the store knows an imported dictionary.
std::string dictionary_id(std::string_view category_id, std::string_view subcategory_id, std::string_view file_id);

// The largest dictionary file an import reads.
inline constexpr std::uint64_t MAX_DICT_FILE_BYTES = 134'217'728;

// The spawners: each starts its task on a detached thread (with its own reference to the
// block) and returns at once.
void spawn_dict_catalogue_fetch(std::shared_ptr<CloudDictPageState> shared);
void spawn_subcategory_fetch(std::string category_id, std::shared_ptr<CloudDictPageState> shared);
// Marks the dictionary as being imported, on the caller's thread, before the task starts;
// false (and nothing started) when an import of that dictionary is running already.
bool spawn_cloud_dict_install(std::string category_id, std::string subcategory_id, const DictFileInfo& file,
                              std::shared_ptr<CloudDictPageState> shared);

// The task bodies, run by the spawners on their threads.
void fetch_dict_catalogue_task(const std::shared_ptr<CloudDictPageState>& shared);
void fetch_subcategories_task(const std::string& category_id, const std::shared_ptr<CloudDictPageState>& shared);
// The import of one file (the id already marked in installing_ids).
struct CloudDictInstall {
    std::string dict_id;
    std::string category_id;
    std::string subcategory_id;
    DictFileInfo file;
};
void install_cloud_dict_task(const CloudDictInstall& install, const std::shared_ptr<CloudDictPageState>& shared);

}  // namespace zelm
