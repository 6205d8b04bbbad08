/*
 * Computes a resource's check value: a zlib CRC-32 when the file's extension is on a
 * comma-separated suffix list, else its length or file size. CheckValue takes the extension from
 * ExtensionOf and tests it with IsListedExtension. It then sums the given bytes, or streams the
 * file through FileCrc32, which reads full blocks with ReadFull and undoes the cache scramble on
 * the first block only. The process-wide list sits behind a mutex, and the short CheckValue copies
 * it once per call, so a concurrent SetSuffixes cannot change it partway through.
 */
#include "fileserver/check_value.h"

#include <zlib.h>

#include <mutex>

#include "fileserver/cache_scramble.h"
#include "fileserver/protocol_constants.h"
#include "orvex/stream/stream.h"

namespace fileserver {
namespace {

constexpr size_t kReadBlock = 1024;
// CacheScramble touches at most kCacheScrambleBytes bytes, so unscrambling only the first block is
// enough only while a block is at least that long.
static_assert(kReadBlock >= kCacheScrambleBytes, "the first block holds every scrambled byte");

std::mutex gSuffixLock;
std::string gSuffixes = kDefaultSuffixes;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

uint32_t Crc32(uint32_t crc, const uint8_t* bytes, size_t length) {
    return static_cast<uint32_t>(crc32_z(crc, bytes, length));
}

// Reads until `buffer` is full or the file ends, so that the first block always holds
// every scrambled byte the file has. Returns the bytes read, -1 on a read error.
int64_t ReadFull(orvex::stream::CFileStream& file, uint8_t* buffer, size_t size) {
    size_t done = 0;
    while (done < size) {
        const int64_t n = file.Read(buffer + done, static_cast<int64_t>(size - done));
        if (n < 0) return -1;
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(done);
}

uint32_t FileCrc32(orvex::stream::CFileStream& file, bool scrambled) {
    uint8_t block[kReadBlock];
    // zlib's starting CRC value; the running sum then equals one crc32 call over the whole
    // content.
    uint32_t crc = Crc32(0, nullptr, 0);
    bool first = true;
    for (;;) {
        const int64_t n = ReadFull(file, block, sizeof(block));
        if (n <= 0) break;  // a read error ends the sum like the end of the file
        if (first && scrambled) CacheScramble(block, static_cast<size_t>(n));
        first = false;
        crc = Crc32(crc, block, static_cast<size_t>(n));
    }
    return crc;
}

}  // namespace

void SetSuffixes(const std::string& list) {
    std::lock_guard<std::mutex> guard(gSuffixLock);
    gSuffixes = list;
}

std::string Suffixes() {
    std::lock_guard<std::mutex> guard(gSuffixLock);
    return gSuffixes;
}

bool IsListedExtension(const std::string& extension, const std::string& list) {
    // Refused first because an empty entry, as in "a,,b" or a trailing comma, would otherwise
    // match an empty extension.
    if (extension.empty()) return false;
    size_t start = 0;
    // Example: list "cbp, swf" and extension "swf". The first entry spans 0..3 ("cbp"). The next
    // starts at 4, trimming moves it to 5, and "swf" matches. The loop ends once start passes the
    // size after the last entry.
    while (start <= list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos) end = list.size();
        size_t first = start, last = end;
        while (first < last && IsBlank(list[first])) ++first;
        while (last > first && IsBlank(list[last - 1])) --last;
        if (list.compare(first, last - first, extension) == 0) return true;
        start = end + 1;
    }
    return false;
}

bool ExtensionOf(const std::string& path, std::string& extension) {
    const size_t dot = path.rfind('.');
    const size_t slash = path.find_last_of("/\\");
    // A slash after the last dot puts the dot in a folder name: "a.b/c" gives false. "file." gives
    // true with an empty extension, which is never listed, so its size is used.
    if (dot == std::string::npos || (slash != std::string::npos && slash > dot)) return false;
    extension = path.substr(dot + 1);
    return true;
}

uint32_t CheckValue(const std::string& path, const void* data, size_t length, bool scrambled,
                    const std::string& suffixes) {
    std::string extension;
    if (!ExtensionOf(path, extension)) return 0;
    const bool listed = IsListedExtension(extension, suffixes);

    // With bytes in memory `scrambled` is not used; the bytes are summed as given.
    if (data != nullptr && length > 0) {
        return listed ? Crc32(Crc32(0, nullptr, 0), static_cast<const uint8_t*>(data), length)
                      : static_cast<uint32_t>(length);
    }
    orvex::stream::CFileStream file(path, orvex::stream::kRead | orvex::stream::kShareRead);
    if (file.fileHandle < 0) return 0;
    if (listed) return FileCrc32(file, scrambled);
    const int64_t size = file.GetSize();
    // A size error gives 0; a larger size keeps only its low 32 bits.
    return size < 0 ? 0 : static_cast<uint32_t>(size);
}

uint32_t CheckValue(const std::string& path, const void* data, size_t length, bool scrambled) {
    return CheckValue(path, data, length, scrambled, Suffixes());
}

}  // namespace fileserver
