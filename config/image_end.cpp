/*
 * Finds the offset just past the last byte that an ELF or PE image's own headers account for
 * within a buffer. FindImageEnd recognises the format from the leading bytes and hands off to
 * ElfEnd or PeEnd. Both read header fields through Reader, a bounds-checked reader that honours
 * the image's byte order, and any field beyond the buffer yields nullopt. The ELF result is the
 * largest end among the header, both header tables, sections occupying file space and segments;
 * the PE result is the end of the raw data named by the last section entry.
 */
#include "config/image_end.h"

#include <algorithm>

namespace config {
namespace {

// Bounds-checked reads of little- or big-endian integers.
class Reader {
public:
    // Keeps only the pointer, so the buffer must outlive the reader.
    Reader(const uint8_t* data, size_t size, bool bigEndian)
        : data_(data), size_(size), bigEndian_(bigEndian) {}

    bool Has(uint64_t offset, uint64_t length) const {
        // offset + length is never formed, so it cannot wrap. With size 100, offset 98 and length
        // 4, the test becomes 4 <= 2 and fails.
        return offset <= size_ && length <= size_ - offset;
    }
    // Reads `length` (1..8) bytes at `offset`; false when they are not all there.
    bool Get(uint64_t offset, unsigned length, uint64_t& value) const {
        if (!Has(offset, length)) return false;
        value = 0;
        for (unsigned i = 0; i < length; ++i) {
            // Bytes 01 02 read with length 2 give 0x0102 when big-endian (the first byte is
            // shifted by 8) and 0x0201 when little-endian.
            const unsigned shift = bigEndian_ ? 8 * (length - 1 - i) : 8 * i;
            value |= static_cast<uint64_t>(data_[offset + i]) << shift;
        }
        return true;
    }

private:
    const uint8_t* data_;
    size_t size_;
    bool bigEndian_;
};

// a + b * c without wrapping; false on overflow.
bool AddProduct(uint64_t a, uint64_t b, uint64_t c, uint64_t& out) {
    // (UINT64_MAX - a) / c is the largest b whose product still fits after adding a.
    if (c != 0 && b > (UINT64_MAX - a) / c) return false;
    out = a + b * c;
    return true;
}

std::optional<ImageEnd> PeEnd(const Reader& r) {
    uint64_t signature = 0, sectionCount = 0, optionalSize = 0, pe = 0;
    // The 32-bit value at 0x3C is taken as the offset of the signature.
    if (!r.Get(0x3C, 4, pe)) return std::nullopt;
    if (!r.Get(pe, 4, signature) || signature != 0x00004550) return std::nullopt;  // "PE\0\0"
    if (!r.Get(pe + 6, 2, sectionCount) || !r.Get(pe + 20, 2, optionalSize)) return std::nullopt;
    // Without sections there is no last entry, and sectionCount - 1 would wrap.
    if (sectionCount == 0) return std::nullopt;
    // Signature, file header, then the optional header whose size the file
    // header gives (224 bytes for a 32-bit image, 240 for a 64-bit one).
    const uint64_t table = pe + 4 + 20 + optionalSize;
    // Section entries are taken as 40 bytes each. With pe = 0x80, optionalSize = 240 and 5
    // sections, table = 392 and last = 552, so the raw size and pointer are read at 568 and 572.
    const uint64_t last = table + (sectionCount - 1) * 40;
    uint64_t rawSize = 0, rawPointer = 0;
    if (!r.Get(last + 16, 4, rawSize) || !r.Get(last + 20, 4, rawPointer)) return std::nullopt;
    // Both fields are 32-bit, so their sum fits in 64 bits.
    return ImageEnd{ImageKind::kPe, rawPointer + rawSize};
}

// Field offsets for one ELF class, so ElfEnd reads 32- and 64-bit images with the same code; word
// is the width of the address and offset fields.
struct ElfLayout {
    unsigned word;  // 4 or 8
    uint64_t phoffAt, shoffAt, ehsizeAt, phentsizeAt, phnumAt, shentsizeAt, shnumAt;
    uint64_t shTypeAt, shOffsetAt, shSizeAt;
    uint64_t phOffsetAt, phFileszAt;
};

constexpr ElfLayout kElf32{4, 0x1C, 0x20, 0x28, 0x2A, 0x2C, 0x2E, 0x30, 4, 0x10, 0x14, 4, 0x10};
constexpr ElfLayout kElf64{8, 0x20, 0x28, 0x34, 0x36, 0x38, 0x3A, 0x3C, 4, 0x18, 0x20, 8, 0x20};
constexpr uint64_t kShtNobits = 8;

std::optional<ImageEnd> ElfEnd(const uint8_t* data, size_t size) {
    // FindImageEnd has already limited both bytes to 1 or 2. A class byte of 1 selects kElf32, and
    // a data byte of 2 makes the reads big-endian.
    const ElfLayout& l = data[4] == 1 ? kElf32 : kElf64;
    const Reader r(data, size, data[5] == 2);
    uint64_t phoff, shoff, ehsize, phentsize, phnum, shentsize, shnum;
    if (!r.Get(l.phoffAt, l.word, phoff) || !r.Get(l.shoffAt, l.word, shoff) ||
        !r.Get(l.ehsizeAt, 2, ehsize) || !r.Get(l.phentsizeAt, 2, phentsize) ||
        !r.Get(l.phnumAt, 2, phnum) || !r.Get(l.shentsizeAt, 2, shentsize) ||
        !r.Get(l.shnumAt, 2, shnum)) {
        return std::nullopt;
    }
    // Starting at the header size covers an image that has no tables.
    uint64_t end = ehsize;
    uint64_t tableEnd = 0;

    if (shoff != 0) {
        // With 0xff00 sections or more the count lives in the first header.
        if (shnum == 0 && !r.Get(shoff + l.shSizeAt, l.word, shnum)) return std::nullopt;
        // The whole table must lie inside the buffer, with its end computed without overflow; a
        // zero entry size is refused.
        if (shentsize == 0 || !AddProduct(shoff, shnum, shentsize, tableEnd) ||
            !r.Has(shoff, tableEnd - shoff)) {
            return std::nullopt;
        }
        end = std::max(end, tableEnd);
        for (uint64_t i = 0; i < shnum; ++i) {
            const uint64_t h = shoff + i * shentsize;
            uint64_t type, offset, length;
            if (!r.Get(h + l.shTypeAt, 4, type) || !r.Get(h + l.shOffsetAt, l.word, offset) ||
                !r.Get(h + l.shSizeAt, l.word, length)) {
                return std::nullopt;
            }
            // .bss and its kind take no room in the file.
            if (type == kShtNobits || offset > UINT64_MAX - length) continue;
            end = std::max(end, offset + length);
        }
    }
    if (phoff != 0 && phnum != 0) {
        if (phentsize == 0 || !AddProduct(phoff, phnum, phentsize, tableEnd) ||
            !r.Has(phoff, tableEnd - phoff)) {
            return std::nullopt;
        }
        end = std::max(end, tableEnd);
        for (uint64_t i = 0; i < phnum; ++i) {
            const uint64_t h = phoff + i * phentsize;
            uint64_t offset, filesz;
            if (!r.Get(h + l.phOffsetAt, l.word, offset) ||
                !r.Get(h + l.phFileszAt, l.word, filesz)) {
                return std::nullopt;
            }
            // A segment whose end would wrap is skipped rather than failing the image.
            if (offset > UINT64_MAX - filesz) continue;
            end = std::max(end, offset + filesz);
        }
    }
    return ImageEnd{ImageKind::kElf, end};
}

}  // namespace

std::optional<ImageEnd> FindImageEnd(const uint8_t* data, size_t size) {
    if (data == nullptr) return std::nullopt;
    if (size >= 0x40 && data[0] == 0x7F && data[1] == 'E' && data[2] == 'L' && data[3] == 'F' &&
        (data[4] == 1 || data[4] == 2) && (data[5] == 1 || data[5] == 2)) {
        return ElfEnd(data, size);
    }
    if (size >= 0x40 && data[0] == 'M' && data[1] == 'Z') {
        return PeEnd(Reader(data, size, false));
    }
    return std::nullopt;
}

}  // namespace config
