/*
 * Names the calling thread and reads the name back through pthreads, and counts the processors
 * that thread may run on.
 */
#include "platform/thread.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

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

int usable_processor_count() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // The affinity mask comes first: a thread pinned to 2 of 8 online processors gets 2.
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return n;
    }
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int>(online) : 1;
}

}  // namespace zelm::platform
