/*
 * Lets minizip read a ZIP archive held in memory by giving it file callbacks that work on a byte
 * range instead of a file. The archive owns a heap Range that holds the pointer and size, and
 * passes it to minizip as the opaque value. Each stream minizip opens gets its own heap Cursor,
 * which CloseRange deletes. ReadItem and Items both move the one minizip handle's current-entry
 * position, which is why one thread at a time may use an archive.
 */
#include "config/package_archive.h"

#include <minizip/unzip.h>

#include <algorithm>
#include <cstring>

#include "orvex/log.h"

namespace config {

// The bytes the archive reads from, and one cursor per stream minizip opens.
struct PackageArchive::Range {
    // Not owned: the caller of Open keeps these bytes alive.
    const uint8_t* data;
    uint64_t size;
};

namespace {

struct Cursor {
    const PackageArchive::Range* range;
    uint64_t position;
};

// Deflate cannot expand data by more than about 1032 to 1; an entry that
// claims more is damaged, and trusting it would allocate without bound.
constexpr uint64_t kMaxDeflateRatio = 1032;

// Only reading is served. A request with the write flag gets no stream, so the open fails.
voidpf ZCALLBACK OpenRange(voidpf opaque, const void*, int mode) {
    if ((mode & ZLIB_FILEFUNC_MODE_WRITE) != 0) return nullptr;
    auto* range = static_cast<const PackageArchive::Range*>(opaque);
    return new Cursor{range, 0};
}

// `left` cannot underflow, because SeekRange never moves past `size` and a read advances by at
// most `left`. At the end a read returns 0.
uLong ZCALLBACK ReadRange(voidpf, voidpf stream, void* buffer, uLong length) {
    auto* cursor = static_cast<Cursor*>(stream);
    const uint64_t left = cursor->range->size - cursor->position;
    const uint64_t n = std::min<uint64_t>(left, length);
    std::memcpy(buffer, cursor->range->data + cursor->position, n);
    cursor->position += n;
    return static_cast<uLong>(n);
}

// Writes are refused by reporting that no bytes were written.
uLong ZCALLBACK WriteRange(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK TellRange(voidpf, voidpf stream) {
    return static_cast<Cursor*>(stream)->position;
}

// Offsets are unsigned, so only forward seeks from an origin are possible. The check is written as
// `base > size - offset` so that the sum cannot overflow. With size 100, SEEK_END with offset 0
// lands on 100, while position 90 with SEEK_CUR 20 fails.
long ZCALLBACK SeekRange(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    auto* cursor = static_cast<Cursor*>(stream);
    uint64_t base;
    switch (origin) {
        case ZLIB_FILEFUNC_SEEK_SET:
            base = 0;
            break;
        case ZLIB_FILEFUNC_SEEK_CUR:
            base = cursor->position;
            break;
        case ZLIB_FILEFUNC_SEEK_END:
            base = cursor->range->size;
            break;
        default:
            return -1;
    }
    if (offset > cursor->range->size || base > cursor->range->size - offset) return -1;
    cursor->position = base + offset;
    return 0;
}

int ZCALLBACK CloseRange(voidpf, voidpf stream) {
    delete static_cast<Cursor*>(stream);
    return 0;
}

// The callbacks keep no error state, so they always report none.
int ZCALLBACK ErrorRange(voidpf, voidpf) { return 0; }

}  // namespace

PackageArchive::PackageArchive(std::unique_ptr<Range> range, void* handle)
    : range_(std::move(range)), handle_(handle) {}

PackageArchive::~PackageArchive() { unzClose(static_cast<unzFile>(handle_)); }

std::unique_ptr<PackageArchive> PackageArchive::Open(const uint8_t* data, size_t size) {
    if (data == nullptr || size == 0) return nullptr;
    auto range = std::make_unique<Range>(Range{data, size});
    zlib_filefunc64_def functions{};
    functions.zopen64_file = OpenRange;
    functions.zread_file = ReadRange;
    functions.zwrite_file = WriteRange;
    functions.ztell64_file = TellRange;
    functions.zseek64_file = SeekRange;
    functions.zclose_file = CloseRange;
    functions.zerror_file = ErrorRange;
    // The pointer stays valid after `range` is moved into the archive, because the heap Range
    // itself does not move.
    functions.opaque = range.get();
    // The name only reaches OpenRange, which ignores it.
    unzFile handle = unzOpen2_64("package", &functions);
    if (handle == nullptr) return nullptr;
    return std::unique_ptr<PackageArchive>(new PackageArchive(std::move(range), handle));
}

PackageArchive::ReadResult PackageArchive::ReadItem(const std::string& name,
                                                    std::vector<uint8_t>& bytes) {
    bytes.clear();
    auto* zip = static_cast<unzFile>(handle_);
    // The final argument 1 makes the name lookup case-sensitive.
    if (name.empty() || unzLocateFile(zip, name.c_str(), 1) != UNZ_OK) {
        return ReadResult::kMissing;
    }
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
        return ReadResult::kDamaged;
    }
    // This uses the sizes the entry claims, before any allocation. An entry of 1000 stored bytes
    // may claim at most 1,032,064 bytes. Bit 0 of the ZIP flag marks an encrypted entry.
    const bool plausible = info.compressed_size <= range_->size &&
                           info.uncompressed_size <= info.compressed_size * kMaxDeflateRatio + 64;
    if (!plausible || (info.flag & 1) != 0 || unzOpenCurrentFile(zip) != UNZ_OK) {
        orvex::LogMessage(orvex::kLogError, "package item %s is damaged or encrypted",
                          name.c_str());
        return ReadResult::kDamaged;
    }
    bytes.resize(static_cast<size_t>(info.uncompressed_size));
    uint64_t done = 0;
    bool failed = false;
    while (done < bytes.size()) {
        // Reads in pieces of at most 1 GiB, because unzReadCurrentFile takes an unsigned length
        // and returns its count as an int.
        const unsigned chunk =
            static_cast<unsigned>(std::min<uint64_t>(bytes.size() - done, 1u << 30));
        const int n = unzReadCurrentFile(zip, bytes.data() + done, chunk);
        // 0 means the data ended before the size the entry claims, and a negative value is a
        // minizip error.
        if (n <= 0) {
            failed = true;
            break;
        }
        done += static_cast<uint64_t>(n);
    }
    // Closing checks the CRC once the whole item has been read.
    const int closed = unzCloseCurrentFile(zip);
    if (failed || closed != UNZ_OK) {
        orvex::LogMessage(orvex::kLogError, "package item %s does not inflate (%d)", name.c_str(),
                          closed);
        bytes.clear();
        return ReadResult::kDamaged;
    }
    return ReadResult::kOk;
}

std::vector<PackageArchive::Item> PackageArchive::Items() {
    std::vector<Item> items;
    auto* zip = static_cast<unzFile>(handle_);
    for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
            break;
        }
        // The first call only learns the name's length. The second fills a zeroed buffer one byte
        // longer, so the name is always terminated.
        std::vector<char> name(info.size_filename + 1, '\0');
        if (unzGetCurrentFileInfo64(zip, &info, name.data(), name.size(), nullptr, 0, nullptr, 0) !=
            UNZ_OK) {
            break;
        }
        // A failing entry ends the walk, and the entries gathered so far are returned.
        items.push_back({name.data(), info.uncompressed_size, info.compressed_size});
    }
    return items;
}

}  // namespace config
