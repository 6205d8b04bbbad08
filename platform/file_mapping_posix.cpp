#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_mapping.h"

namespace platform {

ReadOnlyFileMapping::~ReadOnlyFileMapping() { Close(); }

void ReadOnlyFileMapping::Close() {
    if (data_) munmap(const_cast<uint8_t*>(data_), size_);
    data_ = nullptr;
    size_ = 0;
}

ReadOnlyFileMapping::OpenResult ReadOnlyFileMapping::Open(const std::string& path) {
    Close();
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error_ = errno;
        return OpenResult::kCannotOpen;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // Only a regular file has a size to map; a directory or a device is
        // "cannot open" like a missing file.
        error_ = S_ISREG(st.st_mode) || st.st_mode == 0 ? errno : EINVAL;
        close(fd);
        return OpenResult::kCannotOpen;
    }
    OpenResult result = OpenResult::kOk;
    if (st.st_size > 0) {
        void* view = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (view == MAP_FAILED) {
            error_ = errno;
            result = OpenResult::kCannotMap;
        } else {
            data_ = static_cast<const uint8_t*>(view);
            size_ = static_cast<size_t>(st.st_size);
        }
    }
    // The mapping keeps the file's pages reachable; the descriptor is not needed.
    close(fd);
    return result;
}

}  // namespace platform
