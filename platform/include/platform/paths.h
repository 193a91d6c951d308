#pragma once
// Where the system keeps its files.
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/result.h"

namespace zelm::platform {

// The roaming application-data folder (%APPDATA% on Windows). Here: $APPDATA when set,
// else $XDG_CONFIG_HOME, else ~/.config; none when nothing is known.
std::optional<std::filesystem::path> appdata_folder();

// The local application-data folder (%LOCALAPPDATA%). Here: $LOCALAPPDATA when set,
// else $XDG_DATA_HOME, else ~/.local/share; none when nothing is known.
std::optional<std::filesystem::path> local_appdata_folder();

// The data folder: <appdata>/Zelm, or "." when no application-data folder is known.
std::filesystem::path data_folder();

// The folder of the running program. Tests point it elsewhere with
// set_program_folder_override or the environment variable ZELM_PROGRAM_FOLDER.
std::filesystem::path program_folder();
void set_program_folder_override(std::optional<std::filesystem::path> folder);

// The full path of the running program's own file, as the system has it: no override, no
// environment. An error when the system cannot say.
Result<std::filesystem::path> running_program_path();

// The program file `stem` in the program folder: <folder>/<stem> here, <folder>\<stem>.exe
// on Windows.
std::filesystem::path program_file(std::string_view stem);

}  // namespace zelm::platform
