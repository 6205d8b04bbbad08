/*
 * Implements CCustomSocket on POSIX as thin wrappers over socket, fcntl, getaddrinfo and bind,
 * listen, poll with accept4, recv and send. Failures are returned as errno values, and the handle,
 * blocking and connected fields are kept in step with the descriptor. The blocking flag is kept
 * even without a handle, so Create and Attach apply a non-blocking choice made beforehand. Recv
 * and Send report -2 for EAGAIN only on non-blocking sockets, and send other errors through
 * SocketError, which reports and closes.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "orvex/inet/socket.h"

namespace orvex::inet::socket {

CCustomSocket::~CCustomSocket() {
    // Close() would call the virtual Disconnected of a class already destroyed;
    // derived classes close in their own destructors, this only frees the handle.
    if (handle >= 0) ::close(handle);
}

void CCustomSocket::SocketError(int code) {
    OnError(code);
    Close();
}

int CCustomSocket::Create() {
    handle = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (handle < 0) return errno;
    // The flag is reset to true so SetBlocking's early return (value equal to blocking) does not
    // skip the fcntl. Its result is ignored.
    if (!blocking) {
        blocking = true;
        SetBlocking(false);
    }
    return 0;
}

// Disconnected runs while the handle is still open. blocking returns to true, so a reused object
// must choose non-blocking again.
void CCustomSocket::Close() {
    if (handle >= 0) {
        if (connected) Disconnected();
        ::close(handle);
        handle = -1;
    }
    connected = false;
    blocking = true;
}

// Without a handle only the choice is recorded. On an fcntl failure the errno is returned and the
// flag is left unchanged.
int CCustomSocket::SetBlocking(bool value) {
    if (value == blocking) return 0;
    if (handle >= 0) {
        const int flags = fcntl(handle, F_GETFL);
        if (flags < 0) return errno;
        if (fcntl(handle, F_SETFL, value ? flags & ~O_NONBLOCK : flags | O_NONBLOCK) != 0) {
            return errno;
        }
    }
    blocking = value;
    return 0;
}

void CCustomSocket::Attach(int fd) {
    handle = fd;
    connected = fd >= 0;
    // Applies a non-blocking choice made earlier. fcntl failures are ignored, and the flag still
    // reads false.
    if (fd >= 0 && !blocking) {
        const int flags = fcntl(fd, F_GETFL);
        if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    }
}

int CCustomSocket::Bind(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int rc = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    // getaddrinfo returns EAI codes, not errno. EAI_SYSTEM yields errno and every other failure
    // yields EADDRNOTAVAIL, keeping the errno convention.
    if (rc != 0 || found == nullptr) return rc == EAI_SYSTEM ? errno : EADDRNOTAVAIL;
    // The hints restrict results to AF_INET, so the first address is a sockaddr_in.
    sockaddr_in address = *reinterpret_cast<sockaddr_in*>(found->ai_addr);
    freeaddrinfo(found);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (::bind(handle, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return errno;
    // Record what was bound, the port the system chose for port 0 included.
    socklen_t length = sizeof address;
    // If getsockname fails, localAddress keeps the requested address.
    getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length);
    localAddress = address;
    return 0;
}

int CCustomSocket::Listen(int backlog) { return ::listen(handle, backlog) == 0 ? 0 : errno; }

int CCustomSocket::SetRecvBufferSize(int bytes) {
    return setsockopt(handle, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) == 0 ? 0 : errno;
}

int CCustomSocket::SetSendBufferSize(int bytes) {
    return setsockopt(handle, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes) == 0 ? 0 : errno;
}

int CCustomSocket::WaitAccept(int timeoutMs, int& accepted, sockaddr_in& peer) {
    accepted = -1;
    pollfd p{handle, POLLIN, 0};
    const int ready = ::poll(&p, 1, timeoutMs);
    // An interrupted wait reads as "none came in time".
    if (ready < 0) return errno == EINTR ? -2 : errno;
    if (ready == 0) return -2;
    socklen_t length = sizeof peer;
    // Without SOCK_NONBLOCK the new descriptor starts blocking; the server sets its mode
    // afterwards.
    const int fd = ::accept4(handle, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
    if (fd < 0) {
        // The peer may have gone between the wake-up and the accept; that is
        // not a failure of the listening socket.
        if (errno == EAGAIN || errno == ECONNABORTED || errno == EINTR) return -2;
        return errno;
    }
    accepted = fd;
    return 0;
}

// EINTR is retried. On a blocking socket errors return -1 without SocketError, so the socket stays
// open.
int CCustomSocket::Recv(void* buffer, int size, int flags) {
    for (;;) {
        const ssize_t n = ::recv(handle, buffer, static_cast<size_t>(size), flags);
        if (n > 0) return static_cast<int>(n);
        if (n == 0) {
            Close();
            return 0;
        }
        if (errno == EINTR) continue;
        if (blocking) return -1;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return -2;
        SocketError(errno);
        return -1;
    }
}

// Partial writes continue the loop. If a non-blocking send blocks after progress, the count so far
// is returned, e.g. 10000 of 65536. -2 is returned only when nothing went. MSG_NOSIGNAL turns a
// closed peer into EPIPE instead of SIGPIPE.
int CCustomSocket::Send(const void* data, int length, int flags) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    int sent = 0;
    while (sent < length) {
        const ssize_t n =
            ::send(handle, bytes + sent, static_cast<size_t>(length - sent), flags | MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<int>(n);
            continue;
        }
        if (n == 0) {
            Close();
            return 0;
        }
        if (errno == EINTR) continue;
        // A blocking socket returns what was sent before the error, 0 if nothing.
        if (blocking) return sent;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return sent > 0 ? sent : -2;
        SocketError(errno);
        return -1;
    }
    return sent;
}

}  // namespace orvex::inet::socket
