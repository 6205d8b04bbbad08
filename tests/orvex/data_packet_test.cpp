/*
 * Tests CDataPacket, a byte buffer held by four pointers: begin, storageEnd, position and dataEnd.
 * Writes grow the storage in steps of 256, store at position and push dataEnd up as a high-water
 * mark. View wraps existing bytes for reading; a read that runs out of data yields zero or a
 * shortened value and never moves position past dataEnd. Strings go on the wire as a 16-bit
 * little-endian length, the characters and a zero byte.
 */
#include "orvex/packet/data_packet.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using orvex::CDataPacket;
using Bytes = std::vector<uint8_t>;

// A stand-alone packet that frees its storage like the pool would.
struct OwnedPacket : CDataPacket {
    // Storage grown by writes is released here; views are plain CDataPacket, so the test's own
    // bytes never reach Release.
    ~OwnedPacket() { Release(); }
    // Content ends at dataEnd, the high-water mark, not at position.
    Bytes Content() const { return Bytes(begin, dataEnd); }
};

TEST(DataPacket, NewRecordIsEmpty) {
    OwnedPacket p;
    EXPECT_EQ(p.begin, nullptr);
    EXPECT_EQ(p.storageEnd, nullptr);
    EXPECT_EQ(p.position, nullptr);
    EXPECT_EQ(p.dataEnd, nullptr);
    EXPECT_EQ(p.Capacity(), 0);
}

TEST(DataPacket, ReserveRoundsAboveToMultipleOf256) {
    // Capacity always ends up strictly above the request, rounded to 256: 255 gives 256, 256 gives
    // 512, 512 gives 768.
    const std::pair<int, int> cases[] = {{0, 256},   {1, 256},   {255, 256}, {256, 512},
                                         {300, 512}, {511, 512}, {512, 768}};
    for (const auto& [required, capacity] : cases) {
        OwnedPacket p;
        p.Reserve(required);
        EXPECT_EQ(p.Capacity(), capacity) << "Reserve(" << required << ")";
        EXPECT_EQ(p.position, p.begin);
        EXPECT_EQ(p.dataEnd, p.begin);
    }
}

TEST(DataPacket, ReserveKeepsContentAndOffsets) {
    OwnedPacket p;
    for (int i = 0; i < 10; ++i) p.WriteByte(static_cast<uint8_t>(i));
    p.position = p.begin + 3;
    uint8_t* old = p.begin;
    p.Reserve(1000);
    EXPECT_NE(p.begin, old);
    EXPECT_EQ(p.Capacity(), 1024);
    // Growing moves the storage but keeps the bytes and position's offset from begin.
    EXPECT_EQ(p.position - p.begin, 3);
    EXPECT_EQ(p.Content(), (Bytes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));

    // Smaller storage: what fits stays, the pointers stay inside it.
    const Bytes big(600, 0x5A);
    p.Clear();
    p.WriteBytes(big.data(), 600);
    p.Reserve(100);
    // Reserve(100) shrinks 600 bytes of data to 256 of storage; the data is cut at the new end and
    // position is clamped to storageEnd.
    EXPECT_EQ(p.Capacity(), 256);
    EXPECT_EQ(p.Content(), Bytes(256, 0x5A));
    EXPECT_EQ(p.position, p.storageEnd);
}

TEST(DataPacket, WritesGrowByCapacityPlusItem) {
    struct Case {
        const char* name;
        std::function<void(CDataPacket&)> write;
        int capacity;
    };
    const Bytes block(300, 1);
    // Growth reserves current capacity plus the item size. For example, 254 bytes used and an
    // int32 gives Reserve(260), so 512; a full 256 plus one byte gives Reserve(257). Every case
    // ends with position at dataEnd.
    const Case cases[] = {
        {"int32 into empty", [](CDataPacket& p) { p.WriteInt32(7); }, 256},
        {"byte into empty", [](CDataPacket& p) { p.WriteByte(7); }, 256},
        {"300 bytes into empty", [&](CDataPacket& p) { p.WriteBytes(block.data(), 300); }, 512},
        {"256 bytes into empty", [&](CDataPacket& p) { p.WriteBytes(block.data(), 256); }, 512},
        {"257th byte",
         [&](CDataPacket& p) {
             p.WriteBytes(block.data(), 200);
             p.WriteBytes(block.data(), 56);  // exactly full at 256
             p.WriteByte(0);
         },
         512},
        {"int32 across the end",
         [&](CDataPacket& p) {
             p.WriteBytes(block.data(), 254);
             p.WriteInt32(1);  // 2 bytes of room: Reserve(256 + 4)
         },
         512},
        {"string parts",
         [&](CDataPacket& p) {
             p.WriteBytes(block.data(), 255);
             p.WriteString("abc");  // prefix grows to Reserve(258)
         },
         512},
    };
    for (const Case& c : cases) {
        OwnedPacket p;
        c.write(p);
        EXPECT_EQ(p.Capacity(), c.capacity) << c.name;
        EXPECT_EQ(p.position, p.dataEnd) << c.name;
    }
}

