#include "dict/compact_copy.h"

#include <lmdb.h>

#include <string>

namespace zelm {
namespace {

std::unexpected<std::string> copy_fail(std::string what, int rc) {
    what += ": ";
    what += mdb_strerror(rc);
    return fail(std::move(what));
}

}  // namespace

Result<void> copy_store_compact(const std::filesystem::path& from, const std::filesystem::path& to) {
    MDB_env* env = nullptr;
    int rc = mdb_env_create(&env);
    if (rc != 0) return copy_fail("建不了词库环境", rc);
    // Without a lock file the source stays untouched on disk; the copy reads one snapshot.
    rc = mdb_env_open(env, from.c_str(), MDB_RDONLY | MDB_NOLOCK | MDB_NOTLS, 0644);
    if (rc != 0) {
        mdb_env_close(env);
        return copy_fail("打不开要复制的词库 " + from.string(), rc);
    }
    rc = mdb_env_copy2(env, to.c_str(), MDB_CP_COMPACT);
    mdb_env_close(env);
    if (rc != 0) return copy_fail("压缩复制词库到 " + to.string() + " 失败", rc);
    return {};
}

}  // namespace zelm
