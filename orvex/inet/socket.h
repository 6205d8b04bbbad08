// Non-blocking IPv4 TCP sockets of the base library: the class tree under the
// local resource service.
//
//   CCustomSocket                 handle, bound address, blocking/connected flags,
//                                 receive and send primitives
//   CCustomWorkSocket             receive buffers, send queue, internal messages,
//                                 the work pass (work_socket.h)
//   CCustomServerClientSocket     one accepted connection (server_socket.h)
//   CCustomServerSocket           listening socket, accept thread, worker loop
//
// Result conventions of Recv and Send: the byte count; 0 when the peer closed
// (the socket is then closed); -2 when a non-blocking call would block with
// nothing done; -1 on any other error (after SocketError). Error codes are
// errno values.
//
// A socket object belongs to one thread at a time: the accept thread while it
// sets a new connection up, the worker thread afterwards.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <string>

namespace orvex::inet::socket {

class CCustomSocket {
public:
    CCustomSocket() = default;
    virtual ~CCustomSocket();
    CCustomSocket(const CCustomSocket&) = delete;
    CCustomSocket& operator=(const CCustomSocket&) = delete;

    virtual void OnConnected() {}
    virtual void OnDisconnected() {}
    virtual void OnError(int /*code*/) {}
    virtual void Connected() { OnConnected(); }
    virtual void Disconnected() { OnDisconnected(); }
    // Reports the error through OnError, then closes the socket.
    virtual void SocketError(int code);
    virtual int Recv(void* buffer, int size, int flags);
    virtual int Send(const void* data, int length, int flags);

    // Creates an IPv4 stream socket; the errno on failure, else 0.
    int Create();
    // Calls Disconnected when connected, closes the handle, resets the flags.
    void Close();
    int SetBlocking(bool value);
    // Takes over `fd` (-1: none); a valid handle marks the socket connected.
    void Attach(int fd);
    // Resolves `host` by name and binds to its first IPv4 address and `port`.
    int Bind(const std::string& host, int port);
    int Listen(int backlog);
    int SetRecvBufferSize(int bytes);
    int SetSendBufferSize(int bytes);
    // Waits up to `timeoutMs` for a connection and accepts it: 0 with the new
    // handle and peer, -2 when none came in time, else the errno.
    int WaitAccept(int timeoutMs, int& accepted, sockaddr_in& peer);

    int handle = -1;
    sockaddr_in localAddress{};
    bool blocking = true;
    bool connected = false;
};

}  // namespace orvex::inet::socket
