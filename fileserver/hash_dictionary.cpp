/*
 * Reads and writes the hash dictionary format and keeps the one process-wide index. LoadHashDict
 * reads a whole file and hands its bytes to ParseHashDict, which adds the records to the index.
 * HashDictLookup reads that index and FreeHashDict drops it. EncodeHashDict produces bytes that
 * ParseHashDict reads back.
 */
#include "fileserver/hash_dictionary.h"

#include <memory>

#include "config/files.h"
#include "orvex/clock.h"
#include "orvex/log.h"
#include "orvex/stream/stream.h"

namespace fileserver {
namespace {

constexpr size_t kValueBytes = 4;

std::unique_ptr<HashIndex> gIndex;

}  // namespace

size_t ParseHashDict(const uint8_t* data, size_t size, HashIndex& index) {
    size_t offset = 0;
    while (offset < size) {
        const size_t length = data[offset];
        // offset < size leaves at least one byte, so the subtraction cannot wrap. Example: 03 'a'
        // 'b' 'c' 01 00 00 00 needs 8 bytes, maps "abc" to 1 and moves offset to 8.
        if (length > kMaxHashDictName || size - offset < 1 + length + kValueBytes) break;
        const uint8_t* name = data + offset + 1;
        const uint8_t* value = name + length;
        const uint32_t checkValue =
            static_cast<uint32_t>(value[0]) | static_cast<uint32_t>(value[1]) << 8 |
            static_cast<uint32_t>(value[2]) << 16 | static_cast<uint32_t>(value[3]) << 24;
        // emplace leaves an existing key untouched, which is why the first record of a name wins.
        index.emplace(std::string(reinterpret_cast<const char*>(name), length), checkValue);
        offset += 1 + length + kValueBytes;
    }
    return offset;
}

bool EncodeHashDict(const std::vector<HashDictEntry>& entries, std::vector<uint8_t>& bytes,
                    std::string& error) {
    // On failure `bytes` holds the records encoded before the long name.
    bytes.clear();
    for (const HashDictEntry& entry : entries) {
        if (entry.name.size() > kMaxHashDictName) {
            error = "name longer than 127 bytes: " + entry.name;
            return false;
        }
        bytes.push_back(static_cast<uint8_t>(entry.name.size()));
        bytes.insert(bytes.end(), entry.name.begin(), entry.name.end());
        for (size_t b = 0; b < kValueBytes; ++b) {
            bytes.push_back(static_cast<uint8_t>(entry.value >> (8 * b)));
        }
    }
    return true;
}

bool LoadHashDict(const std::string& path) {
    if (!config::FileExists(path)) return false;
    std::vector<uint8_t> bytes;
    if (!config::ReadWholeFile(path, bytes)) return false;
    const uint64_t start = orvex::CurrentTick();
    if (!gIndex) gIndex = std::make_unique<HashIndex>();
    // The returned offset is not used, so trailing invalid bytes are dropped without notice.
    ParseHashDict(bytes.data(), bytes.size(), *gIndex);
    orvex::LogMessage(orvex::kLogError, "%d ms", static_cast<int>(orvex::CurrentTick() - start));
    return true;
}

uint32_t HashDictLookup(const std::string& name) {
    if (!gIndex) return 0;
    const auto found = gIndex->find(name);
    // A stored value of 0 cannot be told apart from a missing name.
    return found == gIndex->end() ? 0 : found->second;
}

void FreeHashDict() { gIndex.reset(); }

}  // namespace fileserver
