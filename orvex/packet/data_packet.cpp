/*
 * Implements the packet record. Writers grow a malloc'ed block in 256-byte steps and store
 * little-endian values at position, raising dataEnd. Readers walk position toward dataEnd, over a
 * view or over a filled packet. Reserve is the only place where storage is replaced, and MakeRoom
 * calls it only when an item will not fit after position. Reads clamp to the bytes left and give
 * zeros or the empty text instead of failing, so a short frame never moves position past dataEnd.
 */
#include "orvex/packet/data_packet.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace orvex {

// A null data or a non-positive length gives an empty view whose end pointers equal begin, so
// every read returns 0 or the empty text.
CDataPacket CDataPacket::View(const uint8_t* data, int length) {
    CDataPacket view;
    // The view only reads; the const_cast keeps the record type shared with writers.
    uint8_t* first = const_cast<uint8_t*>(data);
    view.begin = first;
    view.position = first;
    view.storageEnd = first + (data != nullptr && length > 0 ? length : 0);
    view.dataEnd = view.storageEnd;
    return view;
}

void CDataPacket::Reserve(int required) {
    if (required < 0) required = 0;
    // Worked numbers: required 0 gives 256, 255 gives 256, 256 gives 512 and 300 gives 512, so the
    // new block is always larger than required.
    const size_t capacity = static_cast<size_t>((required + 256) & ~255);
    uint8_t* storage = static_cast<uint8_t*>(std::malloc(capacity));
    // Running out of memory ends the process, so a write never fails halfway.
    if (storage == nullptr) std::abort();
    // On a packet never written, begin and dataEnd are both null, so used is 0, nothing is copied
    // and the free below gets a null pointer, which does nothing.
    const size_t used = static_cast<size_t>(dataEnd - begin);
    const size_t keep = std::min(capacity, used);
    if (keep > 0) std::memcpy(storage, begin, keep);
    // position is turned into an offset, clamped like dataEnd, because the old block is freed
    // before the pointers are rebuilt on the new one.
    const size_t positionOffset = std::min(capacity, static_cast<size_t>(position - begin));
    const size_t dataEndOffset = std::min(capacity, used);
    std::free(begin);
    begin = storage;
    storageEnd = storage + capacity;
    position = storage + positionOffset;
    dataEnd = storage + dataEndOffset;
}

// The storage stays allocated, so a record recycled through AllocPacket refills without a new
// malloc while its content fits.
void CDataPacket::Clear() {
    dataEnd = begin;
    if (position > begin) position = begin;
}

void CDataPacket::Release() {
    std::free(begin);
    begin = storageEnd = position = dataEnd = nullptr;
}

// Growth asks for Capacity() + itemSize, not for the bytes still missing: with 256 bytes of
// capacity and position at 250, an 8-byte item reserves 264, which gives a 512-byte block.
void CDataPacket::MakeRoom(int itemSize) {
    if (storageEnd - position < itemSize) Reserve(Capacity() + itemSize);
}

// dataEnd only rises, so a write after a rewind overwrites bytes already there without shortening
// the content.
void CDataPacket::Advance(int itemSize) {
    position += itemSize;
    if (position > dataEnd) dataEnd = position;
}

void CDataPacket::WriteByte(uint8_t value) {
    MakeRoom(1);
    position[0] = value;
    Advance(1);
}

void CDataPacket::WriteUInt16(uint16_t value) {
    MakeRoom(2);
    // Low byte first, so the wire stays little-endian on any host: 0x1234 goes out as 34 12.
    position[0] = static_cast<uint8_t>(value);
    position[1] = static_cast<uint8_t>(value >> 8);
    Advance(2);
}

void CDataPacket::WriteInt32(int32_t value) {
    MakeRoom(4);
    const uint32_t bits = static_cast<uint32_t>(value);
    position[0] = static_cast<uint8_t>(bits);
    position[1] = static_cast<uint8_t>(bits >> 8);
    position[2] = static_cast<uint8_t>(bits >> 16);
    position[3] = static_cast<uint8_t>(bits >> 24);
    Advance(4);
}

void CDataPacket::WriteBytes(const void* data, int length) {
    if (length <= 0) return;
    MakeRoom(length);
    std::memcpy(position, data, static_cast<size_t>(length));
    Advance(length);
}

void CDataPacket::WriteString(const char* text, int length) {
    if (text == nullptr) {
        length = 0;
    } else if (length < 0) {
        length = static_cast<int>(std::strlen(text));
    }
    // A 70000-byte text becomes length 4464 (70000 - 65536), and only those bytes are written, so
    // the prefix and the body agree.
    length &= 0xFFFF;
    WriteUInt16(static_cast<uint16_t>(length));
    WriteBytes(text, length);
    // The terminator is not counted in the prefix; ReadString steps over it by moving declared +
    // 1.
    WriteByte(0);
}

uint8_t CDataPacket::ReadByte() {
    if (dataEnd - position < 1) return 0;
    return *position++;
}

int32_t CDataPacket::ReadInt32() {
    const ptrdiff_t remaining = dataEnd - position;
    if (remaining <= 0) return 0;
    // With 2 bytes left, 01 02 reads as 0x0201 and position lands on dataEnd.
    const int take = remaining < 4 ? static_cast<int>(remaining) : 4;
    uint32_t bits = 0;
    for (int i = 0; i < take; ++i) bits |= static_cast<uint32_t>(position[i]) << (8 * i);
    position += take;
    return static_cast<int32_t>(bits);
}

int CDataPacket::ReadString(char* buffer, int size) {
    ptrdiff_t remaining = dataEnd - position;
    if (remaining <= 0) {
        if (size > 0) buffer[0] = '\0';
        return 0;
    }
    // A prefix cut after its first byte declares that byte as its low-order part.
    const int declared = remaining >= 2 ? position[0] | (position[1] << 8) : position[0];
    // A size of 0 only peeks: position stays where it is and buffer is not touched.
    if (size <= 0) return declared;
    if (remaining < 2) {
        position = dataEnd;
        buffer[0] = '\0';
        return declared;
    }
    position += 2;
    remaining -= 2;
    // copied is the smallest of declared, room and bytes left. With declared 10, size 4 and 20
    // bytes left, 4 bytes are copied, and then buffer[3] takes the terminator, leaving 3
    // characters.
    const int copied = static_cast<int>(std::min<ptrdiff_t>({declared, size, remaining}));
    if (copied > 0) std::memcpy(buffer, position, static_cast<size_t>(copied));
    buffer[copied < size ? copied : size - 1] = '\0';
    // When the body and its terminator do not both fit before dataEnd, position stops at dataEnd
    // instead of past it.
    if (declared >= remaining) {
        position = dataEnd;
    } else {
        position += declared + 1;  // the string and its terminator
    }
    return declared;
}

}  // namespace orvex
