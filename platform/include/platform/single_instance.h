#pragma once
// One running copy of a program per user: the first process to claim a name holds it until
// it ends. Here an exclusive, non-waiting flock on <runtime folder>/<name>.lock, on a
// descriptor that started programs do not inherit; on Windows the named mutex
// Local\Zelm.<SID>.<name> (Local\Zelm.<SID>.<tag>.<name> when ZELM_RUNTIME_DIR names a
// folder of its own, the tag being made from that folder): one per user, named with the
// user's SID, so that where users switch each keeps a copy of their own and nobody else
// can take or squat on the name.
#include <memory>
#include <optional>
#include <string_view>

#include "platform/result.h"

namespace zelm::platform {

class SingleInstance {
public:
    SingleInstance(SingleInstance&&) noexcept;
    SingleInstance& operator=(SingleInstance&&) noexcept;
    ~SingleInstance();

    // The claim, or none when another process holds the name. Keep the object for the life
    // of the process; dropping it gives the name up.
    static Result<std::optional<SingleInstance>> claim(std::string_view name);

    // Gives the name up now, at an orderly end: here the lock file goes too (removed while
    // still locked, so that a new claim always takes a file of its own). Nothing when
    // given up already.
    void release();

    struct State;

private:
    explicit SingleInstance(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace zelm::platform
