// Fuzzes what a game client can send: the connection's first bytes (policy,
// check bytes, WebSocket upgrade), the frame decoder with its resynchronisation
// and the set-addresses and get-file handlers behind it.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "fileserver/hash_dictionary.h"
#include "fileserver/protocol_constants.h"
#include "fileserver/session_client.h"
#include "fileserver/session_server.h"

namespace {

// Feeds `size` bytes into the connection as one receive and runs one pass of
// processing; the replies go out through the socket pair and are dropped.
void Feed(fileserver::CSessionClient& client, const uint8_t* data, size_t size) {
    auto& buffer = *client.receiveBuffer;
    if (buffer.allocated - buffer.length <= static_cast<int>(size)) {
        buffer.Grow(static_cast<int>(size) + 1);
    }
    std::memcpy(buffer.data + buffer.length, data, size);
    buffer.length += static_cast<int>(size);
    buffer.data[buffer.length] = 0;
    client.ProcessRecvBuffer(*client.processBuffer);  // first pass only swaps
    client.ProcessRecvBuffer(*client.processBuffer);
    client.ReleaseAll();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fileserver::CSessionServer* server = [] {
        auto* s = new fileserver::CSessionServer();
        s->SetDefaultLocalDir("/nonexistent-fuzz-cache");
        return s;
    }();
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds) != 0) return 0;
    {
        fileserver::CSessionClient client(server);
        client.AttachAccepted(fds[0], nullptr);
        client.SetLocalDir("/nonexistent-fuzz-cache");
        // Half the inputs start verified so the frame decoder is reached at once.
        const bool preVerify = size > 0 && (data[0] & 1);
        if (preVerify) {
            Feed(client, reinterpret_cast<const uint8_t*>(fileserver::kClientCheck), 4);
            ++data;
            --size;
        }
        const size_t half = size / 2;
        if (client.connected) Feed(client, data, half);
        if (client.connected) Feed(client, data + half, size - half);
    }
    ::close(fds[1]);
    return 0;
}
