// The zipped hash dictionary of the content server ("hashdict.zip"): finds the
// dictionary item by name without regard to letter case and inflates it. Stateless; any
// thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace loading {

enum class DictZipResult {
    kOk,
    kNotArchive,  // the bytes are not a readable ZIP archive
    kNotFound,    // no item of that name, or an empty one
    kDamaged,     // the item does not inflate to what its entry says
};

// Inflates the first item whose name equals `itemName` ignoring ASCII letter case into
// `dict`. `dict` is left empty unless the result is kOk.
DictZipResult ExtractHashDict(const uint8_t* zip, size_t size, const std::string& itemName,
                              std::vector<uint8_t>& dict);

}  // namespace loading
