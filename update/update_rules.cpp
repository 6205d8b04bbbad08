// URLs, versions and download names of the self-update.
#include "update/update_rules.h"

#include <strings.h>
#include <time.h>

#include <cstdlib>

namespace update {

std::string BuildUpdateUrl(const std::string& host, int port, const std::string& path) {
    if (host.empty()) return {};
    static const char kScheme[] = "http://";
    const bool hasScheme = host.size() >= 7 && strncasecmp(host.c_str(), kScheme, 7) == 0;
    return (hasScheme ? "" : kScheme) + host + ":" + std::to_string(port) + path;
}

Version ParseVersion(const std::string& text) {
    Version version;
    // atoi stops at the first non-digit, so "2.15" gives 2.15, "2" gives 2.0, and text without
    // digits gives 0.0.
    version.major = std::atoi(text.c_str());
    const size_t dot = text.find('.');
    if (dot != std::string::npos) version.minor = std::atoi(text.c_str() + dot + 1);
    return version;
}

bool IsNewerVersion(const Version& local, const Version& remote) {
    // The minor parts are compared as numbers, so 2.10 is newer than 2.9.
    return local.major < remote.major ||
           (local.major == remote.major && local.minor < remote.minor);
}

std::string UrlFileName(const std::string& url) {
    const size_t slash = url.find_last_of("/\\");
    return slash == std::string::npos ? url : url.substr(slash + 1);
}

std::string DownloadPath(const std::string& resourceDir, int32_t tick, const std::string& exeUrl) {
    return resourceDir + std::to_string(tick) + UrlFileName(exeUrl);
}

int32_t SystemTick() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t ms =
        static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    // Only the low 32 bits are kept, so the value wraps and can come out negative.
    return static_cast<int32_t>(static_cast<uint32_t>(ms));
}

}  // namespace update
