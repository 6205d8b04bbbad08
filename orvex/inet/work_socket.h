// CCustomWorkSocket: a connected socket driven by a worker thread in passes:
// receive everything available, process it, run internal messages, send what
// is queued.
//
// It owns its two receive buffers (one fills while the other is processed;
// they swap roles) and, as a CSendPacketPool, its packets. Other threads may
// queue packets (QueuePacket) and post internal messages at any time; every
// other operation belongs to the worker thread.
#pragma once

#include <cstdint>

#include "orvex/container/lists.h"
#include "orvex/inet/socket.h"
#include "orvex/message.h"
#include "orvex/packet/send_packet_pool.h"
#include "orvex/sync/lock.h"

namespace orvex::inet::socket {

// Received bytes waiting to be processed. The byte after `length` is always 0.
struct RecvBuffer {
    uint8_t* data = nullptr;
    uint8_t* readPos = nullptr;  // next unprocessed byte
    int length = 0;              // bytes held
    int allocated = 0;

    int Unconsumed() const { return length - static_cast<int>(readPos - data); }
    // Grows the allocation by `extra` bytes, keeping readPos at its offset.
    void Grow(int extra);
    void Free();
};

class CCustomWorkSocket : public CCustomSocket, public CSendPacketPool, public ISendTarget {
public:
    static constexpr int kRecvGrowth = 8192;
    static constexpr int kRecvChunk = 4096;

    CCustomWorkSocket();
    ~CCustomWorkSocket() override;

    // Empties both receive buffers after the base behaviour.
    void Disconnected() override;
    using CCustomSocket::Send;
    // The send queue's view of the socket: bytes accepted, 0 when nothing went.
    int Send(const void* data, int length) override;

    // Consumes received bytes; the default discards them.
    virtual void ProcessRecvBuffer(RecvBuffer& buffer);
    virtual void DispatchInternalMessage(int /*msgId*/, const int32_t* /*params*/) {}
    virtual void OnRun() {}
    // One work pass: receive, process, messages, OnRun, send.
    virtual void Run();

    // Receives until the socket would block.
    void ReceiveAll();
    // After processing: keeps unconsumed bytes in front of newly received ones.
    void SwapRecvBuffers();
    // Any thread: queues a message for DispatchInternalMessage (the record is
    // freed after dispatch).
    void PostInternalMessage(tagAppInternalMessage* message);
    // True when queued packets wait to be sent (worker thread).
    bool HasPendingSend();

    uint64_t lastActivityTick = 0;
    uint64_t connectTick = 0;
    RecvBuffer buffers[2];
    RecvBuffer* receiveBuffer = &buffers[0];
    RecvBuffer* processBuffer = &buffers[1];
    sync::lock::CCSLock messageLock;
    container::CQueueList<tagAppInternalMessage*> messageQueue{&messageLock};
    bool autoSend = true;
    // Bytes reached processBuffer after the last ProcessRecvBuffer: the next
    // pass has work even if the socket stays quiet.
    bool unprocessedData = false;
};

}  // namespace orvex::inet::socket
