#include "tabs/cloud_dict/cloud_dict_tasks.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <system_error>

#include "dict/cloud_dict.h"
#include "dict/storage.h"
#include "download/download_file.h"
#include "download/downloader.h"
#include "json/reader.h"
#include "platform/files.h"
#include "platform/path_text.h"
#include "platform/process.h"
#include "prefs_data/catalogue_files.h"
#include "prefs_data/cloud_dict_file.h"
#include "prefs_data/store_frame.h"
#include "tasks.h"
#include "util/result.h"

namespace zelm {
namespace {

// A downloaded dictionary as the import takes it: entries, or the reason there are none
// to take. An empty list, in either form, has no entries; anything else that does not
// read is a format the import cannot parse.
Result<std::vector<CloudEntryIn>> read_downloaded_dictionary(std::string_view text) {
    auto entries = read_cloud_dict_file(text);
    if (entries) {
        if (entries->empty()) return fail("词库文件没有词条");
        return entries;
    }
    if (auto value = json::parse_strict(text); value && value->is_object() && value->empty()) {
        return fail("词库文件没有词条");
    }
    return fail("词库格式无法解析: " + entries.error());
}

// Where a dictionary file waits between its download and its import: the system's
// temporary folder, one name per import of this process.
std::filesystem::path download_spot() {
    static std::atomic<unsigned> counter{0};
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
    if (ec) folder = get_data_dir();
    return folder / ("zelm-dict-" + std::to_string(platform::current_process_id()) + "-" +
                     std::to_string(counter.fetch_add(1)) + ".json");
}

// The file's bytes, fetched and checked against its catalogue entry; nothing of it stays
// on disk.
Result<std::string> fetch_dictionary(const CloudDictInstall& install) {
    Downloader downloader = new_downloader(default_download_settings());
    auto url = dict_file_url(downloader.settings.base_url, install.category_id, install.subcategory_id,
                             install.file.file);
    if (!url) return fail(url.error());
    std::optional<std::string_view> checksum;
    if (!install.file.checksum.empty()) checksum = install.file.checksum;
    const std::filesystem::path spot = download_spot();
    const std::uint64_t limit = std::min(download_limit_for_size(install.file.size), MAX_DICT_FILE_BYTES);
    auto downloaded = download_file(downloader, *url, spot, checksum, limit);
    if (!downloaded) return fail(downloaded.error().full());
    auto bytes = platform::read_file(spot);
    (void)platform::remove_all(spot);
    if (!bytes) return fail(bytes.error());
    return std::move(*bytes);
}

// The words of `entries` and then the dictionary's description into the user's store;
// the number of words added. A missing store is reported, never made anew.
Result<std::uint32_t> install_into_store(const CloudDictInstall& install, const std::vector<CloudEntryIn>& entries) {
    const std::filesystem::path path = get_data_dir() / "zelm.lmdb";
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::status(path, ec)) || ec) {
        return fail("数据库不存在: " + platform::path_to_utf8(path));
    }
    auto store = open_storage(path);
    if (!store) return fail(store.error());
    const auto pairs = cloud_install_pairs(entries, install.dict_id);
    auto added = install_cloud_dict(*store, pairs);
    if (!added) return fail(added.error());
    CloudDictMeta meta;
    meta.id = install.dict_id;
    meta.category = install.category_id;
    meta.subcategory = install.subcategory_id;
    meta.name = install.file.name;
    meta.version = install.file.version;
    meta.entries = *added;
    meta.enabled = true;
    if (auto put = put_cloud_dict_meta(*store, meta); !put) return fail(put.error());
    return *added;
}

Result<std::uint32_t> import_dictionary(const CloudDictInstall& install) {
    auto text = fetch_dictionary(install);
    if (!text) return fail(text.error());
    auto entries = read_downloaded_dictionary(*text);
    if (!entries) return fail(entries.error());
    return install_into_store(install, *entries);
}

}  // namespace

CloudDictSnapshot snapshot_of(CloudDictPageState& shared) {
    std::lock_guard lock(shared.mutex);
    return CloudDictSnapshot{shared.root_manifest,       shared.category_manifest,    shared.open_category,
                             shared.subcategory_manifest, shared.installing_ids,      shared.error,
                             shared.catalogue_loading,    shared.subcategories_loading};
}

