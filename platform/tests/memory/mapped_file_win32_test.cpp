// On Windows a file with a mapped view cannot be replaced or deleted until the view is
// gone; the mapping keeps its bytes meanwhile, and the file can be replaced after.
#include <gtest/gtest.h>

#include <string>

#include "../support/scratch_folder.h"
#include "platform/files.h"
#include "platform/mapped_file.h"

namespace zelm::platform {
namespace {

TEST(MappedFileWin32Test, HoldsTheFileUntilTheViewIsGone) {
    testing::ScratchFolder scratch("mapped-swap");
    const auto path = scratch.path() / "font.ttf";
    const std::string old_content(5000, 'o');
    ASSERT_TRUE(replace_file(path, old_content).has_value());
    {
        auto mapped = MappedFile::open(path);
        ASSERT_TRUE(mapped.has_value()) << mapped.error();
        EXPECT_FALSE(replace_file(path, "new contents").has_value());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(mapped->data()), mapped->size()), old_content);
    }
    EXPECT_TRUE(replace_file(path, "new contents").has_value());
}

}  // namespace
}  // namespace zelm::platform
