/*
 * Gives derived streams the size query and the copy, both built only from their Seek, Read and
 * Write.
 */
#include "orvex/stream/stream.h"

#include <algorithm>
#include <vector>

namespace orvex::stream {

CBaseStream::~CBaseStream() = default;

int64_t CBaseStream::GetSize() {
    const int64_t position = Seek(0, kSeekCurrent);
    if (position < 0) return -1;
    // The seek to the end returns the size; the seek after it puts the old position back.
    const int64_t size = Seek(0, kSeekEnd);
    Seek(position, kSeekBegin);
    return size;
}

bool CBaseStream::SetSize(int64_t) { return false; }

int64_t CBaseStream::CopyFrom(CBaseStream& source, int64_t count) {
    constexpr int64_t kBlockSize = 8192;
    const int64_t sourcePosition = source.Seek(0, kSeekCurrent);
    // A count of 0 means the whole source, so the source is rewound and the copy starts at offset
    // 0.
    if (count == 0) {
        source.Seek(0, kSeekBegin);
        count = source.GetSize();
    }
    // A negative count, or -1 from GetSize, is returned as it is after the source position is put
    // back.
    if (count <= 0) {
        if (sourcePosition >= 0) source.Seek(sourcePosition, kSeekBegin);
        return count;
    }
    std::vector<char> block(kBlockSize);
    int64_t copied = 0;
    while (copied < count) {
        const int64_t got = source.Read(block.data(), std::min(count - copied, kBlockSize));
        if (got <= 0) break;
        const int64_t put = Write(block.data(), got);
        if (put > 0) copied += put;
        if (put != got) break;  // disk full or write error: report what arrived
    }
    source.Seek(sourcePosition, kSeekBegin);
    return copied;
}

}  // namespace orvex::stream
