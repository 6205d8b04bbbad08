// Fuzzes what the launcher does with the bytes of its own file: finding the
// end of the executable image, opening the appended archive and reading every
// item in it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "config/image_end.h"
#include "config/package_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    config::FindImageEnd(data, size);
    // The input stands for the package itself, so the archive reader is
    // reached without first having to grow a valid executable header.
    auto archive = config::PackageArchive::Open(data, size);
    if (!archive) return 0;
    std::vector<uint8_t> bytes;
    for (const auto& item : archive->Items()) {
        archive->ReadItem(item.name, bytes);
    }
    return 0;
}
