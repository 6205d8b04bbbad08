// The self-update's small rules: the update server's URLs, version numbers
// and the name of a downloaded executable. Stateless; any thread.
#pragma once

#include <cstdint>
#include <string>

namespace update {

// "" when `host` is empty; else "http://" (unless `host` already starts with
// it, in any letter case), host, ':', port in decimal and `path` as it is.
std::string BuildUpdateUrl(const std::string& host, int port, const std::string& path);

struct Version {
    int major = 0;
    int minor = 0;
};

// The first two '.'-separated parts, each by the atoi rules (a missing part is 0).
Version ParseVersion(const std::string& text);

// True when `remote` is higher than `local` (major first, then minor).
bool IsNewerVersion(const Version& local, const Version& remote);

// The file name part of `url`: after its last '/' or '\', or all of it.
std::string UrlFileName(const std::string& url);

// Where a downloaded executable is stored: resourceDir (ending with '/'),
// then `tick` in decimal, then the file name of `exeUrl`. The tick keeps the
// downloads of two runs apart.
std::string DownloadPath(const std::string& resourceDir, int32_t tick, const std::string& exeUrl);

// The millisecond counter since the system started, cut to 32 bits.
int32_t SystemTick();

}  // namespace update
