// A read-only memory mapping of a whole file.
//
// The object owns the mapping; pointers into it stay valid until the object is
// destroyed. Pages are read on first touch, so mapping a large file costs
// nothing until its bytes are used. Any thread may read the bytes; Open()
// belongs to the thread that owns the object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

class ReadOnlyFileMapping {
public:
    enum class OpenResult {
        kOk,
        kCannotOpen,  // the file cannot be opened or examined
        kCannotMap,   // the file opened but the mapping failed
    };

    ReadOnlyFileMapping() = default;
    ~ReadOnlyFileMapping();
    ReadOnlyFileMapping(const ReadOnlyFileMapping&) = delete;
    ReadOnlyFileMapping& operator=(const ReadOnlyFileMapping&) = delete;

    // Maps `path`. An empty file maps to no bytes (data() is null, size() 0).
    OpenResult Open(const std::string& path);

    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }
    // errno of the last failed Open().
    int error() const { return error_; }

private:
    void Close();

    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    int error_ = 0;
};

}  // namespace platform
