/*
 * Runs a listening TCP service on two threads. Start creates, binds and listens on the socket,
 * then launches an accept thread that polls the listening handle together with a stop pipe, wraps
 * each accepted descriptor through CreateClientSocket and stages it in the shared clients list. A
 * separate worker, launched by StartWorkThread, runs work passes over all clients and then waits
 * in poll on their handles plus a wake pipe. The two self-pipes let Stop and new connections cut
 * those waits short. acceptStopped links the threads: the worker loops until it is set, so the
 * accept thread, Stop and Shutdown set it and then wake the worker.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <vector>

#include "orvex/clock.h"
#include "orvex/inet/server_socket.h"
#include "orvex/log.h"

namespace orvex::inet::socket {

namespace {

// Upper bound of each accept-thread poll, so stopped is rechecked at least this often even when no
// stop signal arrives.
constexpr int kAcceptWaitMs = 3000;
// Caps the worker's wait after a round that ended on maxPasses, so it returns to its passes within
// 20 ms even when nothing happens.
constexpr int kMaxIdleWaitMs = 20;

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// On failure the ends keep their previous values; every helper below treats a negative end as
// absent.
void MakePipe(int& readEnd, int& writeEnd) {
    int fds[2];
    // Non-blocking, so Signal never stalls on a full pipe and Drain stops as soon as the pipe is
    // empty.
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
        readEnd = fds[0];
        writeEnd = fds[1];
    }
}

void Signal(int writeEnd) {
    if (writeEnd < 0) return;
    const char byte = 1;
    // A full pipe already holds a signal; nothing is lost.
    [[maybe_unused]] const ssize_t n = ::write(writeEnd, &byte, 1);
}

// Reads until read returns 0 or fails with EAGAIN, so any number of pending signals collapse into
// one wake-up.
void Drain(int readEnd) {
    char bytes[64];
    while (readEnd >= 0 && ::read(readEnd, bytes, sizeof bytes) > 0) {
    }
}

void ClosePipe(int& readEnd, int& writeEnd) {
    if (readEnd >= 0) ::close(readEnd);
    if (writeEnd >= 0) ::close(writeEnd);
    // Resetting to -1 makes a second call, and the other helpers, see the pipe as absent.
    readEnd = writeEnd = -1;
}

}  // namespace

// Checked after every base pass, so OnIdleTimeout keeps firing on each pass until the handler
// disconnects or the base pass refreshes lastActivityTick.
void CCustomServerClientSocket::Run() {
    CCustomWorkSocket::Run();
    if (idleCheck && connected && CurrentTick() - lastActivityTick >= kIdleMs) OnIdleTimeout();
}

void CCustomServerClientSocket::AttachAccepted(int fd, const sockaddr_in* peer) {
    // Both ticks get the same value, so the idle clock starts at connection time.
    connectTick = CurrentTick();
    lastActivityTick = connectTick;
    Attach(fd);
    // A null peer clears the peer fields, so a reused object shows no stale address.
    if (peer == nullptr) {
        peerAddress = sockaddr_in{};
        peerAddressText.clear();
        peerPort = 0;
        return;
    }
    peerAddress = *peer;
    char text[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &peer->sin_addr, text, sizeof text);
    peerAddressText = text;
    // sin_port is in network order; ntohs yields the host value, e.g. the bytes 0x1F 0x90 become
    // 8080.
    peerPort = ntohs(peer->sin_port);
}

// Without the stop pipe the accept thread polls only the listening socket and notices Stop within
// kAcceptWaitMs; without the wake pipe the worker only wakes on socket activity or its poll
// timeout.
CCustomServerSocket::CCustomServerSocket() {
    MakePipe(wakeRead_, wakeWrite_);
    MakePipe(stopRead_, stopWrite_);
}

CCustomServerSocket::~CCustomServerSocket() {
    // Shutdown runs first, so no thread still polls or writes the pipes when they are closed.
    Shutdown();
    ClosePipe(wakeRead_, wakeWrite_);
    ClosePipe(stopRead_, stopWrite_);
}

// Stop ends the accept thread, then acceptStopped plus Wake end the worker's loop before the join.
// CloseAllClients handles clients left when no worker ran, because a running worker closes its own
// on exit.
void CCustomServerSocket::Shutdown() {
    Stop();
    if (acceptThread.joinable()) acceptThread.join();
    acceptStopped = 1;
    Wake();
    if (workThread.joinable()) workThread.join();
    CloseAllClients();
}

void CCustomServerSocket::Wake() { Signal(wakeWrite_); }

// Returns 1 when started and also when already running. A failed setup returns 0 with stopped left
// at 0, so Stop must run before another Start does any work.
int CCustomServerSocket::Start() {
    int expected = 1;
    if (!stopped.compare_exchange_strong(expected, 0)) return 1;
    // A thread left from an earlier run has ended (Stop joined it).
    if (acceptThread.joinable()) acceptThread.join();
    // A byte left from the previous Stop would keep the pipe readable, so every accept poll would
    // return at once and the loop would spin.
    Drain(stopRead_);

    int rc = Create();
    if (rc != 0) {
        LogError(rc, "创建%s服务套接字失败", serviceName.c_str());
        return 0;
    }
    // Let a restarted service take its port back at once.
    const int reuse = 1;
    // The result is ignored; a failure only surfaces if Bind then finds the port still in use.
    setsockopt(handle, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    rc = Bind(bindAddress, port);
    if (rc != 0) {
        LogError(rc, "绑定%s服务器套接字到%s:%d失败", serviceName.c_str(), bindAddress.c_str(),
                 port);
        return 0;
    }
    rc = Listen(5);
    if (rc != 0) {
        LogError(rc, "无法在%s:%d端口监听%s服务", bindAddress.c_str(), port, serviceName.c_str());
        return 0;
    }
    // A refusal here leaves the socket listening until Stop closes the handle.
    if (OnBeforeStart() == 0) return 0;
    // Cleared before the thread exists, so a worker started afterwards does not leave its loop at
    // once.
    acceptStopped = 0;
    try {
        // std::thread reports a thread that cannot be created by throwing std::system_error.
        acceptThread = std::thread(&CCustomServerSocket::AcceptThreadRoutine, this);
    } catch (const std::system_error& e) {
        acceptStopped = 1;
        LogError(e.code().value(), "创建%s服务器连接接受线程失败", serviceName.c_str());
        return 0;
    }
    return 1;
}

// The compare-exchange lets only the first of several calls tear down. The accept thread is
// signalled and joined before the handle is closed, so it never polls a closed descriptor. The
// worker is woken and joined before OnStopped.
void CCustomServerSocket::Stop() {
    int expected = 0;
    if (!stopped.compare_exchange_strong(expected, 1)) return;
    Signal(stopWrite_);  // ends the accept thread's wait at once
    if (acceptThread.joinable()) acceptThread.join();
    acceptStopped = 1;
    if (handle >= 0) Close();
    if (workThread.joinable()) {
        Wake();
        workThread.join();
    }
    OnStopped();
}

// workRunning_ is set before the thread starts and cleared by the worker as its last step. After
// Stop, acceptStopped is 1, so a new worker only runs its start and stop hooks and closes the
// clients.
int CCustomServerSocket::StartWorkThread() {
    if (workRunning_) return 1;
    if (workThread.joinable()) workThread.join();  // an earlier worker that ended
    workRunning_ = true;
    try {
        workThread = std::thread(&CCustomServerSocket::WorkThreadRoutine, this);
    } catch (const std::system_error& e) {
        workRunning_ = false;
        LogError(e.code().value(), "创建%s服务器数据处理线程失败", serviceName.c_str());
        return 0;
    }
    return 1;
}

void CCustomServerSocket::AcceptThreadRoutine() {
    while (stopped == 0) {
        int fd = -1;
        sockaddr_in peer{};
        int rc;
        {
            // Wait on the listening socket and the wake pipe together, so that
            // Stop does not have to sit out the accept wait.
            pollfd fds[2] = {{handle, POLLIN, 0}, {stopRead_, POLLIN, 0}};
            const int ready = ::poll(fds, stopRead_ >= 0 ? 2 : 1, kAcceptWaitMs);
            // EINTR counts as a timeout. Any other poll error takes the error path below and ends
            // the thread.
            if (ready < 0 && errno != EINTR) {
                rc = errno;
            } else if (ready <= 0 || (fds[0].revents & POLLIN) == 0) {
                // Covers a timeout, EINTR, a stop-pipe signal (the loop condition then sees
                // stopped) and error events on the listening handle.
                continue;
            } else {
                // Zero timeout because poll already reported readiness. -2 means the connection
                // vanished before accept.
                rc = WaitAccept(0, fd, peer);
            }
        }
        if (rc == -2) continue;
        // After an error the thread pauses one second and exits. acceptStopped is then set below,
        // so the worker ends too, while stopped stays 0.
        if (rc != 0) {
            LogError(rc, "CCustomServerSocket::ServerSocketAcceptThreadRoutine错误");
            SleepMs(1000);
            break;
        }
        // Stop raced with the accept, so the new descriptor is closed instead of becoming a
        // client.
        if (stopped != 0) {
            ::close(fd);
            break;
        }
        CCustomServerClientSocket* client = CreateClientSocket(fd, peer);
        if (client == nullptr) {
            LogError(0, "无法将%s套接字接受的连接设置为非阻塞模式", serviceName.c_str());
            ::close(fd);
            continue;
        }
        // A blocking client would stall the single worker that serves every connection.
        rc = client->SetBlocking(false);
        if (rc != 0) {
            LogError(rc, "无法将%s套接字接受的连接设置为非阻塞模式", serviceName.c_str());
            delete client;
            continue;
        }
        // The socket buffers keep the sizes the kernel tunes for them: fixing
        // them (SO_SNDBUF/SO_RCVBUF) turns the tuning off, and at 32 KiB a
        // 64 KiB reply then waits for the peer's delayed acknowledgement.
        OnClientAccepted(client);
        // OnClientAccepted may close the client. Append only stages a kept one; the worker merges
        // it at its next Flush, and Wake makes its poll include the new handle.
        if (client->connected) {
            clients.Append(client);
            Wake();
        } else {
            DestroyClientSocket(client);
        }
        LogMessage(kLogInfo, "接入新连接");
    }
    // Set on every exit path, so the worker's loop ends; Wake cuts its current poll short.
    acceptStopped = 1;
    Wake();
}

// Index 0 holds the wake pipe when it exists, followed by each connected client with POLLIN, plus
// POLLOUT while it has queued sends. Client revents are not read; the next pass does the I/O.
void CCustomServerSocket::WaitForActivity(int timeoutMs) {
    // Reused from wait to wait: the worker waits several times a second.
    std::vector<pollfd>& fds = pollSet_;
    fds.clear();
    if (wakeRead_ >= 0) fds.push_back({wakeRead_, POLLIN, 0});
    for (int i = 0; i < clients.count; ++i) {
        CCustomServerClientSocket* c = clients.items[i];
        if (!c->connected) continue;
        // Bytes received in the last pass are processed in the next one.
        if (c->unprocessedData || c->receiveBuffer->length > 0) timeoutMs = 0;
        const short events = POLLIN | (c->HasPendingSend() ? POLLOUT : 0);
        fds.push_back({c->handle, events, 0});
    }
    // Errors and EINTR just end the wait early. Drain runs only when index 0 really is the pipe,
    // which the wakeRead_ test ensures.
    if (::poll(fds.data(), fds.size(), timeoutMs) > 0 && wakeRead_ >= 0 &&
        (fds[0].revents & POLLIN)) {
        Drain(wakeRead_);
    }
}

// Each round repeats passes until passPeriod ticks have passed since t0 or maxPasses passes are
// done. Example: passPeriod 10, maxPasses 3, passes of 2 ticks: after 3 passes elapsed is 6, so
// the wait is min(4, 12, 20) = 4. With 4-tick passes, elapsed reaches 12 after the third pass, so
// the wait is 1.
void CCustomServerSocket::WorkThreadRoutine() {
    OnWorkThreadStart();
    while (acceptStopped == 0) {
        const uint64_t t0 = CurrentTick();
        Run();
        int passes = 1;
        int waitMs = 1;
        for (;;) {
            const uint64_t elapsed = CurrentTick() - t0;
            // The period is used up, so the wait is only a short poll before the next round.
            if (elapsed >= passPeriod) {
                waitMs = 1;
                break;
            }
            if (passes >= maxPasses) {
                waitMs = static_cast<int>(
                    std::min<uint64_t>({passPeriod - elapsed, passPeriod + 2, kMaxIdleWaitMs}));
                break;
            }
            Run();
            ++passes;
        }
        WaitForActivity(waitMs);
    }
    // The listening socket belongs to the owner's thread (Start/Stop close it);
    // the worker leaves it alone.
    OnWorkThreadStop();
    // Runs on the worker itself, so no RunClients pass can overlap the cleanup.
    CloseAllClients();
    // Cleared last, so StartWorkThread joins this thread before starting another.
    workRunning_ = false;
}

void CCustomServerSocket::Run() {
    RunClients();
    OnRun();
}

void CCustomServerSocket::RemoveClientAt(int index) {
    // clientLock is the same lock CloseAllClients holds while it empties the list.
    sync::lock::CLockGuard guard(clientLock);
    clients.Delete(index);
}

void CCustomServerSocket::RunClients() {
    // Merges clients staged by the accept thread. Walking backwards means deleting index i shifts
    // no entry still to be visited.
    clients.Flush();
    for (int i = clients.count - 1; i >= 0; --i) {
        CCustomServerClientSocket* client = clients.items[i];
        client->Run();
        if (!client->connected) {
            RemoveClientAt(i);
            DestroyClientSocket(client);
        }
    }
}

// Close reports Disconnected for connected clients before DestroyClientSocket runs. The count is
// zeroed once at the end instead of deleting entries one by one.
void CCustomServerSocket::CloseAllClients() {
    sync::lock::CLockGuard guard(clientLock);
    clients.Flush();
    for (int i = clients.count - 1; i >= 0; --i) {
        clients.items[i]->Close();
        DestroyClientSocket(clients.items[i]);
    }
    clients.count = 0;
}

}  // namespace orvex::inet::socket
