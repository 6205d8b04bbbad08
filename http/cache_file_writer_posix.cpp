#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "config/files.h"
#include "fileserver/cache_scramble.h"
#include "fileserver/protocol_constants.h"
#include "http/cache_file_writer.h"

namespace http {
namespace {

constexpr mode_t kCacheFileMode = 0644;

bool WriteAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool WriteCacheFile(const std::string& path, const uint8_t* data, size_t size) {
    if (path.empty() || path.back() == '/' || (data == nullptr && size > 0)) return false;
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0) {
        const std::string parent = path.substr(0, slash);
        if (!config::FileExists(parent) && !config::MakeDirectories(parent)) return false;
    }

    std::string temp = path + ".tmp-XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return false;

    uint8_t head[fileserver::kCacheScrambleBytes];
    const size_t headSize = size < sizeof(head) ? size : sizeof(head);
    if (headSize > 0) std::memcpy(head, data, headSize);
    fileserver::CacheScramble(head, headSize);

    bool ok = WriteAll(fd, head, headSize) && WriteAll(fd, data + headSize, size - headSize) &&
              fchmod(fd, kCacheFileMode) == 0;
    if (close(fd) != 0) ok = false;
    if (ok) ok = rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) unlink(temp.c_str());
    return ok;
}

}  // namespace http
