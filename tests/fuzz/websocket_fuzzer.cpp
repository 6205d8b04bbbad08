// Fuzzes the WebSocket side: the upgrade request parser and the client frame
// decoder.
#include <cstdint>
#include <string>
#include <vector>

#include "fileserver/websocket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<std::string> origins{"orvex-player://game"};
    fileserver::websocket::ParseUpgradeRequest(data, size, origins);

    fileserver::websocket::FrameDecoder decoder;
    std::vector<uint8_t> stream;
    // Two calls, so that frames split across receives are exercised.
    const size_t half = size / 2;
    const auto first = decoder.Decode(data, half, stream);
    std::vector<uint8_t> rest(data + first.consumed, data + size);
    decoder.Decode(rest.data(), rest.size(), stream);
    return 0;
}
