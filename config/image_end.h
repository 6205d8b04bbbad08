// Where the executable image ends in a file, which is where an appended
// package starts.
//
// Two layouts are known: PE (the end of the raw data of the last section) and
// ELF (the furthest end of the section header table, of any section that
// occupies file space, of the program header table and of any segment's file
// bytes). Stateless; any thread. Reads only inside [data, data + size).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace config {

enum class ImageKind { kUnknown, kPe, kElf };

struct ImageEnd {
    ImageKind kind = ImageKind::kUnknown;
    uint64_t offset = 0;  // first byte after the image
};

// The end of the image at the start of `data`, or nullopt when the bytes are
// not a complete PE or ELF header set.
std::optional<ImageEnd> FindImageEnd(const uint8_t* data, size_t size);

}  // namespace config
