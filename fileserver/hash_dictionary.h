// The hash dictionary file and the resource index loaded from it.
//
// The file is a run of records with no header: a length byte L (0..127), L bytes of
// resource name (UTF-8, '/' separated, no terminator) and the name's check value as a
// 32-bit little-endian number. The index maps each name (compared byte for byte) to its
// check value; the first record of a name wins.
//
// The process-wide index (LoadHashDict, HashDictLookup, FreeHashDict) belongs to the
// resource service: it is loaded on the user-interface thread before any session can look
// anything up, read afterwards by the service's worker thread only, and freed when the
// service shuts down; nothing locks it. The other functions work on the caller's own
// objects and hold no state; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace fileserver {

constexpr size_t kMaxHashDictName = 127;

using HashIndex = std::map<std::string, uint32_t>;

struct HashDictEntry {
    std::string name;
    uint32_t value = 0;
};

// Adds the records of a dictionary file's bytes to `index` in file order; a name that is
// already present keeps its value. Stops at the first record whose length byte is above
// 127 or that runs past the end. Returns how many bytes the whole valid records span: the
// size when everything was valid, else the offset of the first record left out.
size_t ParseHashDict(const uint8_t* data, size_t size, HashIndex& index);

// The file's bytes for `entries`, in their order (a name may repeat). False with `error`
// naming the entry when a name is longer than 127 bytes.
bool EncodeHashDict(const std::vector<HashDictEntry>& entries, std::vector<uint8_t>& bytes,
                    std::string& error);

// Reads the dictionary file at `path` into the process-wide index (added to what it holds)
// and logs how long that took. False, leaving the index as it was, when the file does not
// exist or cannot be read. Invalid bytes at the end are ignored.
bool LoadHashDict(const std::string& path);

// The check value stored for `name`, or 0 when the name is not in the index (also before
// anything was loaded).
uint32_t HashDictLookup(const std::string& name);

// Frees the process-wide index; it starts empty again on next use.
void FreeHashDict();

}  // namespace fileserver
