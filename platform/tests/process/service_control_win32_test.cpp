// Starting a service on Windows: "sc.exe start NAME" of the system folder, waited for, and
// the code it ends with read as the start's answer: 1060 for a service that is not
// installed, 1056 for one that runs already (the manager's own Plug and Play service, which
// runs from the system's start; the tests run with the rights to ask for it). Wine's sc.exe
// ends with 1 for every failure, so under wine this case stands aside.
#include <gtest/gtest.h>

#include <string>

#include "platform/process.h"
#include "platform/service_control.h"

namespace zelm::platform {
namespace {

TEST(ServiceStart, TheManagersCodesComeBackFromScExe) {
    const std::string missing = "ZelmNoSuchService" + std::to_string(current_process_id());
    const auto none = start_service(missing);
    ASSERT_TRUE(none) << none.error();
    EXPECT_EQ(*none, SERVICE_DOES_NOT_EXIST);
    const auto running = start_service("PlugPlay");
    ASSERT_TRUE(running) << running.error();
    EXPECT_EQ(*running, SERVICE_ALREADY_RUNNING);
}

}  // namespace
}  // namespace zelm::platform
