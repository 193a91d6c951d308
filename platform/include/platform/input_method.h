#pragma once
// The system's own input-method editor inside a process of ours. zelm-server is an input
// method itself and draws no text field: the system's editor attached to its threads would
// only cost time at the start (ImmDisableIME for all threads on Windows). Here no such
// editor attaches to a process, and this does nothing.
namespace zelm::platform {

void keep_system_input_method_out();

}  // namespace zelm::platform
