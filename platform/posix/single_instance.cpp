#include "platform/single_instance.h"

#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/runtime_folder.h"

namespace zelm::platform {

struct SingleInstance::State {
    FileLock lock;
    std::filesystem::path file;
};

SingleInstance::SingleInstance(std::unique_ptr<State> state) : state_(std::move(state)) {}
SingleInstance::SingleInstance(SingleInstance&&) noexcept = default;
SingleInstance& SingleInstance::operator=(SingleInstance&&) noexcept = default;
SingleInstance::~SingleInstance() = default;

Result<std::optional<SingleInstance>> SingleInstance::claim(std::string_view name) {
    if (name.empty() || name.find('/') != std::string_view::npos) return fail("单实例名无效: " + std::string(name));
    auto folder = runtime_folder();
    if (!folder) return fail(folder.error());
    // FileLock opens its file close-on-exec: a program we start must not keep our claim
    // alive after we end.
    auto lock = FileLock::exclusive_try(*folder / (std::string(name) + ".lock"));
    if (!lock) return fail(lock.error());
    if (!lock->has_value()) return std::optional<SingleInstance>();
    return std::optional<SingleInstance>(
        SingleInstance(std::make_unique<State>(State{std::move(**lock), *folder / (std::string(name) + ".lock")})));
}

void SingleInstance::release() {
    if (!state_) return;
    // Removed before the lock goes: a process that opened the old file meanwhile finds it
    // locked and leaves, and the next one makes a new file and takes it.
    (void)platform::remove_all(state_->file);
    state_.reset();
}

}  // namespace zelm::platform
