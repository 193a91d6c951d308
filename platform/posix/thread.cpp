#include "platform/thread.h"

#include <pthread.h>

namespace zelm::platform {

void set_current_thread_name(std::string_view name) {
    std::string cut(name.substr(0, THREAD_NAME_MAX_BYTES));
    (void)pthread_setname_np(pthread_self(), cut.c_str());
}

std::string current_thread_name() {
    char buf[64] = {};
    if (pthread_getname_np(pthread_self(), buf, sizeof buf) != 0) return {};
    return buf;
}

}  // namespace zelm::platform
