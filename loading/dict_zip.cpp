/*
 * Finds the named dictionary item in a ZIP archive held in memory and inflates it into the
 * caller's vector, mapping each failure to a result code.
 */
#include "loading/dict_zip.h"

#include <strings.h>

#include "config/package_archive.h"

namespace loading {

DictZipResult ExtractHashDict(const uint8_t* zip, size_t size, const std::string& itemName,
                              std::vector<uint8_t>& dict) {
    dict.clear();
    if (zip == nullptr || size == 0) return DictZipResult::kNotArchive;
    auto archive = config::PackageArchive::Open(zip, size);
    if (!archive) return DictZipResult::kNotArchive;
    for (const config::PackageArchive::Item& item : archive->Items()) {
        if (strcasecmp(item.name.c_str(), itemName.c_str()) != 0) continue;
        // The search stops at the first match, so a zero-size first match is reported as not found
        // even if a later item has the same name.
        if (item.size == 0) return DictZipResult::kNotFound;
        if (archive->ReadItem(item.name, dict) != config::PackageArchive::ReadResult::kOk) {
            // Whatever ReadItem left in the vector is dropped, so the caller never sees a partial
            // dictionary.
            dict.clear();
            return DictZipResult::kDamaged;
        }
        return DictZipResult::kOk;
    }
    return DictZipResult::kNotFound;
}

}  // namespace loading