TEST(DataPacket, WireEncoding) {
    struct Case {
        const char* name;
        std::function<void(CDataPacket&)> write;
        Bytes expected;
    };
    // A null string and an empty string both encode as a zero length plus the terminator; an
    // explicit length writes only that many characters.
    const Case cases[] = {
        {"string abc", [](CDataPacket& p) { p.WriteString("abc"); }, {3, 0, 'a', 'b', 'c', 0}},
        {"null string", [](CDataPacket& p) { p.WriteString(nullptr); }, {0, 0, 0}},
        {"empty string", [](CDataPacket& p) { p.WriteString(""); }, {0, 0, 0}},
        {"explicit length",
         [](CDataPacket& p) { p.WriteString("abcdef", 2); },
         {2, 0, 'a', 'b', 0}},
        {"int32 little-endian", [](CDataPacket& p) { p.WriteInt32(0x04030201); }, {1, 2, 3, 4}},
        {"negative int32", [](CDataPacket& p) { p.WriteInt32(-2); }, {0xFE, 0xFF, 0xFF, 0xFF}},
        {"byte", [](CDataPacket& p) { p.WriteByte(0xAB); }, {0xAB}},
        {"bytes", [](CDataPacket& p) { p.WriteBytes("xyz", 3); }, {'x', 'y', 'z'}},
        {"zero bytes", [](CDataPacket& p) { p.WriteBytes("xyz", 0); }, {}},
    };
    for (const Case& c : cases) {
        OwnedPacket p;
        c.write(p);
        EXPECT_EQ(p.Content(), c.expected) << c.name;
    }
}

TEST(DataPacket, LongStringLengthIsCutToLow16Bits) {
    const std::string text(70000, 'q');
    OwnedPacket p;
    p.WriteString(text.c_str());
    // 70000 − 65536 = 4464 is written as the length, and only that many characters follow before
    // the terminator.
    const int declared = 70000 & 0xFFFF;
    ASSERT_EQ(p.Size(), 2 + declared + 1);
    EXPECT_EQ(p.begin[0] | (p.begin[1] << 8), declared);
    EXPECT_EQ(p.begin[2 + declared], 0);
}

TEST(DataPacket, OverwriteKeepsHighWaterMarkAndClearRewinds) {
    OwnedPacket p;
    p.WriteInt32(0x11111111);
    p.WriteInt32(0x22222222);
    p.position = p.begin + 2;
    p.WriteByte(0xEE);
    // Writing at offset 2 replaces one byte; Size stays 8 because dataEnd keeps the highest point
    // written.
    EXPECT_EQ(p.Size(), 8);
    EXPECT_EQ(p.Content(), (Bytes{0x11, 0x11, 0xEE, 0x11, 0x22, 0x22, 0x22, 0x22}));

    uint8_t* storage = p.begin;
    // Clear rewinds position and dataEnd but keeps the storage and its capacity.
    p.Clear();
    EXPECT_EQ(p.Size(), 0);
    EXPECT_EQ(p.position, p.begin);
    EXPECT_EQ(p.begin, storage);
    EXPECT_EQ(p.Capacity(), 256);
}

TEST(DataPacket, ReadInt32TakesWhatIsLeft) {
    struct Case {
        Bytes data;
        int32_t value;
        int remainingAfter;
    };
    // With fewer than four bytes left, the remaining bytes are put together little-endian, e.g. 80
    // 01 02 gives 0x020180; nothing left gives 0.
    const Case cases[] = {
        {{1, 2, 3, 4, 5}, 0x04030201, 1},
        {{0xFE, 0xFF, 0xFF, 0xFF}, -2, 0},
        {{1, 2}, 0x0201, 0},
        {{0x80, 0x01, 0x02}, 0x020180, 0},
        {{}, 0, 0},
    };
    for (const Case& c : cases) {
        CDataPacket view = CDataPacket::View(c.data.data(), static_cast<int>(c.data.size()));
        EXPECT_EQ(view.ReadInt32(), c.value);
        EXPECT_EQ(view.Remaining(), c.remainingAfter);
        EXPECT_LE(view.position, view.dataEnd);
    }
}

