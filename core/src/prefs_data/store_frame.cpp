#include "prefs_data/store_frame.h"

#include <system_error>

#include "platform/paths.h"

namespace zelm {

std::filesystem::path get_data_dir() { return platform::data_folder(); }

std::filesystem::path store_dir_path(const std::filesystem::path& path) { return store_folder_path(path); }

StoreOutcome run_on_user_store(const StoreOperation& op) {
    const std::filesystem::path path = get_data_dir() / "zelm.lmdb";
    // open_storage would create a missing folder: a store that is not there is reported,
    // never replaced by an empty one.
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status)) return fail("数据库不存在: " + path.string());

    auto store = open_storage(path);
    if (!store) return fail("打开 lmdb 失败: " + store.error());
    auto done = op(*store);
    if (!done) return fail("操作失败: " + done.error());
    return done;
}

}  // namespace zelm
