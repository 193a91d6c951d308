#pragma once
// Where zelm-prefs finds the shared files, and the frame of every page-level operation on
// the user's store: locate the store, check that it is there, open it, run the operation,
// close it, and give a text for the page to show, on success and on failure alike.
//
// zelm-prefs changes the store directly, without asking zelm-server: LMDB serialises the
// write transactions of both programs, and the server's readers keep seeing the old data
// until a transaction here commits.
#include <filesystem>
#include <functional>
#include <string>

#include "dict/storage.h"
#include "util/result.h"

namespace zelm {

// The data folder (platform::data_folder()): everything zelm-prefs reaches of the shared
// files starts here.
std::filesystem::path get_data_dir();

// The store path rule that open_storage applies: a last component with the extension
// exactly "db" takes "lmdb" (x.db -> x.lmdb); any other path is kept.
std::filesystem::path store_dir_path(const std::filesystem::path& path);

// The outcome of a page-level operation: the success text as the value, the failure text
// as the error; both are shown to the user as they are.
using StoreOutcome = Result<std::string>;

// An operation on the open store: its success text, or the error whose text follows
// "操作失败: ".
using StoreOperation = std::function<Result<std::string>(const DictStorage&)>;

// Runs `op` on zelm.lmdb in the data folder. A store folder that is missing (or cannot
// be looked at) gives "数据库不存在: {path}" and is not created; a failed open gives
// "打开 lmdb 失败: {error}"; a failed operation "操作失败: {error}". The store is closed
// before this returns, on every path.
StoreOutcome run_on_user_store(const StoreOperation& op);

}  // namespace zelm
