#pragma once
// A compact copy of a store's data file: free pages are left out and the pages of each
// database are laid out afresh in key order, so the copy is as small as the content
// allows. The shipped store is written this way.
#include <filesystem>

#include "util/result.h"

namespace zelm {

// Copies the store of folder `from` (its data.mdb) to `to`/data.mdb, compacted. `to`
// must exist and must not hold a data.mdb yet. The source is opened read-only without
// LMDB's lock file, so it should be a store nobody writes to meanwhile (typically one that
// this process has built and closed again).
Result<void> copy_store_compact(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace zelm
