/*
 * Backs the stream classes with POSIX descriptors. OpenFlagsFor turns the open bit set into open()
 * flags. CHandleStream maps SetSize, Seek, Read and Write onto ftruncate, lseek, read and write.
 * CFileStream opens a path and closes its descriptor in its destructor. When the descriptor is
 * invalid or a system call fails, the methods return -1 or false; errno is not passed on.
 */
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "orvex/stream/stream.h"

namespace orvex::stream {
namespace {

int OpenFlagsFor(uint32_t flags) {
    // kCreate overrides every other bit: the file is created or cut to zero length and opened for
    // both reading and writing.
    if (flags & kCreate) return O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC;
    // Share bits count as access bits: kShareRead alone opens read-only, and kReadFlags (read,
    // write and share read) opens read-write.
    const bool read = (flags & (kRead | kShareRead)) != 0;
    const bool write = (flags & (kWrite | kShareWrite)) != 0;
    // Without any access bit Windows opens for attribute queries only; read-only is the
    // closest POSIX offers.
    int access = O_RDONLY;
    if (read && write) {
        access = O_RDWR;
    } else if (write) {
        access = O_WRONLY;
    }
    return access | O_CLOEXEC;
}

}  // namespace

bool CHandleStream::SetSize(int64_t size) {
    // Seeking to size first leaves the position at the new end, also when the file grows;
    // ftruncate fills a grown part with zero bytes.
    if (size < 0 || Seek(size, kSeekBegin) < 0) return false;
    return ftruncate(fileHandle, static_cast<off_t>(size)) == 0;
}

int64_t CHandleStream::Seek(int64_t offset, int origin) {
    int whence = SEEK_SET;
    switch (origin) {
        case kSeekBegin:
            whence = SEEK_SET;
            break;
        case kSeekCurrent:
            whence = SEEK_CUR;
            break;
        case kSeekEnd:
            whence = SEEK_END;
            break;
        default:
            return -1;
    }
    if (fileHandle < 0) return -1;
    const off_t result = lseek(fileHandle, static_cast<off_t>(offset), whence);
    return result < 0 ? -1 : static_cast<int64_t>(result);
}

int64_t CHandleStream::Read(void* buffer, int64_t count) {
    if (fileHandle < 0 || count < 0) return -1;
    // Only the low 32 bits reach read: a count of 0x100000010 asks for 16 bytes, and a short read
    // is returned as it is.
    const size_t bytes = static_cast<uint32_t>(count);
    ssize_t result;
    do {
        result = read(fileHandle, buffer, bytes);
    } while (result < 0 && errno == EINTR);
    return result < 0 ? -1 : static_cast<int64_t>(result);
}

int64_t CHandleStream::Write(const void* buffer, int64_t count) {
    if (fileHandle < 0 || count < 0) return -1;
    const size_t bytes = static_cast<uint32_t>(count);
    ssize_t result;
    do {
        result = write(fileHandle, buffer, bytes);
    } while (result < 0 && errno == EINTR);
    return result < 0 ? -1 : static_cast<int64_t>(result);
}

CFileStream::CFileStream(const std::string& filePath, uint32_t flags) : path(filePath) {
    // The mode 0666 applies only when the file is created, and the process umask then narrows it.
    const int handle = open(path.c_str(), OpenFlagsFor(flags), 0666);
    if (handle < 0) return;
    struct stat info {};
    // A directory can be opened read-only on POSIX, so it is refused here and fileHandle stays -1.
    if (fstat(handle, &info) != 0 || S_ISDIR(info.st_mode)) {
        close(handle);
        return;
    }
    fileHandle = handle;
}

CFileStream::~CFileStream() {
    if (fileHandle >= 0) close(fileHandle);
}

}  // namespace orvex::stream
