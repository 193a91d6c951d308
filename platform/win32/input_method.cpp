// ImmDisableIME for every thread of the process (thread id -1): the server draws no text
// field, and the system's editor attached to its threads would only cost time at start.
#include "platform/input_method.h"

#include "wide.h"

#include <imm.h>

namespace zelm::platform {

void keep_system_input_method_out() { ::ImmDisableIME(static_cast<DWORD>(-1)); }

}  // namespace zelm::platform
