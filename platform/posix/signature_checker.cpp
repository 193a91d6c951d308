#include "platform/signature_checker.h"

#include "platform/paths.h"

namespace zelm::platform {

Result<CheckerCommand> signature_checker_command(std::string_view) {
    // Beside the program actually running, never where an override points: the service
    // trusts what this finds.
    auto self = running_program_path();
    if (!self) return fail(self.error());
    const auto folder = self->parent_path();
    return CheckerCommand{folder / "zelm-sigcheck", {"--cert", (folder / "signing-ca.pem").string()}};
}

}  // namespace zelm::platform
