/*
 * Reads a file whole into bytes. Writes a file by filling a unique mkstemp file beside the target,
 * setting its mode, syncing it and renaming it over the target; any failure removes the temporary
 * and reports errno.
 */
#include "tools/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace tools {

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    // Reading to the end of the file sets eof and fail, so only bad() counts as a read error.
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = path + ": read error";
        return false;
    }
    return true;
}

bool WriteFileAtomically(const std::string& path,
                         const std::vector<const std::vector<uint8_t>*>& parts, unsigned mode,
                         std::string& error) {
    std::string temp = path + ".tmp-XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
        error = path + ": cannot create a temporary file: " + std::strerror(errno);
        return false;
    }
    bool ok = true;
    for (const auto* part : parts) {
        size_t done = 0;
        while (ok && done < part->size()) {
            const ssize_t n = write(fd, part->data() + done, part->size() - done);
            // Interrupted writes are retried; a zero-byte write counts as a failure so the loop
            // cannot spin.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0)
                ok = false;
            else
                done += static_cast<size_t>(n);
        }
    }
    if (ok) ok = fchmod(fd, mode) == 0 && fsync(fd) == 0;
    // Saved before close, so close cannot replace the reason of an earlier failing call.
    const int savedErrno = errno;
    if (close(fd) != 0) ok = false;
    if (ok && rename(temp.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) {
        error = path + ": cannot write: " + std::strerror(savedErrno ? savedErrno : errno);
        unlink(temp.c_str());
    }
    return ok;
}

}  // namespace tools
