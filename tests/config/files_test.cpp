/*
 * Checks the config file helpers, each test in its own fresh temporary folder: creating nested
 * folders, testing for presence, replacing a file through a temporary one, and reading a file
 * whole with an error text.
 */
#include "config/files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/fixtures.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

TEST(MakeDirectories, CreatesEveryLevelWithEitherSeparator) {
    TempDir dir;
    // Backslashes, doubled slashes and a trailing slash all count as separators, and a second call
    // on folders that already exist still succeeds.
    EXPECT_TRUE(config::MakeDirectories(dir / "a\\b//c/"));
    EXPECT_TRUE(fs::is_directory(dir / "a/b/c"));
    EXPECT_TRUE(config::MakeDirectories(dir / "a/b/c"));  // all present already
}

TEST(MakeDirectories, StopsAtAFileAndCreatesNothingBelowIt) {
    TempDir dir;
    testsupport::WriteFile(dir / "first", "not a directory");
    // A regular file in the path makes the call fail before anything below it is created.
    EXPECT_FALSE(config::MakeDirectories(dir / "first/second"));
    EXPECT_FALSE(fs::exists(dir / "first/second"));
}

TEST(MakeDirectories, RefusesOverlongPaths) {
    TempDir dir;
    EXPECT_FALSE(config::MakeDirectories(dir / std::string(4096, 'x')));
}

TEST(FileExists, SeesFilesAndDirectories) {
    TempDir dir;
    testsupport::WriteFile(dir / "f", "x");
    EXPECT_TRUE(config::FileExists(dir / "f"));
    EXPECT_TRUE(config::FileExists(dir.path()));
    EXPECT_FALSE(config::FileExists(dir / "missing"));
    EXPECT_FALSE(config::FileExists(""));
}

TEST(WriteFileAtomically, ReplacesWholeOrLeavesTheOldFile) {
    TempDir dir;
    testsupport::WriteFile(dir / "f", "old");
    const std::vector<uint8_t> head{'a', 'b'};
    const std::string tail = "cd";
    std::string error;
    // The contents come as three pieces, a byte vector, a string and a pointer with a length,
    // written one after another. Mode 0750 means owner rwx and group r-x, as checked below.
    ASSERT_TRUE(config::WriteFileAtomically(dir / "f", {head, tail, {"e", 1}}, 0750, true, &error))
        << error;
    EXPECT_EQ(testsupport::ReadFile(dir / "f"), testsupport::Bytes("abcde"));
    EXPECT_EQ(fs::status(dir / "f").permissions() & fs::perms::all,
              fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);

    EXPECT_FALSE(config::WriteFileAtomically(dir / "missing/f", {tail}, 0644, false, &error));
    EXPECT_NE(error.find(dir / "missing/f"), std::string::npos) << error;
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) ++entries;
    // After the failed write the folder holds only f, so no temporary file remains behind.
    EXPECT_EQ(entries, 1u) << "no temporary file is left";
}

TEST(ReadWholeFile, ReadsEverythingOrSaysWhy) {
    TempDir dir;
    testsupport::WriteFile(dir / "f", std::string(200000, 'x'));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(config::ReadWholeFile(dir / "f", bytes));
    EXPECT_EQ(bytes.size(), 200000u);
    std::string error;
    EXPECT_FALSE(config::ReadWholeFile(dir / "nope", bytes, &error));
    // A failed read leaves the output empty, and the error text holds the file name followed by
    // the system's message.
    EXPECT_TRUE(bytes.empty());
    EXPECT_NE(error.find("nope: No such file or directory"), std::string::npos) << error;
}

}  // namespace
