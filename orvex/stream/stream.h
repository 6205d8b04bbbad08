// Byte streams with 64-bit positions over files.
//
// CBaseStream is the abstract stream; CHandleStream works on a file descriptor it does
// not own; CFileStream opens a path and owns (closes) its descriptor. A stream object
// belongs to one thread at a time. Errors are never thrown: reads, writes and seeks
// return -1, SetSize returns false.
//
// Open flags and POSIX: there are no share modes here, so the share bits only add read
// or write access and nothing keeps another process or thread from opening, writing or
// deleting a file that is open. Code that writes files other code may read (cache files,
// downloads, the hash dictionary) writes a temporary file in the same folder and renames
// it into place, so a reader sees the old file or the new one, never a torn one.
#pragma once

#include <cstdint>
#include <string>

namespace orvex::stream {

enum SeekOrigin : int {
    kSeekBegin = 0,
    kSeekCurrent = 1,
    kSeekEnd = 2,
};

class CBaseStream {
public:
    virtual ~CBaseStream();
    // Size in bytes; the position is left where it was. -1 on error.
    virtual int64_t GetSize();
    // Sets the size; the base stream cannot and returns false.
    virtual bool SetSize(int64_t size);
    // New position from the start, or -1.
    virtual int64_t Seek(int64_t offset, int origin) = 0;
    // Bytes read, 0 at the end, -1 on error.
    virtual int64_t Read(void* buffer, int64_t count) = 0;
    // Bytes written, -1 on error.
    virtual int64_t Write(const void* buffer, int64_t count) = 0;
    // Copies count bytes from source's current position (count 0: all of source, from its
    // start) in 8192-byte blocks and puts source's position back. Returns the bytes
    // copied; stops early at the end of source or when a write falls short.
    virtual int64_t CopyFrom(CBaseStream& source, int64_t count);
};

class CHandleStream : public CBaseStream {
public:
    int fileHandle = -1;  // file descriptor, not owned; -1 = invalid

    CHandleStream() = default;
    explicit CHandleStream(int handle) : fileHandle(handle) {}

    bool SetSize(int64_t size) override;
    int64_t Seek(int64_t offset, int origin) override;
    // One read or write of the low 32 bits of count (a negative count fails).
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
};

// Open flags (a bit set).
constexpr uint32_t kRead = 0x1;
constexpr uint32_t kWrite = 0x2;
constexpr uint32_t kShareRead = 0x100;    // here: read access only
constexpr uint32_t kShareWrite = 0x200;   // here: write access only
constexpr uint32_t kShareDelete = 0x400;  // here: no effect
// Create or truncate, read and write access; all other bits are then ignored.
constexpr uint32_t kCreate = 0x1000;
// An existing file, read and write access.
constexpr uint32_t kReadFlags = 0x103;
// Create or truncate, read and write access.
constexpr uint32_t kCreateFlags = 0x1002;

class CFileStream : public CHandleStream {
public:
    std::string path;  // UTF-8, as opened

    // Opens path. Without kCreate the file must exist and read/write access follows the
    // bits (read only, write only or both); a directory is refused. On failure
    // fileHandle stays -1 and every operation fails: test fileHandle after construction.
    // The descriptor is close-on-exec.
    CFileStream(const std::string& path, uint32_t flags);
    CFileStream(const CFileStream&) = delete;
    CFileStream& operator=(const CFileStream&) = delete;
    ~CFileStream() override;
};

}  // namespace orvex::stream
