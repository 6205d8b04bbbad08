/*
 * POSIX implementations of the file helpers: stat-based checks, directory creation one path
 * component at a time, whole-file reads that cope with a file changing size, and writes through a
 * temporary file that is renamed over the target. The functions keep no state and close every
 * descriptor they open before returning. Errors are reported with strerror of the failing call's
 * errno.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "config/files.h"

namespace config {
namespace {

constexpr size_t kMaxPath = 4095;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// stat follows symbolic links, so a link to a directory counts as a directory.
bool IsDirectory(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Makes one directory. Another thread may make the same one at the same
// moment, so "already exists" counts as success when it is a directory.
bool MakeOne(const std::string& prefix) {
    struct stat st {};
    // An existing entry that is not a directory makes the whole call fail.
    if (stat(prefix.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    if (mkdir(prefix.c_str(), 0755) == 0) return true;
    return errno == EEXIST && IsDirectory(prefix);
}

}  // namespace

bool FileExists(const std::string& path) {
    struct stat st {};
    // An empty path gives false without calling stat.
    return !path.empty() && stat(path.c_str(), &st) == 0;
}

bool MakeDirectories(const std::string& path) {
    if (path.size() > kMaxPath) return false;
    std::string prefix;
    prefix.reserve(path.size());
    size_t i = 0;
    // A leading separator keeps the rebuilt path absolute.
    if (!path.empty() && IsSeparator(path[0])) prefix = "/";
    while (i < path.size()) {
        while (i < path.size() && IsSeparator(path[i])) ++i;
        const size_t start = i;
        while (i < path.size() && !IsSeparator(path[i])) ++i;
        // Only trailing separators leave an empty component, and that ends the walk.
        if (i == start) break;
        // Components are always joined with '/'. For "C:\a\\b" the prefixes are "C:" (skipped as a
        // drive), "C:/a" and "C:/a/b"; for "/usr//x" they are "/usr" and "/usr/x".
        if (!prefix.empty() && prefix.back() != '/') prefix += '/';
        prefix.append(path, start, i - start);
        if (prefix.back() == ':') continue;  // a drive: nothing to create
        if (!MakeOne(prefix)) return false;
    }
    return true;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, std::string* error) {
    bytes.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0) {
        // The message is built before close, which could change errno.
        if (error) *error = path + ": " + std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return false;
    }
    bytes.resize(static_cast<size_t>(std::max<off_t>(st.st_size, 0)));
    size_t done = 0;
    for (;;) {
        // Reading continues until read returns 0: a full buffer grows by 64 KiB, and the final
        // resize trims it to what was read. An empty file first grows to 65536 bytes and then ends
        // at 0.
        if (done == bytes.size()) bytes.resize(bytes.size() + 65536);  // the file grew
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            if (error) *error = path + ": " + std::strerror(errno);
            ::close(fd);
            bytes.clear();
            return false;
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    bytes.resize(done);
    return true;
}

bool WriteFileAtomically(const std::string& path, std::initializer_list<ByteRange> parts,
                         unsigned mode, bool syncToDisk, std::string* error) {
    std::string temp = path + ".tmp-XXXXXX";
    // The temporary file sits in the same directory as path, so rename replaces the target within
    // one file system; mkostemp fills in the X characters with a unique name.
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = path + ": cannot create a temporary file: " + std::strerror(errno);
        return false;
    }
    int failure = 0;
    for (const ByteRange& part : parts) {
        const auto* bytes = static_cast<const uint8_t*>(part.data);
        size_t done = 0;
        while (failure == 0 && done < part.size) {
            const ssize_t n = ::write(fd, bytes + done, part.size - done);
            if (n < 0 && errno == EINTR) continue;
            // A write that returns zero bytes is recorded as EIO so the loop cannot spin.
            if (n <= 0)
                failure = n < 0 ? errno : EIO;
            else
                done += static_cast<size_t>(n);
        }
    }
    // Once a step fails, the later steps are skipped, but close always runs.
    if (failure == 0 && fchmod(fd, mode) != 0) failure = errno;
    if (failure == 0 && syncToDisk && fsync(fd) != 0) failure = errno;
    if (::close(fd) != 0 && failure == 0) failure = errno;
    if (failure == 0 && ::rename(temp.c_str(), path.c_str()) != 0) failure = errno;
    if (failure != 0) {
        if (error) *error = path + ": cannot write: " + std::strerror(failure);
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace config
