/*
 * Gives the platform interface a call that does nothing here.
 */
#include "platform/input_method.h"

namespace zelm::platform {

void keep_system_input_method_out() {}

}  // namespace zelm::platform
