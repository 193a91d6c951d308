#pragma once
// Each protect test with a local application-data folder of its own.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/scratch_folder.h"

namespace zelm::platform {

class ProtectTest : public ::testing::Test {
protected:
    std::filesystem::path key_file() const { return scratch_.path() / "local" / "Zelm" / "secret.key"; }
    testing::ScratchFolder scratch_{"protect"};
};

}  // namespace zelm::platform