std::string dictionary_id(std::string_view category_id, std::string_view subcategory_id, std::string_view file_id) {
    std::string id(category_id);
    id += '_';
    id += subcategory_id;
    id += '_';
    id += file_id;
    return id;
}

void fetch_dict_catalogue_task(const std::shared_ptr<CloudDictPageState>& shared) {
    {
        std::lock_guard lock(shared->mutex);
        shared->catalogue_loading = true;
        shared->error.reset();
    }
    const Downloader downloader = new_downloader(default_download_settings());
    std::optional<std::string> failure;
    auto root = fetch_root_manifest(downloader);
    std::optional<DictCategoryManifest> categories;
    if (!root) {
        failure = root.error().text;
    } else if (auto fetched = fetch_dict_category_manifest(downloader); !fetched) {
        failure = fetched.error().text;
    } else {
        categories = std::move(*fetched);
    }
    std::lock_guard lock(shared->mutex);
    shared->catalogue_loading = false;
    if (failure) {
        shared->error = "加载云词库清单失败：" + *failure;
    } else {
        shared->root_manifest = std::move(*root);
        shared->category_manifest = std::move(categories);
    }
}

void fetch_subcategories_task(const std::string& category_id, const std::shared_ptr<CloudDictPageState>& shared) {
    std::uint64_t fetch = 0;
    {
        std::lock_guard lock(shared->mutex);
        shared->subcategories_loading = true;
        shared->subcategory_manifest.reset();
        shared->open_category = category_id;
        fetch = ++shared->subcategory_fetch;
    }
    const Downloader downloader = new_downloader(default_download_settings());
    auto manifest = fetch_subcategory_manifest(downloader, category_id);
    std::lock_guard lock(shared->mutex);
    // A later fetch (another category opened since) reports for itself.
    if (fetch != shared->subcategory_fetch) return;
    shared->subcategories_loading = false;
    if (manifest) {
        shared->subcategory_manifest = std::move(*manifest);
    } else {
        shared->error = "加载子分类失败：" + manifest.error().text;
    }
}

void install_cloud_dict_task(const CloudDictInstall& install, const std::shared_ptr<CloudDictPageState>& shared) {
    auto imported = import_dictionary(install);
    std::lock_guard lock(shared->mutex);
    shared->installing_ids.erase(install.dict_id);
    if (imported) {
        shared->imported_changed = true;
    } else {
        shared->error = "导入失败：" + imported.error();
    }
}

void spawn_dict_catalogue_fetch(std::shared_ptr<CloudDictPageState> shared) {
    // Marked at once, so that the frame that starts the fetch already shows the spinner in
    // place of the refresh button: a new thread can be slow to start (under wine it often
    // missed several frames), and until then a click could start a second fetch.
    {
        std::lock_guard lock(shared->mutex);
        shared->catalogue_loading = true;
    }
    if (!spawn_task([shared] { fetch_dict_catalogue_task(shared); })) {
        std::lock_guard lock(shared->mutex);
        shared->catalogue_loading = false;
        shared->error = "加载云词库清单失败：无法启动后台任务";
    }
}

void spawn_subcategory_fetch(std::string category_id, std::shared_ptr<CloudDictPageState> shared) {
    if (!spawn_task([category_id, shared] { fetch_subcategories_task(category_id, shared); })) {
        std::lock_guard lock(shared->mutex);
        shared->error = "加载子分类失败：无法启动后台任务";
    }
}

bool spawn_cloud_dict_install(std::string category_id, std::string subcategory_id, const DictFileInfo& file,
                              std::shared_ptr<CloudDictPageState> shared) {
    CloudDictInstall install{dictionary_id(category_id, subcategory_id, file.id), std::move(category_id),
                             std::move(subcategory_id), file};
    {
        std::lock_guard lock(shared->mutex);
        if (!shared->installing_ids.insert(install.dict_id).second) return false;
    }
    if (!spawn_task([install, shared] { install_cloud_dict_task(install, shared); })) {
        std::lock_guard lock(shared->mutex);
        shared->installing_ids.erase(install.dict_id);
        shared->error = "导入失败：无法启动后台任务";
        return false;
    }
    return true;
}

}  // namespace zelm
