// The listening side of the socket tree: CCustomServerClientSocket (one
// accepted connection) and CCustomServerSocket (listening socket, accept
// thread, worker thread and the list of connections).
//
// Threads: Start, Stop, StartWorkThread and the setters belong to the thread
// that owns the server (the user-interface thread). The accept thread creates
// and sets up each connection, then hands it over through the append side of
// `clients`; from then on only the worker thread touches it. Wake() may be
// called from any thread. The server owns its connections.
//
// The worker runs up to `maxPasses` passes back to back, then waits at most
// 20 ms for socket activity or a Wake() before the next batch, so a request
// on an idle connection is answered as soon as it arrives.
#pragma once

#include <poll.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "orvex/inet/work_socket.h"

namespace orvex::inet::socket {

class CCustomServerClientSocket : public CCustomWorkSocket {
public:
    static constexpr uint64_t kIdleMs = 30000;

    void Run() override;
    virtual void OnIdleTimeout() {}
    // Takes over an accepted handle and records the peer (null: none).
    void AttachAccepted(int fd, const sockaddr_in* peer);

    sockaddr_in peerAddress{};
    std::string peerAddressText;  // "a.b.c.d"
    int peerPort = 0;
    bool idleCheck = true;
};

class CCustomServerSocket : public CCustomWorkSocket {
public:
    CCustomServerSocket();
    // Stops the server and waits for both threads. A derived class whose
    // overrides the threads call must call Shutdown() in its own destructor.
    ~CCustomServerSocket() override;

    // Stops, waits until both threads have ended and closes every connection.
    void Shutdown();

    // 1 when started (or already started), 0 on failure (logged). After a
    // failure call Stop before trying again.
    int Start();
    void Stop();
    // 1 when the worker thread runs or was started now, 0 on failure.
    int StartWorkThread();
    // Any thread: ends the worker's current wait at once.
    void Wake();

    void SetServiceName(const std::string& name) { serviceName = name.substr(0, 255); }
    void SetBindAddress(const std::string& address) { bindAddress = address.substr(0, 255); }
    void SetPort(int value) { port = value; }
    // Port actually listened on (useful when `port` was 0).
    int BoundPort() const { return ntohs(localAddress.sin_port); }

    // The server pass: RunClients, then OnRun.
    void Run() override;
    virtual CCustomServerClientSocket* CreateClientSocket(int fd, const sockaddr_in& peer) = 0;
    virtual void DestroyClientSocket(CCustomServerClientSocket* client) { delete client; }
    virtual void OnWorkThreadStart() {}
    virtual void OnWorkThreadStop() {}
    virtual void OnClientAccepted(CCustomServerClientSocket* /*client*/) {}
    virtual int OnBeforeStart() { return 1; }
    virtual void OnStopped() {}
    virtual void RunClients();
    virtual void CloseAllClients();

    std::atomic<int> stopped{1};
    std::atomic<int> acceptStopped{1};
    std::string serviceName;
    std::string bindAddress = "0.0.0.0";
    int port = 0;
    std::thread acceptThread;
    std::thread workThread;
    int maxPasses = 5;
    uint64_t passPeriod = 300;
    sync::lock::CCSLock clientLock;
    container::CQueueList<CCustomServerClientSocket*> clients{&clientLock};

protected:
    // Removes entry `index` of the main side of `clients` under the lock.
    void RemoveClientAt(int index);

private:
    void AcceptThreadRoutine();
    void WorkThreadRoutine();
    // Waits up to `timeoutMs` for activity on any connection or a Wake().
    void WaitForActivity(int timeoutMs);

    // Two self-pipes: one ends the worker's wait, one the accept thread's.
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    int stopRead_ = -1;
    int stopWrite_ = -1;
    std::atomic<bool> workRunning_{false};
    std::vector<pollfd> pollSet_;  // worker thread only
};

}  // namespace orvex::inet::socket
