#include "dict/compact_copy.h"

#include "dict/lmdb.h"

namespace zelm {

Result<void> copy_store_compact(const std::filesystem::path& from, const std::filesystem::path& to) {
    // Without a lock file the source stays untouched on disk; the copy reads one snapshot.
    lmdb::EnvOptions options;
    options.read_only = true;
    options.no_lock = true;
    auto env = lmdb::Env::open_or_share(from, options);
    if (!env) return fail("打不开要复制的词库 " + from.string() + ": " + env.error());
    auto copied = env->copy_to(to, true);
    env->close();
    if (!copied) return fail("压缩复制词库到 " + to.string() + " 失败: " + copied.error());
    return {};
}

}  // namespace zelm
