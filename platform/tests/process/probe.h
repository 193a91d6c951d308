#pragma once
// The probe program that the tests of this folder start, named once for all of its files
// (they are compiled as one translation unit).
#include <filesystem>

#include "support/helper_program.h"

namespace zelm::platform {

inline const std::filesystem::path probe = testing::helper_program("zelm-platform-probe");

}  // namespace zelm::platform
