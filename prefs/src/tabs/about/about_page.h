#pragma once
// The 关于 page: the program's name and version, the product site, the update check on a
// thread of its own, and (only once a check found a newer release) the upgrade: a
// warning with a frequency backup, the start of the updater service and the outcome read
// from update/status.json in the program folder (update_control.cpp).
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "prefs_data/update_status.h"
#include "sync/release_manifest.h"
#include "ui/blocks.h"

namespace zelm {

// What the check threads and the page share, behind its mutex.
struct UpdateCheckState {
    std::mutex mutex;
    std::optional<AppUpdateManifest> manifest;  // of the last check that read one
    std::optional<ui::StatusMessage> result_line;
    bool check_running = false;
};

// Where an upgrade request stands: none yet; the service started and no fresh record
// read; the last fresh record.
struct UpgradeView {
    enum class Kind { NotRequested, Requested, Reported };
    Kind kind = Kind::NotRequested;
    updater::Status status;  // with Reported
};

struct AboutPageState {
    bool backup_ok = false;
    std::optional<std::string> backup_message;
    UpgradeView upgrade;
    std::optional<std::chrono::steady_clock::time_point> last_poll;
    std::uint64_t request_at = 0;
    std::shared_ptr<UpdateCheckState> check = std::make_shared<UpdateCheckState>();
    bool auto_check_update = true;
    bool auto_check_started = false;
    bool confirm_pending = false;
};

AboutPageState about_page_state_new();
void about_page(AboutPageState& state);

// The check: marks the shared state running at once (so a second click starts nothing)
// and fetches the release manifest on a detached thread; false when a check runs already.
bool spawn_update_check(std::shared_ptr<UpdateCheckState> check);
void check_update_task(UpdateCheckState& check);

// The release this build is offered: the one pick_release gives, when its version is a
// valid version text and greater than CURRENT_VERSION by the updater's own rules (so that
// the page never offers what the updater would refuse); else none.
const AppReleaseInfo* offered_release(const AppUpdateManifest& manifest);

// Where the user downloads `release` by hand: its installer's address when that is one of
// the official downloads (it starts with the official download prefix), else the product
// site. A release without an installer also leads to the product site.
std::string download_address(const AppReleaseInfo& release);

// ---- the upgrade (update_control.cpp) ----

// The updater's program file is there.
bool updater_present();
// Asks the service manager to start the updater service and records the request.
void start_updater_service(AboutPageState& state);
// Reads update/status.json at most every 0.5 s while an upgrade is under way; starts
// zelm-server once a run reports "done".
void poll_update_status(AboutPageState& state);
// The upgrade lines of the 更新 card.
void draw_upgrade_outcome(AboutPageState& state, const std::string& download_address);
// Starts this program again on its 关于 page; `end` then ends this process (the real one
// exits at once with code 0). Nothing happens when the start fails.
void relaunch_on_about(const std::function<void()>& end);

}  // namespace zelm
