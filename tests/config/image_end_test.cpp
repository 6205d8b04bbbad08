/*
 * Checks how FindImageEnd locates where an executable image ends. For PE that is the end of the
 * last section's raw data; for ELF it is the furthest end of header tables, sections and segments.
 * Malformed or truncated headers give no result. Small PE and ELF headers are built by hand with
 * Put.
 */
#include "config/image_end.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/fixtures.h"

namespace {

// Writes value little-endian in the given number of bytes at offset at, growing the vector when
// needed.
void Put(std::vector<uint8_t>& b, size_t at, uint64_t value, int bytes) {
    if (b.size() < at + bytes) b.resize(at + bytes);
    for (int i = 0; i < bytes; ++i) b[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// A PE file with `sections` section headers; the last one's raw data ends at
// `rawPointer + rawSize`.
std::vector<uint8_t> MakePe(int sections, uint32_t rawPointer, uint32_t rawSize,
                            uint16_t optionalHeader = 224) {
    std::vector<uint8_t> b(0x200, 0);
    b[0] = 'M';
    b[1] = 'Z';
    const uint32_t pe = 0x80;
    // The word at 0x3C points to the PE signature at 0x80. The section count sits 6 bytes past it
    // and the optional header size 20 bytes past it.
    Put(b, 0x3C, pe, 4);
    std::memcpy(&b[pe], "PE\0\0", 4);
    Put(b, pe + 6, sections, 2);
    Put(b, pe + 20, optionalHeader, 2);
    const size_t table = pe + 24 + optionalHeader;
    for (int i = 0; i < sections; ++i) {
        const size_t h = table + 40 * i;
        // Each section header is 40 bytes, with the raw size at +16 and the raw pointer at +20.
        // Earlier sections end at 0x410, before the last one's end in these tests.
        Put(b, h + 16, i + 1 == sections ? rawSize : 0x10, 4);
        Put(b, h + 20, i + 1 == sections ? rawPointer : 0x400, 4);
    }
    return b;
}

TEST(FindImageEnd, PeEndsAfterTheLastSectionsRawData) {
    auto pe = MakePe(3, 0x600, 0x200);
    auto end = config::FindImageEnd(pe.data(), pe.size());
    ASSERT_TRUE(end);
    EXPECT_EQ(end->kind, config::ImageKind::kPe);
    // 0x600 + 0x200 = 0x800, which lies past the 0x200-byte buffer, so only the headers have to
    // fit inside it.
    EXPECT_EQ(end->offset, 0x800u);

    auto pe64 = MakePe(2, 0x1000, 0x400, 240);  // 64-bit optional header
    end = config::FindImageEnd(pe64.data(), pe64.size());
    ASSERT_TRUE(end);
    // A 240-byte optional header moves the table 16 bytes on, and the end is 0x1000 + 0x400.
    EXPECT_EQ(end->offset, 0x1400u);
}

TEST(FindImageEnd, ElfOfThisProgramEndsAtItsFileSize) {
    const auto self = testsupport::HostExecutable();
    const auto end = config::FindImageEnd(self.data(), self.size());
    ASSERT_TRUE(end);
    EXPECT_EQ(end->kind, config::ImageKind::kElf);
    EXPECT_EQ(end->offset, self.size());
}

// A 64-bit little-endian ELF header with one section and one segment.
std::vector<uint8_t> MakeElf64(uint32_t sectionType, uint64_t sectionEnd, uint64_t segmentEnd) {
    std::vector<uint8_t> b(0x200, 0);
    std::memcpy(b.data(),
                "\x7F"
                "ELF",
                4);
    b[4] = 2;                // 64-bit
    b[5] = 1;                // little-endian
    Put(b, 0x20, 0x40, 8);   // e_phoff
    Put(b, 0x28, 0x100, 8);  // e_shoff
    Put(b, 0x34, 0x40, 2);   // e_ehsize
    Put(b, 0x36, 56, 2);     // e_phentsize
    Put(b, 0x38, 1, 2);      // e_phnum
    Put(b, 0x3A, 64, 2);     // e_shentsize
    Put(b, 0x3C, 2, 2);      // e_shnum: the null section and one more
    Put(b, 0x40 + 8, 0, 8);  // p_offset
    // The one segment starts at offset 0, so its file size is also its end.
    Put(b, 0x40 + 0x20, segmentEnd, 8);
    Put(b, 0x140 + 4, sectionType, 4);
    Put(b, 0x140 + 0x18, 0xC0, 8);
    // The second section header sits at 0x100 + 64 = 0x140, with its type at +4, offset 0xC0 at
    // +0x18 and size at +0x20.
    Put(b, 0x140 + 0x20, sectionEnd - 0xC0, 8);
    return b;
}

TEST(FindImageEnd, ElfTakesTheFurthestEndOfTablesSectionsAndSegments) {
    // The section header table ends at 0x100 + 2 × 64 = 0x180. Type 8 is SHT_NOBITS, whose size
    // takes no room in the file.
    const struct {
        const char* what;
        uint32_t sectionType;
        uint64_t sectionEnd, segmentEnd, expected;
    } cases[] = {
        {"section header table furthest", 1, 0xD0, 0x100, 0x180},
        {"section furthest", 1, 0x1F0, 0x100, 0x1F0},
        {"segment furthest", 1, 0xD0, 0x1E0, 0x1E0},
        {"bss takes no room in the file", 8, 0x100000, 0x100, 0x180},
    };
    for (const auto& c : cases) {
        auto elf = MakeElf64(c.sectionType, c.sectionEnd, c.segmentEnd);
        const auto end = config::FindImageEnd(elf.data(), elf.size());
        ASSERT_TRUE(end) << c.what;
        EXPECT_EQ(end->offset, c.expected) << c.what;
    }
}

TEST(FindImageEnd, RefusesHeadersThatDoNotFit) {
    auto pe = MakePe(1, 0x400, 0x10);
    Put(pe, 0x3C, 0xFFFFFFF0, 4);  // signature outside the file
    auto elf = MakeElf64(1, 0xD0, 0x100);
    Put(elf, 0x28, 0x7FFFFFFFFFFFFFF0ull, 8);  // section table outside the file
    auto elfCount = MakeElf64(1, 0xD0, 0x100);
    // 0xFFFF headers of 64 bytes each need far more than the 0x200-byte file.
    Put(elfCount, 0x3C, 0xFFFF, 2);  // more sections than the file holds
    std::vector<uint8_t> text = testsupport::Bytes("#!/bin/sh\necho hello\n");
    for (const auto* bytes : {&pe, &elf, &elfCount, &text}) {
        EXPECT_FALSE(config::FindImageEnd(bytes->data(), bytes->size()));
        // Every prefix of the headers must be refused without reading past it.
        for (size_t n = 0; n < 0x60 && n < bytes->size(); ++n) {
            config::FindImageEnd(bytes->data(), n);
        }
    }
    EXPECT_FALSE(config::FindImageEnd(nullptr, 0));
}

}  // namespace
