/*
 * Adapts minizip to write into a std::vector held in memory. A set of file callbacks over a Sink,
 * a vector pointer plus a cursor, stands in for a file, and AppendZip drives minizip's zip calls
 * over them one entry at a time. BuildZip is AppendZip on an emptied vector. The only state is the
 * Sink local to one call, so separate calls share nothing. Because the cursor starts at the end of
 * the existing bytes, archive offsets count from the vector's first byte, and any failure cuts the
 * vector back to its earlier length.
 */
#include "tools/zip_writer.h"

#include <minizip/zip.h>

#include <algorithm>
#include <cstring>

namespace tools {
namespace {

// minizip writes through these callbacks into a growing vector; it seeks back
// to patch local headers, so the sink keeps a position of its own.
struct Sink {
    std::vector<uint8_t>* bytes;
    uint64_t position;
};

// The "file" that is opened is the Sink passed in as opaque. The name and mode are ignored.
voidpf ZCALLBACK OpenSink(voidpf opaque, const void*, int) { return opaque; }

uLong ZCALLBACK ReadSink(voidpf, voidpf stream, void* buffer, uLong length) {
    auto* sink = static_cast<Sink*>(stream);
    // Only the bytes between the cursor and the end of the vector can be read. A cursor at or past
    // the end gives 0.
    const uint64_t left =
        sink->bytes->size() - std::min<uint64_t>(sink->position, sink->bytes->size());
    const uint64_t n = std::min<uint64_t>(left, length);
    std::memcpy(buffer, sink->bytes->data() + sink->position, n);
    sink->position += n;
    return static_cast<uLong>(n);
}

uLong ZCALLBACK WriteSink(voidpf, voidpf stream, const void* buffer, uLong length) {
    auto* sink = static_cast<Sink*>(stream);
    // A write past the end grows the vector, zero-filling any gap left by an earlier seek. A write
    // inside the vector overwrites bytes, as when minizip patches a local header.
    if (sink->position + length > sink->bytes->size()) sink->bytes->resize(sink->position + length);
    std::memcpy(sink->bytes->data() + sink->position, buffer, length);
    sink->position += length;
    return length;
}

ZPOS64_T ZCALLBACK TellSink(voidpf, voidpf stream) { return static_cast<Sink*>(stream)->position; }

long ZCALLBACK SeekSink(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    auto* sink = static_cast<Sink*>(stream);
    switch (origin) {
        case ZLIB_FILEFUNC_SEEK_SET:
            sink->position = offset;
            return 0;
        case ZLIB_FILEFUNC_SEEK_CUR:
            sink->position += offset;
            return 0;
        case ZLIB_FILEFUNC_SEEK_END:
            sink->position = sink->bytes->size() + offset;
            return 0;
        default:
            return -1;
    }
}

int ZCALLBACK CloseSink(voidpf, voidpf) { return 0; }
int ZCALLBACK ErrorSink(voidpf, voidpf) { return 0; }

}  // namespace

bool BuildZip(const std::vector<ZipEntry>& entries, std::vector<uint8_t>& archive) {
    archive.clear();
    return AppendZip(entries, archive);
}

bool AppendZip(const std::vector<ZipEntry>& entries, std::vector<uint8_t>& bytes) {
    const size_t before = bytes.size();
    // minizip counts offsets from position 0 of the sink, so starting behind
    // the existing bytes makes them count from the start of `bytes`.
    Sink sink{&bytes, before};
    zlib_filefunc64_def functions{};
    functions.zopen64_file = OpenSink;
    functions.zread_file = ReadSink;
    functions.zwrite_file = WriteSink;
    functions.ztell64_file = TellSink;
    functions.zseek64_file = SeekSink;
    functions.zclose_file = CloseSink;
    functions.zerror_file = ErrorSink;
    functions.opaque = &sink;
    zipFile zip = zipOpen2_64("package", APPEND_STATUS_CREATE, nullptr, &functions);
    if (zip == nullptr) return false;
    bool ok = true;
    for (const ZipEntry& entry : entries) {
        zip_fileinfo info{};
        info.tmz_date.tm_year = 1980;
        info.tmz_date.tm_mday = 1;
        // Zip64 is asked for only when an entry reaches the 32-bit size limit.
        const bool large = entry.bytes.size() >= 0xFFFFFFFFu;
        ok = zipOpenNewFileInZip64(zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                   Z_DEFLATED, Z_BEST_COMPRESSION, large ? 1 : 0) == ZIP_OK;
        size_t done = 0;
        while (ok && done < entry.bytes.size()) {
            // The length is at most 1 GiB because zipWriteInFileInZip takes an unsigned length. A
            // 2.5 GiB entry goes in as 1, 1 and 0.5 GiB.
            const unsigned chunk =
                static_cast<unsigned>(std::min<size_t>(entry.bytes.size() - done, 1u << 30));
            ok = zipWriteInFileInZip(zip, entry.bytes.data() + done, chunk) == ZIP_OK;
            done += chunk;
        }
        if (ok) ok = zipCloseFileInZip(zip) == ZIP_OK;
        if (!ok) break;
    }
    // Closed even after a failed entry, so the handle is released. A failing close fails the whole
    // call.
    if (zipClose(zip, nullptr) != ZIP_OK) ok = false;
    if (!ok) bytes.resize(before);
    return ok;
}

}  // namespace tools
