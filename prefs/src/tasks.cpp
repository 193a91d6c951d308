/*
 * Runs a callable on a detached thread, turning a failure to create the thread into a log line and
 * false.
 */
#include "tasks.h"

#include <system_error>
#include <thread>

#include "util/log.h"

namespace zelm {

bool spawn_task(std::function<void()> body) {
    try {
        std::thread(std::move(body)).detach();
        return true;
    } catch (const std::system_error& e) {
        log_line("[zelm-prefs] ", std::string("无法启动后台任务: ") + e.what());
        return false;
    }
}

}  // namespace zelm
