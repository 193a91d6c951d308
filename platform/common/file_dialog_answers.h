#pragma once
// Inside the platform layer: where each system's side tells the shared dialog code which
// answers file the environment names.
#include <filesystem>
#include <optional>

namespace zelm::platform::detail {

// The file named by ZELM_FILE_DIALOG_ANSWERS; none when it is unset or empty.
std::optional<std::filesystem::path> file_dialog_answers_from_environment();

}  // namespace zelm::platform::detail
