/*
 * Drives a connected socket in work passes: receive everything available into receiveBuffer, hand
 * processBuffer to ProcessRecvBuffer, dispatch queued internal messages, call OnRun, and send
 * queued packets. Both RecvBuffer objects keep a 0 byte after their contents. SwapRecvBuffers
 * moves received bytes to the processing side, by swapping pointers when processBuffer is fully
 * consumed or by compacting and appending otherwise.
 */
#include "orvex/inet/work_socket.h"

#include <cstdlib>
#include <cstring>

#include "orvex/clock.h"

namespace orvex::inet::socket {

// realloc may move the block, so readPos is rebuilt from its offset. length is unchanged, and
// allocation failure aborts.
void RecvBuffer::Grow(int extra) {
    const long offset = readPos - data;
    auto* grown = static_cast<uint8_t*>(std::realloc(data, static_cast<size_t>(allocated + extra)));
    if (grown == nullptr) std::abort();
    data = grown;
    readPos = data + offset;
    allocated += extra;
}

void RecvBuffer::Free() {
    // Resetting the fields after the free makes a second Free free a null pointer.
    std::free(data);
    *this = RecvBuffer{};
}

namespace {

// Makes `buffer` hold room for `extra` more bytes plus the terminating 0.
void EnsureRoom(RecvBuffer& buffer, int extra) {
    // The comparison keeps one spare byte for the terminator. Example: allocated 8192, length
    // 8000, extra 192 gives a room of 192, which is not enough, so the buffer grows by max(193,
    // 8192) = 8192.
    if (buffer.allocated - buffer.length <= extra) {
        buffer.Grow(std::max(extra + 1, CCustomWorkSocket::kRecvGrowth));
    }
}

void Terminate(RecvBuffer& buffer) { buffer.data[buffer.length] = 0; }

}  // namespace

CCustomWorkSocket::CCustomWorkSocket() {
    for (RecvBuffer& b : buffers) {
        b.Grow(kRecvGrowth);
        b.readPos = b.data;
        Terminate(b);
    }
}

// Messages still staged are merged by Flush and then deleted without dispatch.
CCustomWorkSocket::~CCustomWorkSocket() {
    if (handle >= 0) Close();
    ReleaseAll();
    messageQueue.Flush();
    for (int i = 0; i < messageQueue.count; ++i) delete messageQueue.items[i];
    messageQueue.count = 0;
    for (RecvBuffer& b : buffers) b.Free();
}

void CCustomWorkSocket::Disconnected() {
    CCustomSocket::Disconnected();
    for (RecvBuffer& b : buffers) {
        b.length = 0;
        b.readPos = b.data;
        // The null test covers buffers already freed by the destructor.
        if (b.data) Terminate(b);
    }
}

int CCustomWorkSocket::Send(const void* data, int length) {
    const int n = CCustomSocket::Send(data, length, 0);
    // Both "would block" (-2) and "peer closed" (0) become 0; -1 stays -1.
    return n > 0 ? n : (n == -1 ? -1 : 0);
}

void CCustomWorkSocket::ProcessRecvBuffer(RecvBuffer& buffer) {
    buffer.readPos = buffer.data;
    buffer.length = 0;
    Terminate(buffer);
}

// Before each recv at least kRecvGrowth bytes are free, so a 4096-byte chunk plus its terminator
// always fits. Example: allocated 8192, length 5000 leaves 3192 free, so the buffer grows to
// 16384. The loop ends when Recv returns 0, -1 or -2.
void CCustomWorkSocket::ReceiveAll() {
    const uint64_t now = CurrentTick();
    for (;;) {
        RecvBuffer& b = *receiveBuffer;
        if (b.allocated - b.length < kRecvGrowth) b.Grow(kRecvGrowth);
        const int n = Recv(b.data + b.length, kRecvChunk, 0);
        if (n <= 0) return;
        b.length += n;
        Terminate(b);
        lastActivityTick = now;
    }
}

void CCustomWorkSocket::SwapRecvBuffers() {
    RecvBuffer& process = *processBuffer;
    RecvBuffer& receive = *receiveBuffer;
    if (receive.length > 0) unprocessedData = true;
    // processBuffer is fully consumed, so swapping the pointers moves the data without a copy.
    if (process.readPos - process.data >= process.length) {
        std::swap(receiveBuffer, processBuffer);
        processBuffer->readPos = processBuffer->data;
        receiveBuffer->readPos = receiveBuffer->data;
        receiveBuffer->length = 0;
        Terminate(*receiveBuffer);
        return;
    }
    if (receive.length == 0) return;
    // Keep the unconsumed tail in front, then append what arrived.
    const int tail = process.Unconsumed();
    if (process.readPos != process.data) {
        std::memmove(process.data, process.readPos, static_cast<size_t>(tail));
        process.length = tail;
        process.readPos = process.data;
    }
    EnsureRoom(process, receive.length);
    std::memcpy(process.data + process.length, receive.data, static_cast<size_t>(receive.length));
    process.length += receive.length;
    Terminate(process);
    process.readPos = process.data;
    receive.length = 0;
    receive.readPos = receive.data;
    Terminate(receive);
}

void CCustomWorkSocket::PostInternalMessage(tagAppInternalMessage* message) {
    messageQueue.Append(message);
}

// The worker-owned index is checked without the lock. appendList, read under sendLock, holds
// packets other threads queued that are not yet merged.
bool CCustomWorkSocket::HasPendingSend() {
    if (sendIndex < sendQueue.count) return true;
    sync::lock::CLockGuard guard(sendLock);
    return sendQueue.appendList.count > 0;
}

void CCustomWorkSocket::Run() {
    if (connected) {
        ReceiveAll();
        unprocessedData = false;
        // Rechecked because ReceiveAll closes the socket when the peer closes or an error occurs.
        if (connected) ProcessRecvBuffer(*processBuffer);
    }
    messageQueue.Flush();
    for (int i = 0; i < messageQueue.count; ++i) {
        tagAppInternalMessage* m = messageQueue.items[i];
        DispatchInternalMessage(m->msgId, m->params);
        delete m;
    }
    messageQueue.count = 0;
    OnRun();
    // lastActivityTick is refreshed only when at least one byte was sent.
    if (connected && autoSend && SendQueued(*this) > 0) lastActivityTick = CurrentTick();
}

}  // namespace orvex::inet::socket
