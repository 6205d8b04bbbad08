// Builds a ZIP archive in memory, with every offset counted from the
// archive's own first byte, so that it can be appended to an executable as a
// package. Stateless; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

struct ZipEntry {
    std::string name;  // '/'-separated, as readers will ask for it
    std::vector<uint8_t> bytes;
};

// Deflates every entry into one archive, in the given order, with a fixed
// timestamp so that the same input always gives the same bytes. False when
// the archive cannot be built.
bool BuildZip(const std::vector<ZipEntry>& entries, std::vector<uint8_t>& archive);

// Writes the archive behind what `bytes` already holds, with its offsets
// counted from the first byte of `bytes` (the layout of an archive that was
// zipped together with the file in front of it). On failure `bytes` keeps
// only what it held before.
bool AppendZip(const std::vector<ZipEntry>& entries, std::vector<uint8_t>& bytes);

}  // namespace tools
