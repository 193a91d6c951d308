/*
 * Checks descriptors 0 to 2, then opens one more; both checks passing gives 6.
 */
#include <fcntl.h>
#include <unistd.h>

#include "probe_streams.h"

namespace zelm::testing {

int standard_stream_bits() {
    int code = 0;
    bool all_open = true;
    for (int fd = 0; fd <= 2; ++fd) all_open = all_open && ::fcntl(fd, F_GETFD) != -1;
    if (all_open) code |= 2;
    // open takes the lowest free number, so a gap below 3 shows here.
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd > 2) code |= 4;
    return code;
}

}  // namespace zelm::testing
