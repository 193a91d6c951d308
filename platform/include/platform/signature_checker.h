#pragma once
// The program that reads an installer's code signature for the updater and prints
// "STATUS|VERSION|SUBJECT" for the file named by ZELM_SETUP in its environment.
// Windows: PowerShell (SystemRoot, else C:\Windows, then
// System32\WindowsPowerShell\v1.0\powershell.exe) running `powershell_script` with
// Get-AuthenticodeSignature. Here: zelm-sigcheck beside the running program, trusting the
// signing authority signing-ca.pem there.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace zelm::platform {

struct CheckerCommand {
    std::filesystem::path program;
    std::vector<std::string> args;
};

Result<CheckerCommand> signature_checker_command(std::string_view powershell_script);

}  // namespace zelm::platform
