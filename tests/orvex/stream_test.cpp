/*
 * Tests CFileStream, the file-backed CBaseStream. The open flags select read or write access,
 * creation and truncation, and every descriptor gets FD_CLOEXEC; after a failed open, Seek, Read,
 * Write and GetSize return -1 and SetSize returns false. CopyFrom copies a range from another
 * stream in blocks and restores the source's position afterwards. MemoryStream subclasses
 * CBaseStream so the base CopyFrom can be checked for block size and short writes without a real
 * file. Each test works in its own mkdtemp directory, which TearDown deletes.
 */
#include "orvex/stream/stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace orvex::stream;

class StreamFixture : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "orvex_stream_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string PathOf(const char* name) const { return (dir_ / name).string(); }
    std::string WriteFile(const char* name, const std::string& content) const {
        const std::string path = PathOf(name);
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    static std::string ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The (i * 7) & 0xFF term alone would repeat every 256 bytes. Adding i / 251 shifts it, so a
    // block copied from the wrong offset no longer matches.
    static std::string Pattern(size_t size) {
        std::string data(size, '\0');
        for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
        return data;
    }

    fs::path dir_;
};
// Suites carry the library name so `ctest -R orvex` selects them.
using Stream = StreamFixture;

TEST_F(Stream, OpenFollowsTheFlags) {
    struct Case {
        const char* name;
        bool exists;
        uint32_t flags;
        bool opens;
        bool canRead;
        bool canWrite;
    };
    // kReadFlags opens an existing file for both reading and writing but never creates one. kRead
    // and kShareRead only read, and kWrite only writes. Adding kCreate makes the read bit yield
    // read and write access.
    const Case cases[] = {
        {"missing, read flags", false, kReadFlags, false, false, false},
        {"missing, read only", false, kRead, false, false, false},
        {"missing, create flags", false, kCreateFlags, true, true, true},
        {"existing, read flags", true, kReadFlags, true, true, true},
        {"existing, read", true, kRead, true, true, false},
        {"existing, share read", true, kShareRead, true, true, false},
        {"existing, write", true, kWrite, true, false, true},
        {"existing, create with read bit", true, kCreate | kRead, true, true, true},
    };
    int index = 0;
    for (const Case& c : cases) {
        const std::string path = PathOf(("f" + std::to_string(index++)).c_str());
        // WriteFile expects a name relative to dir_, hence only the filename part of the path.
        if (c.exists) WriteFile(fs::path(path).filename().c_str(), "data");
        CFileStream stream(path, c.flags);
        EXPECT_EQ(stream.fileHandle >= 0, c.opens) << c.name;
        // The path is stored even when the open fails.
        EXPECT_EQ(stream.path, path);
        if (!c.opens) continue;
        char buffer[4];
        // A 1-byte read from the 4-byte file succeeds whenever the handle is readable. On a
        // write-only handle Read returns a negative value.
        EXPECT_EQ(stream.Read(buffer, 1) >= 0, c.canRead) << c.name;
        EXPECT_EQ(stream.Write("w", 1) == 1, c.canWrite) << c.name;
        EXPECT_TRUE(fcntl(stream.fileHandle, F_GETFD) & FD_CLOEXEC) << c.name;
    }
}

TEST_F(Stream, CreateFlagsTruncateAnExistingFile) {
    const std::string path = WriteFile("cache.bin", "old content");
    {
        CFileStream stream(path, kCreateFlags);
        ASSERT_GE(stream.fileHandle, 0);
        EXPECT_EQ(stream.GetSize(), 0);
        EXPECT_EQ(stream.Write("new", 3), 3);
    }
    EXPECT_EQ(ReadFile(path), "new");
}

TEST_F(Stream, ReadOnlyFileRefusesTheReadFlags) {
    if (geteuid() == 0) GTEST_SKIP() << "root bypasses file permissions";
    const std::string path = WriteFile("locked.bin", "x");
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    // kReadFlags needs write access, so a 0444 file refuses it, while kRead alone still opens.
    EXPECT_LT(CFileStream(path, kReadFlags).fileHandle, 0);
    EXPECT_GE(CFileStream(path, kRead).fileHandle, 0);
}

TEST_F(Stream, DirectoryIsRefused) {
    EXPECT_LT(CFileStream(dir_.string(), kRead).fileHandle, 0);
}

TEST_F(Stream, SeekReadWriteAndSize) {
    CFileStream stream(PathOf("data.bin"), kCreateFlags);
    ASSERT_GE(stream.fileHandle, 0);
    EXPECT_EQ(stream.Write("0123456789", 10), 10);

    struct Step {
        int64_t offset;
        int origin;
        int64_t position;
    };
    // Seeking 4 back from the end of 10 bytes gives 6. A negative result or an unknown origin such
    // as 9 returns -1.
    const Step steps[] = {{3, kSeekBegin, 3},   {2, kSeekCurrent, 5}, {-4, kSeekEnd, 6},
                          {0, kSeekCurrent, 6}, {-1, kSeekBegin, -1}, {0, 9, -1}};
    for (const Step& s : steps) {
        EXPECT_EQ(stream.Seek(s.offset, s.origin), s.position) << s.offset << " from " << s.origin;
    }

    stream.Seek(4, kSeekBegin);
    EXPECT_EQ(stream.GetSize(), 10);
    EXPECT_EQ(stream.Seek(0, kSeekCurrent), 4);  // GetSize kept the position
    // The zeroed buffer gives the 6 bytes read a terminator, which EXPECT_STREQ needs.
    char buffer[16] = {};
    EXPECT_EQ(stream.Read(buffer, 100), 6);
    EXPECT_STREQ(buffer, "456789");
    EXPECT_EQ(stream.Read(buffer, 100), 0);

    EXPECT_TRUE(stream.SetSize(3));
    EXPECT_EQ(stream.GetSize(), 3);
    EXPECT_TRUE(stream.SetSize(5000));
    EXPECT_EQ(stream.GetSize(), 5000);
    EXPECT_EQ(stream.Seek(0, kSeekCurrent), 5000);  // SetSize leaves it at the new end
    EXPECT_EQ(stream.Read(buffer, -1), -1);
}

