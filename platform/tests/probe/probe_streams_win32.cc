/*
 * Checks the three standard handles, then compares a newly opened NUL handle with them; both
 * passing gives 6.
 */
#include <windows.h>

#include "probe_streams.h"

namespace zelm::testing {

int standard_stream_bits() {
    int code = 0;
    HANDLE standard[3];
    bool all_open = true;
    const DWORD ids[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (int i = 0; i < 3; ++i) {
        standard[i] = ::GetStdHandle(ids[i]);
        // GetStdHandle gives null when none is set and INVALID_HANDLE_VALUE on failure.
        all_open = all_open && standard[i] != nullptr && standard[i] != INVALID_HANDLE_VALUE;
    }
    if (all_open) code |= 2;
    const HANDLE file = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      0, nullptr);
    // A closed handle's value can be given out again, so equality means the new file took that
    // place.
    if (file != INVALID_HANDLE_VALUE && file != standard[0] && file != standard[1] && file != standard[2]) code |= 4;
    return code;
}

}  // namespace zelm::testing
