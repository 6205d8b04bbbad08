// Recycled storage for the bodies of large downloads.
//
// A large body is fresh memory each time, and touching fresh pages costs more than the
// copy into them. Deleted responses hand the storage of a large body back here and later
// large bodies take it, so a run of downloads works in warm memory. What is kept is
// bounded (16 buffers, 32 MiB in all) and freed when the client shuts down.
// Internal to the client; any thread (one lock).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace http::detail {

// Gives the empty `body` room for at least `size` bytes: kept storage when some is large
// enough, else a new reservation (which may throw std::bad_alloc).
void TakeBodyStorage(std::vector<uint8_t>& body, size_t size);

// Keeps the storage of `body` for later when it is large and there is room, else frees
// it. `body` is left empty either way.
void RecycleBodyStorage(std::vector<uint8_t>& body);

// Frees everything kept.
void ReleaseBodyStorage();

}  // namespace http::detail