TEST_F(Stream, FailedOpenFailsEveryOperation) {
    CFileStream stream(PathOf("missing"), kReadFlags);
    char buffer[4];
    EXPECT_EQ(stream.fileHandle, -1);
    EXPECT_EQ(stream.Seek(0, kSeekBegin), -1);
    EXPECT_EQ(stream.Read(buffer, 4), -1);
    EXPECT_EQ(stream.Write(buffer, 4), -1);
    EXPECT_EQ(stream.GetSize(), -1);
    EXPECT_FALSE(stream.SetSize(0));
}

TEST_F(Stream, CopyFromCopiesRangesAndRestoresTheSourcePosition) {
    // 20000 = 2 * 8192 + 3616, so the copy takes two full blocks and one short one.
    const std::string content = Pattern(20000);  // more than two blocks, not a multiple
    const std::string sourcePath = WriteFile("source.bin", content);
    struct Case {
        int64_t start;
        int64_t count;
        int64_t copied;
        size_t from;  // of content
    };
    // A count of 0 copies the whole source from offset 0 whatever the current position. A count
    // that runs past the end stops there: 19000 + 5000 yields 1000. The target is reopened with
    // kCreateFlags in each case, which truncates the previous result.
    const Case cases[] = {
        {123, 0, 20000, 0},                          // count 0: everything, from the start
        {0, 0, 20000, 0},                            //
        {100, 5000, 5000, 100},                      // from the current position
        {19000, 5000, 1000, 19000},                  // stops at the end
        {0, 8192, 8192, 0},         {0, -5, -5, 0},  // negative: returned as is, nothing copied
    };
    for (const Case& c : cases) {
        CFileStream source(sourcePath, kRead);
        CFileStream target(PathOf("target.bin"), kCreateFlags);
        ASSERT_GE(source.fileHandle, 0);
        ASSERT_GE(target.fileHandle, 0);
        source.Seek(c.start, kSeekBegin);
        EXPECT_EQ(target.CopyFrom(source, c.count), c.copied) << c.start << "+" << c.count;
        EXPECT_EQ(source.Seek(0, kSeekCurrent), c.start);
        // A negative count copies nothing, so the expected length is clamped to 0.
        const size_t length = static_cast<size_t>(std::max<int64_t>(c.copied, 0));
        EXPECT_EQ(ReadFile(PathOf("target.bin")), content.substr(c.from, length));
    }
}

// In-memory stream that records how much each Read asks for and can refuse writes.
class MemoryStream : public CBaseStream {
public:
    std::string data;
    int64_t position = 0;
    // The largest count any Read call asked for, used to check the block size CopyFrom uses.
    int64_t largestRead = 0;
    // Caps the total size of data, so a write can come up short or fail.
    int64_t writeLimit = INT64_MAX;

    // Any origin other than begin or current counts as the end. A negative result is refused
    // without moving the position.
    int64_t Seek(int64_t offset, int origin) override {
        const int64_t base = origin == kSeekBegin     ? 0
                             : origin == kSeekCurrent ? position
                                                      : static_cast<int64_t>(data.size());
        if (base + offset < 0) return -1;
        return position = base + offset;
    }
    int64_t Read(void* buffer, int64_t count) override {
        largestRead = std::max(largestRead, count);
        // Clamped to 0 so a position past the end reads nothing instead of producing a negative
        // copy size.
        const int64_t n = std::max<int64_t>(
            0, std::min<int64_t>(count, static_cast<int64_t>(data.size()) - position));
        std::memcpy(buffer, data.data() + position, static_cast<size_t>(n));
        position += n;
        return n;
    }
    // Always appends, wherever the position is. Once the limit is reached it returns -1, and just
    // below the limit it returns fewer bytes than asked.
    int64_t Write(const void* buffer, int64_t count) override {
        const int64_t n = std::min(count, writeLimit - static_cast<int64_t>(data.size()));
        if (n <= 0) return -1;
        data.append(static_cast<const char*>(buffer), static_cast<size_t>(n));
        position = static_cast<int64_t>(data.size());
        return n;
    }
};

TEST(BaseStream, CopyFromUses8192ByteBlocksAndStopsOnAShortWrite) {
    MemoryStream source;
    source.data = std::string(30000, 'c');
    MemoryStream target;
    EXPECT_EQ(target.CopyFrom(source, 0), 30000);
    EXPECT_EQ(source.largestRead, 8192);
    EXPECT_EQ(target.data, source.data);

    MemoryStream full;
    full.writeLimit = 10000;
    // The first 8192-byte block fits, but the second is accepted only for 10000 - 8192 = 1808
    // bytes. That short write ends the copy at 10000.
    EXPECT_EQ(full.CopyFrom(source, 0), 10000);
    // MemoryStream does not override SetSize, so the base class version answers false.
    EXPECT_FALSE(full.SetSize(5));  // the base stream cannot resize
}

}  // namespace
