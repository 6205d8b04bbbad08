// The addresses the loading stages build: the start URL with the resource service's
// port, the content server's file addresses and the cache breaker that keeps caches
// between here and the content server from answering an old copy. Stateless; any thread.
#pragma once

#include <cstdint>
#include <string>

namespace loading {

// `startUrl` + "&connectPort=<port>" when it already holds a '?', else
// "?connectPort=<port>"; then "&clientversionz=2".
std::string WithServicePort(const std::string& startUrl, int port);

// "?" + `tick` written as a signed 32-bit decimal (2147483648 and above appear
// negative).
std::string CacheBreaker(uint32_t tick);

// The 32-bit millisecond counter the cache breaker is made from.
uint32_t CacheBreakerTick();

// `base`, a '/' unless it already ends with one, then `name`.
std::string JoinUrl(const std::string& base, const std::string& name);

}  // namespace loading
