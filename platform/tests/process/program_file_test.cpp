// A program written, sealed, read back and started from what was sealed.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/files.h"
#include "platform/program_file.h"
#include "support/helper_program.h"
#include "support/scratch_folder.h"
#include "probe.h"

namespace zelm::platform {
namespace {

// Joins the pieces in the order they arrive. A failed read marks the test as failed but does not
// stop it, and whatever came before the failure is returned.
std::string read_through(const ProgramFile& file) {
    std::string all;
    auto read = file.read_all([&](std::string_view piece) { all.append(piece); });
    EXPECT_TRUE(read) << read.error();
    return all;
}

TEST(ProgramFileTest, WrittenInPiecesSealedThenReadAndStartedFromTheSealedFile) {
    testing::ScratchFolder folder("program file");
    // The probe's own bytes are the content, so the sealed copy is a program that can really run.
    const auto bytes = read_file(probe);
    ASSERT_TRUE(bytes) << bytes.error();
    const auto path = folder.path() / ("Setup" + probe.extension().string());
    // An older file of that name goes.
    ASSERT_TRUE(replace_file(path, "old installer"));
    auto file = ProgramFile::create(path);
    ASSERT_TRUE(file) << file.error();
    // substr cuts the last piece at the end: 150'000 bytes would go as 70'000, 70'000 and 10'000.
    for (std::size_t at = 0; at < bytes->size(); at += 70'000) {
        ASSERT_TRUE(file->write(std::string_view(*bytes).substr(at, 70'000)));
    }
    // Nothing reads or starts before the seal.
    EXPECT_FALSE(file->read_all([](std::string_view) {}));
    EXPECT_FALSE(file->spawn({"sleep", "0"}, {}));
    ASSERT_TRUE(file->seal());
    // The seal is final: neither more bytes nor a second seal is accepted after it.
    EXPECT_FALSE(file->write("more"));
    EXPECT_FALSE(file->seal());
    EXPECT_EQ(read_through(*file), *bytes);
    EXPECT_EQ(read_through(*file), *bytes);  // from the start each time

    // The marker's text shows that the child ran as the probe with these arguments, which exit
    // code 0 alone would not.
    const auto marker = folder.path() / "ran";
    auto child = file->spawn({"sleep", "0", marker.string()}, {});
    ASSERT_TRUE(child) << child.error();
    EXPECT_EQ(wait_process(*child).value_or(-1), 0);
    EXPECT_EQ(read_file(marker).value_or(""), "running\n");
}

TEST(ProgramFileTest, WhatCannotBeStartedIsAnError) {
    testing::ScratchFolder folder("program file bad");
    auto file = ProgramFile::create(folder.path() / "Setup.exe");
    ASSERT_TRUE(file) << file.error();
    // These bytes hold neither a program header nor a "#!" line. Writing and sealing do not look
    // at that, so the failure comes only at spawn.
    ASSERT_TRUE(file->write(std::string(4096, '\x01')));
    ASSERT_TRUE(file->seal());
    auto child = file->spawn({"/S"}, {});
    ASSERT_FALSE(child);
    EXPECT_NE(child.error().find("(os error "), std::string::npos) << child.error();

    // create does not make missing parent folders; it fails.
    EXPECT_FALSE(ProgramFile::create(folder.path() / "missing folder" / "Setup.exe"));
}

}  // namespace
}  // namespace zelm::platform
