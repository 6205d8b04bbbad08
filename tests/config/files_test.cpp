#include "config/files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/fixtures.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

TEST(MakeDirectories, CreatesEveryLevelWithEitherSeparator) {
    TempDir dir;
    EXPECT_TRUE(config::MakeDirectories(dir / "a\\b//c/"));
    EXPECT_TRUE(fs::is_directory(dir / "a/b/c"));
    EXPECT_TRUE(config::MakeDirectories(dir / "a/b/c"));  // all present already
}

TEST(MakeDirectories, StopsAtAFileAndCreatesNothingBelowIt) {
    TempDir dir;
    testsupport::WriteFile(dir / "first", "not a directory");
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

}  // namespace
