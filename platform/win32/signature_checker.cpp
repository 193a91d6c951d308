/*
 * Builds, without starting it, a command that runs the given script in the system's PowerShell,
 * with no user profile loaded and no prompts.
 */
#include "platform/signature_checker.h"

#include "wide.h"

namespace zelm::platform {

Result<CheckerCommand> signature_checker_command(std::string_view powershell_script) {
    const std::filesystem::path root = win32::env_wide(L"SystemRoot").value_or(L"C:\\Windows");
    return CheckerCommand{root / L"System32" / L"WindowsPowerShell" / L"v1.0" / L"powershell.exe",
                          {"-NoProfile", "-NonInteractive", "-Command", std::string(powershell_script)}};
}

}  // namespace zelm::platform
