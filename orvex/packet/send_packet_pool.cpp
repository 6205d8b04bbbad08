/*
 * Recycles packet records between the threads that build messages and the connection's worker
 * thread. AllocPacket pops a record from freePackets, creating a new 64-record block when that
 * list is empty. QueuePacket either returns an empty packet to the free list or rewinds it and
 * appends it to sendQueue. SendQueued drains sendQueue into a target, keeps its place in sendIndex
 * across partial sends, and hands the whole batch back to freePackets. Records are freed only as
 * whole blocks, in the destructor.
 */
#include "orvex/packet/send_packet_pool.h"

namespace orvex {

using sync::lock::CLockGuard;

CSendPacketPool::~CSendPacketPool() {
    ReleaseAll();
    // Packets that callers still hold have storage too; every record lives in a block.
    for (int b = 0; b < blocks_.count; ++b) {
        CDataPacket* block = blocks_.items[b];
        // A record whose storage ReleaseAll or TrimFreePackets already freed holds null pointers,
        // and freeing null does nothing.
        for (int i = 0; i < kPacketsPerBlock; ++i) block[i].Release();
        delete[] block;
    }
}

CDataPacket* CSendPacketPool::AllocPacket() {
    CLockGuard guard(freeLock);
    if (freePackets.count == 0) {
        CDataPacket* block = new CDataPacket[kPacketsPerBlock];
        blocks_.Add(block);
        CDataPacket* records[kPacketsPerBlock];
        for (int i = 0; i < kPacketsPerBlock; ++i) {
            // pool is set once here; records then move between freePackets and sendQueue but keep
            // their pool.
            block[i].pool = this;
            records[i] = &block[i];
        }
        freePackets.AddArray(records, kPacketsPerBlock);
    }
    // Pops the last record, so a packet recycled last comes back first, still holding its old
    // storage and content.
    return freePackets.items[--freePackets.count];
}

void CSendPacketPool::QueuePacket(CDataPacket* packet) {
    if (packet == nullptr) return;
    // A packet with nothing written goes straight back to the free list and never enters
    // sendQueue.
    if (packet->dataEnd == packet->begin) {
        CLockGuard guard(freeLock);
        freePackets.Add(packet);
        return;
    }
    // Rewinding lets SendQueued send from position to dataEnd.
    packet->position = packet->begin;
    sendQueue.Append(packet);
}

int CSendPacketPool::SendQueued(ISendTarget& target) {
    sendQueue.Flush();
    const int count = sendQueue.count;
    int sent = 0;
    while (sendIndex < count) {
        CDataPacket* packet = sendQueue.items[sendIndex];
        const int avail = packet->Remaining();
        int accepted = 0;
        if (avail > 0) {
            accepted = target.Send(packet->position, avail);
            // On a refusal or an error, sendIndex and the packet's position stay as they are, so
            // the next call retries the same bytes.
            if (accepted <= 0) return sent;
        }
        sent += accepted;
        // A packet that is fully sent is emptied in place but stays in sendQueue until the whole
        // batch is recycled below.
        if (accepted >= avail) {
            packet->dataEnd = packet->begin;
            packet->position = packet->begin;
            ++sendIndex;
            continue;
        }
        // Partial send: the rest of this packet goes first in the next pass.
        packet->position += accepted;
        if (packet->position > packet->dataEnd) packet->dataEnd = packet->position;
        break;
    }
    // Records go back only when every packet up to count is out: with 3 queued and 2 sent, all 3
    // stay in sendQueue.
    if (sendIndex >= count) {
        sendIndex = 0;
        CLockGuard guard(freeLock);
        freePackets.AddArray(sendQueue.items, count);
        sendQueue.count = 0;
    }
    return sent;
}

void CSendPacketPool::TrimFreePackets() {
    // Summed under the lock: another thread's QueuePacket may reallocate the array.
    CLockGuard guard(freeLock);
    int64_t parked = 0;
    for (int i = 0; i < freePackets.count; ++i) parked += freePackets.items[i]->Capacity();
    // Example: 20 free packets of 256 KiB hold 5 MiB, which is above the threshold, so each loses
    // its storage; 16 of them hold exactly 4 MiB, and nothing is freed.
    if (parked <= kTrimThreshold) return;
    for (int i = 0; i < freePackets.count; ++i) freePackets.items[i]->Release();
}

void CSendPacketPool::ReleaseAll() {
    // sendLock before freeLock, released in the same order.
    sendLock.Lock();
    freeLock.Lock();
    sendQueue.Flush();
    for (int i = 0; i < sendQueue.count; ++i) sendQueue.items[i]->Release();
    for (int i = 0; i < freePackets.count; ++i) freePackets.items[i]->Release();
    sendQueue.count = 0;
    sendIndex = 0;
    // With the free list emptied, records stay only in their blocks, and the next AllocPacket
    // creates a fresh block.
    freePackets.count = 0;
    sendLock.Unlock();
    freeLock.Unlock();
}

}  // namespace orvex
