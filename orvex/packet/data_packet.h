// Growable byte buffer for building outgoing messages, and read view for decoding frames.
//
// A CDataPacket is a plain record (no virtual functions, trivial destructor) so that a
// pool can create records 64 at a time in one block. The destructor therefore frees
// nothing: storage belongs to the record's pool, which frees it (CSendPacketPool
// releases every record's storage before its blocks go). Code that uses a stand-alone
// packet with storage calls Release() when done. A read view (View()) points into bytes
// owned by someone else, typically a connection's receive buffer, and is never
// Release()d or written to.
//
// All multi-byte values are little-endian on the wire whatever the host order.
// A packet is used by one thread at a time: its builder, then the connection's worker
// thread once queued.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvex {

class CSendPacketPool;

struct CDataPacket {
    uint8_t* begin = nullptr;         // start of the storage; null until the first write
    uint8_t* storageEnd = nullptr;    // one past the storage
    uint8_t* position = nullptr;      // next write; next byte to send; next byte to read
    uint8_t* dataEnd = nullptr;       // one past the last byte written
    CSendPacketPool* pool = nullptr;  // the pool that created the record, set once

    // A read view over length bytes that the caller keeps alive; never frees them.
    static CDataPacket View(const uint8_t* data, int length);

    int Size() const { return static_cast<int>(dataEnd - begin); }
    int Capacity() const { return static_cast<int>(storageEnd - begin); }
    int Remaining() const { return static_cast<int>(dataEnd - position); }

    // Replaces the storage by (required + 256) & ~255 bytes (the smallest multiple of
    // 256 above required), keeping the content that fits and the offsets of position and
    // dataEnd. Offsets beyond a smaller new storage are pulled back to its end.
    void Reserve(int required);

    // Empties the content and rewinds; the storage stays allocated.
    void Clear();

    // Frees the storage and nulls the four pointers. Never on a read view.
    void Release();

    // Writes grow the storage by Reserve(Capacity() + item size) when the item does not
    // fit after position, store it at position and raise dataEnd.
    void WriteByte(uint8_t value);
    void WriteInt32(int32_t value);
    void WriteBytes(const void* data, int length);
    // u16 length, the bytes, a 0 byte. length -1 = strlen(text) (0 for null text).
    // The length is cut to its low 16 bits so the prefix always matches the bytes.
    void WriteString(const char* text, int length = -1);

    // Reads never move position past dataEnd. Missing bytes read as 0.
    uint8_t ReadByte();
    // With 1..3 bytes left, those are the low-order bytes and position goes to dataEnd.
    int32_t ReadInt32();
    // Reads a u16-prefixed string into buffer, always zero-terminated: at most size - 1
    // bytes arrive, "" when nothing is left. Moves past the whole declared string and its
    // terminator (or to dataEnd when the frame ends first). Returns the declared length,
    // not the copied count; with size 0 it returns the declared length without moving.
    int ReadString(char* buffer, int size);

private:
    void MakeRoom(int itemSize);
    void Advance(int itemSize);
    void WriteUInt16(uint16_t value);
};

}  // namespace orvex
