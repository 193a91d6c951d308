// Here a new version of a file arrives as a new file renamed over the old name; a mapping
// of the old one keeps showing what it mapped.
#include <gtest/gtest.h>

#include <string>

#include "../support/scratch_folder.h"
#include "platform/files.h"
#include "platform/mapped_file.h"

namespace zelm::platform {
namespace {

TEST(MappedFilePosixTest, KeepsTheOldBytesWhenTheFileIsReplaced) {
    testing::ScratchFolder scratch("mapped-swap");
    const auto path = scratch.path() / "font.ttf";
    const std::string old_content(5000, 'o');
    ASSERT_TRUE(replace_file(path, old_content).has_value());
    auto mapped = MappedFile::open(path);
    ASSERT_TRUE(mapped.has_value()) << mapped.error();
    ASSERT_TRUE(replace_file(path, "new contents").has_value());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(mapped->data()), mapped->size()), old_content);
}

}  // namespace
}  // namespace zelm::platform