TEST(DataPacket, ReadByteStopsAtTheEnd) {
    const Bytes data{9};
    CDataPacket view = CDataPacket::View(data.data(), 1);
    EXPECT_EQ(view.ReadByte(), 9);
    EXPECT_EQ(view.ReadByte(), 0);
    EXPECT_EQ(view.position, view.dataEnd);
}

TEST(DataPacket, ReadStringCases) {
    struct Case {
        const char* name;
        Bytes data;
        int size;
        int result;
        std::string text;
        int offsetAfter;
    };
    const Bytes abc{3, 0, 'a', 'b', 'c', 0, 0xFF};
    // The result is always the declared length. At most size − 1 characters are copied, followed
    // by a terminator. Position moves past the characters and terminator that are present, but
    // stops at dataEnd. Size 0 only peeks and leaves position where it was, and the trailing 0xFF
    // in abc is never consumed.
    const Case cases[] = {
        {"whole", abc, 16, 3, "abc", 6},
        {"fills the buffer", abc, 3, 3, "ab", 6},
        {"just fits", abc, 4, 3, "abc", 6},
        {"size 0 peeks", abc, 0, 3, "", 0},
        {"empty string", {0, 0, 0, 7}, 8, 0, "", 3},
        {"no terminator", {3, 0, 'a', 'b', 'c'}, 16, 3, "abc", 5},
        {"declared past the end", {5, 0, 'a', 'b'}, 16, 5, "ab", 4},
        {"prefix cut after one byte", {7}, 16, 7, "", 1},
        {"nothing left", {}, 16, 0, "", 0},
    };
    for (const Case& c : cases) {
        CDataPacket view = CDataPacket::View(c.data.data(), static_cast<int>(c.data.size()));
        char buffer[16];
        std::memset(buffer, 'X', sizeof buffer);
        EXPECT_EQ(view.ReadString(buffer, c.size), c.result) << c.name;
        // With size 0 nothing is copied, so the buffer is not compared.
        if (c.size > 0) {
            EXPECT_EQ(std::string(buffer), c.text) << c.name;
        }
        EXPECT_EQ(view.position - view.begin, c.offsetAfter) << c.name;
        EXPECT_LE(view.position, view.dataEnd) << c.name;
    }
}

TEST(DataPacket, ReadStringLongerThanBufferSkipsTheWholeString) {
    OwnedPacket p;
    const std::string text(200, 's');
    p.WriteString(text.c_str());
    p.WriteInt32(0x01020304);

    CDataPacket view = CDataPacket::View(p.begin, p.Size());
    char buffer[128];
    // 127 characters plus a terminator fill the buffer, yet all 203 bytes of the string are
    // skipped, so the int32 after it still reads correctly.
    EXPECT_EQ(view.ReadString(buffer, sizeof buffer), 200);
    EXPECT_EQ(std::string(buffer), std::string(127, 's'));
    EXPECT_EQ(view.position - view.begin, 2 + 200 + 1);
    EXPECT_EQ(view.ReadInt32(), 0x01020304);
}

TEST(DataPacket, AfterATruncatedFrameEveryReadYieldsNothing) {
    const Bytes frame{10, 0, 'a', 'b', 'c'};
    CDataPacket view = CDataPacket::View(frame.data(), static_cast<int>(frame.size()));
    char buffer[8];
    // A declared length of 10 with 3 bytes present sends position to dataEnd; every later read
    // returns 0 or an empty string.
    EXPECT_EQ(view.ReadString(buffer, sizeof buffer), 10);
    EXPECT_EQ(view.position, view.dataEnd);
    EXPECT_EQ(view.ReadString(buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(view.ReadInt32(), 0);
    EXPECT_EQ(view.ReadByte(), 0);
    EXPECT_EQ(view.position, view.dataEnd);
}

TEST(DataPacket, WrittenMessageReadsBack) {
    OwnedPacket p;
    p.WriteInt32(42);
    p.WriteString("res/a.swf");
    p.WriteByte(1);
    p.WriteString(nullptr);
    p.WriteInt32(-1);

    CDataPacket view = CDataPacket::View(p.begin, p.Size());
    char name[64];
    EXPECT_EQ(view.ReadInt32(), 42);
    EXPECT_EQ(view.ReadString(name, sizeof name), 9);
    EXPECT_STREQ(name, "res/a.swf");
    EXPECT_EQ(view.ReadByte(), 1);
    EXPECT_EQ(view.ReadString(name, sizeof name), 0);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(view.ReadInt32(), -1);
    EXPECT_EQ(view.Remaining(), 0);
}

}  // namespace
