// Writing cache files: the whole new file or nothing.
#include "http/cache_file_writer.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "fileserver/cache_scramble.h"
#include "tests/support/fixtures.h"

namespace {

using testsupport::TempDir;

// Counts only direct entries, without recursion. It is used to show that no temporary file is left
// beside the target.
size_t EntriesIn(const std::string& dir) {
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        (void)entry;
        ++count;
    }
    return count;
}

TEST(CacheFileWriter, ReplacesAnExistingFileWithTheNewBodyInCacheForm) {
    TempDir dir;
    // The old file is 600 bytes and the new body is 300, so a leftover tail would show in the
    // comparison.
    testsupport::WriteFile(dir / "a/b/file.dat", std::string(600, 'o'));
    const std::vector<uint8_t> body(300, 0x11);

    ASSERT_TRUE(http::WriteCacheFile(dir / "a/b/file.dat", body.data(), body.size()));
    std::vector<uint8_t> stored = testsupport::ReadFile(dir / "a/b/file.dat");
    // Applying the scramble once more to the stored bytes gives back the plain body, which the
    // test compares to what was written.
    fileserver::CacheScramble(stored.data(), stored.size());
    EXPECT_EQ(stored, body);
    EXPECT_EQ(EntriesIn(dir / "a/b"), 1u);
}

TEST(CacheFileWriter, CreatesMissingFoldersAndWritesEmptyBodies) {
    TempDir dir;
    // A null body with size 0 is accepted. It still creates both missing folders and an empty
    // file.
    ASSERT_TRUE(http::WriteCacheFile(dir / "new/deeper/empty.txt", nullptr, 0));
    EXPECT_TRUE(testsupport::ReadFile(dir / "new/deeper/empty.txt").empty());
}

TEST(CacheFileWriter, FailedWriteLeavesNothingBehind) {
    TempDir dir;
    testsupport::WriteFile(dir / "plain", std::string("a file, not a folder"));
    std::filesystem::create_directories(dir / "folder/taken");
    const uint8_t body[] = {1, 2, 3, 4, 5};
    struct Case {
        const char* what;
        std::string path;
    } cases[] = {
        {"parent is a file", dir / "plain/x.bin"},
        {"target is a folder", dir / "folder/taken"},
        {"no name", ""},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(http::WriteCacheFile(c.path, body, sizeof(body))) << c.what;
    }
    // 20 is the length of the text written above, so the file the failed path ran through is
    // unchanged.
    EXPECT_EQ(testsupport::ReadFile(dir / "plain").size(), 20u);
    EXPECT_EQ(EntriesIn(dir / "folder"), 1u);  // only "taken", no temporary file
}

}  // namespace
