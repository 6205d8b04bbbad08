/*
 * Resolves the running executable's path by reading the /proc/self/exe link, and returns an empty
 * string when readlink fails.
 */
#include <unistd.h>

#include <climits>
#include <vector>

#include "platform/executable_path.h"

namespace platform {

std::string ExecutablePath() {
    std::vector<char> buffer(PATH_MAX);
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return {};
        // readlink neither terminates the text nor reports truncation, so a result that fills the
        // buffer may be cut; the buffer then doubles and the link is read again.
        if (static_cast<size_t>(n) < buffer.size()) return std::string(buffer.data(), n);
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace platform
