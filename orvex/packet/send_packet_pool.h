// Per-connection supply of packets and the queue of packets waiting to be sent.
//
// Every connection socket is a CSendPacketPool by inheritance (non-polymorphic base:
// never delete a connection through a CSendPacketPool pointer). The pool owns its packet
// records, created 64 at a time in blocks that live as long as the pool, and the storage
// of every record. A packet from AllocPacket belongs to the caller until it is passed to
// QueuePacket; then the pool owns it again.
//
// Threads: AllocPacket and QueuePacket from any thread (each holds one lock only for its
// list operation). SendQueued, TrimFreePackets and ReleaseAll on the connection's owner
// (worker) thread; SendQueued walks the main side of sendQueue without a lock because
// only that thread touches it.
#pragma once

#include "orvex/container/lists.h"
#include "orvex/packet/data_packet.h"
#include "orvex/sync/lock.h"

namespace orvex {

// Where SendQueued hands bytes; implemented by the connection socket.
class ISendTarget {
public:
    // Returns the bytes accepted (1..length), 0 when the peer closed or the call would
    // block with nothing sent, -1 on error.
    virtual int Send(const void* data, int length) = 0;
    virtual ~ISendTarget() = default;
};

class CSendPacketPool {
public:
    static constexpr int kPacketsPerBlock = 64;
    static constexpr int64_t kTrimThreshold = 4 * 1024 * 1024;

    sync::lock::CCSLock sendLock;  // guards the append side of sendQueue
    sync::lock::CCSLock freeLock;  // guards freePackets (and the record blocks)
    int sendIndex = 0;             // main-side index of the packet being sent
    container::CQueueList<CDataPacket*> sendQueue{&sendLock};
    container::CLockList<CDataPacket*> freePackets{&freeLock};

    CSendPacketPool() = default;
    CSendPacketPool(const CSendPacketPool&) = delete;
    CSendPacketPool& operator=(const CSendPacketPool&) = delete;
    // Releases all storage, including that of packets still out with callers, and the
    // record blocks.
    ~CSendPacketPool();

    // A packet for building a message. It may still hold an earlier content: call
    // Clear() before writing.
    CDataPacket* AllocPacket();

    // Hands a packet back: an empty one returns to the free list, any other one is
    // rewound and queued for sending behind the packets queued before it.
    void QueuePacket(CDataPacket* packet);

    // Sends queued packets in order until the target stops accepting; a partly sent
    // packet resumes at its first unsent byte in the next call. Packets are recycled
    // only when the whole batch is out. Returns the bytes accepted in this call.
    int SendQueued(ISendTarget& target);

    // Frees the storage of the free packets when they hold more than 4 MiB together;
    // the records stay on the free list.
    void TrimFreePackets();

    // Frees the storage of every queued and free packet and empties both lists; used
    // when the connection goes away.
    void ReleaseAll();

private:
    container::CBaseList<CDataPacket*> blocks_;  // under freeLock
};

}  // namespace orvex
