// A mapped file shows the file's bytes and refuses what it cannot map with a text naming
// the file. (What a replacement of the file does to a mapping differs by system: see the
// _posix and _win32 cases.)
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <utility>

#include "../support/scratch_folder.h"
#include "platform/files.h"
#include "platform/mapped_file.h"

namespace zelm::platform {
namespace {

std::string text_of(const MappedFile& file) {
    return std::string(reinterpret_cast<const char*>(file.data()), file.size());
}

TEST(MappedFileTest, ShowsTheBytesAndMovesWhole) {
    testing::ScratchFolder scratch("mapped 字体");
    const auto path = scratch.path() / std::filesystem::path(u8"字体.ttc");
    std::string content(3 * 4096 + 17, '\0');
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 + 3);
    ASSERT_TRUE(replace_file(path, content).has_value());

    auto mapped = MappedFile::open(path);
    ASSERT_TRUE(mapped.has_value()) << mapped.error();
    EXPECT_EQ(text_of(*mapped), content);

    MappedFile moved = std::move(*mapped);
    EXPECT_EQ(mapped->data(), nullptr);
    EXPECT_EQ(mapped->size(), 0u);
    EXPECT_EQ(text_of(moved), content);
    moved = MappedFile{};
    EXPECT_EQ(moved.size(), 0u);
}

TEST(MappedFileTest, RefusesWhatItCannotMapNamingTheFile) {
    testing::ScratchFolder scratch("mapped-bad");
    const auto empty = scratch.path() / "empty.ttf";
    ASSERT_TRUE(replace_file(empty, "").has_value());
    for (const auto& path : {scratch.path() / "missing.ttf", empty, scratch.path()}) {
        SCOPED_TRACE(path.string());
        auto mapped = MappedFile::open(path);
        ASSERT_FALSE(mapped.has_value());
        EXPECT_NE(mapped.error().find(path.filename().string()), std::string::npos) << mapped.error();
    }
}

}  // namespace
}  // namespace zelm::platform
