// The WebSocket carriage on a running service: handshake, the refusals that
// keep web pages out, and the protocol carried in binary messages.
#include <gtest/gtest.h>

#include <cstring>

#include "fileserver/facade.h"
#include "fileserver/protocol_constants.h"
#include "tests/resource_service/service_fixture.h"

namespace {

using testsupport::ClientFrame;
using testsupport::ProtocolClient;
using Bytes = std::vector<uint8_t>;

class WebSocketTest : public testsupport::ServiceTest {};

TEST_F(WebSocketTest, CarriesTheProtocolInBinaryMessages) {
    const Bytes content{9, 8, 7, 6, 5};
    CacheFile("w.png", content);
    LoadIndex({{"w.png", 5}});
    ProtocolClient client;
    std::string status;
    ASSERT_TRUE(client.ConnectWebSocket(port_, fileserver::kPlayerOrigin, &status)) << status;
    ASSERT_TRUE(client.Verify());
    auto greeting = client.Read(4);
    ASSERT_TRUE(greeting);
    EXPECT_EQ(std::memcmp(greeting->data(), fileserver::kGreeting, 4), 0);

    // A request split over a fragmented message, with a ping in between.
    const Bytes request = testsupport::GetFileMessage(4, 5, 6, "ws", "w.png");
    // The first 9 bytes go in a binary frame (opcode 2) that is not final. The rest go in a final
    // continuation frame (opcode 0), with a ping (opcode 9) between them.
    const Bytes first(request.begin(), request.begin() + 9),
        rest(request.begin() + 9, request.end());
    Bytes frames = ClientFrame(0x2, first, false);
    const Bytes ping = ClientFrame(0x9, {'p'});
    const Bytes last = ClientFrame(0x0, rest, true);
    frames.insert(frames.end(), ping.begin(), ping.end());
    frames.insert(frames.end(), last.begin(), last.end());
    ASSERT_TRUE(client.SendRawBytes(frames));
    auto reply = client.ReadFileReply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->a, 4);
    EXPECT_EQ(reply->tag, "ws");
    EXPECT_EQ(reply->data, content);

    // Close: answered with a close frame, then the connection ends.
    ASSERT_TRUE(client.SendRawBytes(ClientFrame(0x8, {0x03, 0xE8})));
    Bytes rest_;
    EXPECT_TRUE(client.WaitClosed(5000, &rest_));
}

// A foreign origin, a missing origin and a host that is not loopback are each answered with 403
// and then closed.
TEST_F(WebSocketTest, RefusesWhatAWebPageCouldSend) {
    const struct {
        const char* what;
        std::string origin;
        std::string host;
        const char* status;
    } cases[] = {
        {"foreign origin", "http://evil.example", "127.0.0.1", "HTTP/1.1 403 Forbidden"},
        {"no origin", "", "127.0.0.1", "HTTP/1.1 403 Forbidden"},
        {"non-loopback host", fileserver::kPlayerOrigin, "attacker.example",
         "HTTP/1.1 403 Forbidden"},
    };
    for (const auto& c : cases) {
        ProtocolClient client;
        std::string status;
        EXPECT_FALSE(client.ConnectWebSocket(port_, c.origin, &status, c.host)) << c.what;
        EXPECT_EQ(status, c.status) << c.what;
        EXPECT_TRUE(client.WaitClosed()) << c.what;
    }
    // A plain HTTP request without the upgrade gets an error too, then the door shuts.
    ProtocolClient plain;
    ASSERT_TRUE(plain.Connect(port_));
    ASSERT_TRUE(
        plain.SendRawBytes(testsupport::Bytes("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")));
    Bytes answer;
    ASSERT_TRUE(plain.WaitClosed(5000, &answer));
    // Only the first 12 bytes are compared: the status line up to the code 400.
    EXPECT_EQ(std::string(answer.begin(), answer.begin() + 12), "HTTP/1.1 400");
}

// Once origins are configured, the player origin is refused.
TEST_F(WebSocketTest, ConfiguredOriginsReplaceTheDefault) {
    fileserver::FileSrvSetAllowedOrigins({"http://127.0.0.1:8000"});
    ProtocolClient allowed, player;
    EXPECT_TRUE(allowed.ConnectWebSocket(port_, "http://127.0.0.1:8000"));
    std::string status;
    EXPECT_FALSE(player.ConnectWebSocket(port_, fileserver::kPlayerOrigin, &status));
    EXPECT_EQ(status, "HTTP/1.1 403 Forbidden");
}

// Each fault gets a 4-byte close frame: 0x88 (final bit plus close opcode), a length of 2, then
// the code, high byte first. The frame 0x82 0x01 0x00 is binary with length 1 and no mask bit,
// giving 1002; a text message gives 1003; a continuation with no message started gives 1002.
TEST_F(WebSocketTest, ProtocolFaultsCloseWithTheirCode) {
    const struct {
        const char* what;
        Bytes frame;
        uint16_t code;
    } cases[] = {
        {"unmasked frame", Bytes{0x82, 0x01, 0x00}, 1002},
        {"text message", ClientFrame(0x1, {'h', 'i'}), 1003},
        {"continuation without a start", ClientFrame(0x0, {1}), 1002},
    };
    for (const auto& c : cases) {
        ProtocolClient client;
        ASSERT_TRUE(client.ConnectWebSocket(port_, fileserver::kPlayerOrigin)) << c.what;
        ASSERT_TRUE(client.SendRawBytes(c.frame));
        Bytes received;
        ASSERT_TRUE(client.WaitClosed(5000, &received)) << c.what;
        ASSERT_EQ(received.size(), 4u) << c.what;
        EXPECT_EQ(received[0], 0x88) << c.what;
        EXPECT_EQ((received[2] << 8) | received[3], c.code) << c.what;
    }
}

}  // namespace
