// A ZIP archive read straight from bytes in memory (the package appended to
// the executable, or the zipped resource index).
//
// The archive does not own the bytes: whoever opens it keeps them alive and
// unchanged for the archive's life. Offsets inside the archive count from the
// first byte of the given range, so an archive whose offsets count from
// somewhere before it (for example from the start of the executable it was
// appended to) does not open. Item names match exactly, case included.
// One thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace config {

class PackageArchive {
public:
    struct Item {
        std::string name;
        uint64_t size = 0;            // uncompressed
        uint64_t compressedSize = 0;  // as stored
    };

    enum class ReadResult {
        kOk,
        kMissing,  // no item of that name
        kDamaged,  // the item's bytes do not inflate to what its entry says
    };

    // Opens the archive over [data, data + size); nullptr when it is not one.
    static std::unique_ptr<PackageArchive> Open(const uint8_t* data, size_t size);
    ~PackageArchive();
    PackageArchive(const PackageArchive&) = delete;
    PackageArchive& operator=(const PackageArchive&) = delete;

    // Inflates the item called `name` whole into `bytes`.
    ReadResult ReadItem(const std::string& name, std::vector<uint8_t>& bytes);

    // Every entry, in the order of the central directory.
    std::vector<Item> Items();

    // The bytes behind the archive; opaque outside the reader.
    struct Range;

private:
    PackageArchive(std::unique_ptr<Range> range, void* handle);

    std::unique_ptr<Range> range_;
    void* handle_;  // unzFile
};

}  // namespace config
