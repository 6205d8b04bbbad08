/*
 * Builds each loading stage's URL by plain string concatenation; the cache breaker keeps only the
 * low 32 bits of the process clock's 64-bit tick.
 */
#include "loading/loading_urls.h"

#include "orvex/clock.h"

namespace loading {

std::string WithServicePort(const std::string& startUrl, int port) {
    const char* separator = startUrl.find('?') != std::string::npos ? "&" : "?";
    return startUrl + separator + "connectPort=" + std::to_string(port) + "&clientversionz=2";
}

// Example: tick 3000000000 is written as "?-1294967296".
std::string CacheBreaker(uint32_t tick) { return "?" + std::to_string(static_cast<int32_t>(tick)); }

uint32_t CacheBreakerTick() { return static_cast<uint32_t>(orvex::CurrentTick()); }

std::string JoinUrl(const std::string& base, const std::string& name) {
    return !base.empty() && base.back() == '/' ? base + name : base + "/" + name;
}

}  // namespace loading
