// The game client's protocol on a running service: policy, check bytes,
// greeting, framing and resynchronisation, set addresses.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <thread>

#include "fileserver/protocol_constants.h"
#include "tests/resource_service/service_fixture.h"

namespace {

using testsupport::FileReply;
using testsupport::GetFileMessage;
using testsupport::ProtocolClient;
using Bytes = std::vector<uint8_t>;

class ProtocolTest : public testsupport::ServiceTest {
protected:
    // A cached file the index knows, so that a get-file is answered locally.
    void SetUp() override {
        ServiceTest::SetUp();
        content_ = Bytes(300);
        // i·7 truncated to 8 bits, so the 300 bytes are not a single repeated value.
        for (size_t i = 0; i < content_.size(); ++i) content_[i] = static_cast<uint8_t>(i * 7);
        CacheFile("a/b.dat", content_);
        LoadIndex({{"a/b.dat", static_cast<uint32_t>(crc32(0, content_.data(), 300))}});
    }
    void ExpectLocalReply(ProtocolClient& client, int32_t a) {
        auto reply = client.ReadFileReply();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->a, a);
        EXPECT_FALSE(reply->failed);
        EXPECT_EQ(reply->data, content_);
    }
    Bytes content_;
};

// The request is the text plus its NUL, 23 bytes. The 111-byte answer is a two-byte prefix 108, 0,
// then the policy text, then a NUL: 2 + 108 + 1 = 111.
TEST_F(ProtocolTest, PolicyAnswersExactlyTwentyThreeBytes) {
    ProtocolClient client;
    ASSERT_TRUE(client.Connect(port_));
    const std::string request = "<policy-file-request/>";
    ASSERT_EQ(request.size() + 1, 23u);
    ASSERT_TRUE(client.Send(Bytes(request.begin(), request.end() + 1)));
    auto reply = client.Read(111);
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)[0], 108);
    EXPECT_EQ((*reply)[1], 0);
    EXPECT_EQ(std::string(reply->begin() + 2, reply->end() - 1), fileserver::kPolicyText);
    EXPECT_EQ(reply->back(), 0);
    EXPECT_TRUE(log_.Contains("Send policy datasize= 23"));
}

// Cases: four wrong bytes, "GETX", and 22 or 24 bytes, one short of and one over the 23-byte
// policy request. Each must be closed with nothing sent.
TEST_F(ProtocolTest, WrongCheckBytesCloseWithoutAByteSent) {
    for (const std::string& first :
         {std::string("XXXX"), std::string("GETX"), std::string(22, 'a'), std::string(24, 'a')}) {
        ProtocolClient client;
        ASSERT_TRUE(client.Connect(port_));
        ASSERT_TRUE(client.Send(first));
        EXPECT_TRUE(client.WaitClosed()) << first;
    }
    EXPECT_TRUE(log_.Contains("check 失败，关闭"));
}

// Even when the check bytes and a frame arrive together, the 4-byte greeting comes first, then the
// reply echoing a, b, c and the tag.
TEST_F(ProtocolTest, GreetingComesBeforeTheFirstReply) {
    ProtocolClient client;
    ASSERT_TRUE(client.Connect(port_));
    Bytes bytes(fileserver::kClientCheck, fileserver::kClientCheck + 4);
    const Bytes request = GetFileMessage(1, 2, 3, "tag", "a/b.dat");
    bytes.insert(bytes.end(), request.begin(), request.end());
    ASSERT_TRUE(client.Send(bytes));  // check bytes and a frame in one receive
    auto greeting = client.Read(4);
    ASSERT_TRUE(greeting);
    EXPECT_EQ(std::memcmp(greeting->data(), fileserver::kGreeting, 4), 0);
    auto reply = client.ReadFileReply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->a, 1);
    EXPECT_EQ(reply->b, 2);
    EXPECT_EQ(reply->c, 3);
    EXPECT_EQ(reply->tag, "tag");
}

TEST_F(ProtocolTest, FramesAreReassembledAndResynchronised) {
    ProtocolClient client;
    ConnectVerified(client);
    const Bytes frame = GetFileMessage(7, 0, 0, "", "a/b.dat");

    // Split across two receives: answered once, after the second part.
    ASSERT_TRUE(client.Send(Bytes(frame.begin(), frame.begin() + 10)));
    // The 50 ms pause makes the two parts arrive as separate receives.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(client.Send(Bytes(frame.begin() + 10, frame.end())));
    ExpectLocalReply(client, 7);

    // Garbage, a frame of length 0, an unknown type, then a frame.
    Bytes mixed = {1, 2, 3, 4, 5, 6, 7};
    const Bytes empty = testsupport::Frame({});
    const Bytes unknown = testsupport::Frame({3, 9, 9});
    const Bytes next = GetFileMessage(8, 0, 0, "", "a/b.dat");
    for (const Bytes* part : {&empty, &unknown, &next})
        mixed.insert(mixed.end(), part->begin(), part->end());
    ASSERT_TRUE(client.Send(mixed));
    ExpectLocalReply(client, 8);
    EXPECT_TRUE(
        log_.Contains("Swf Client recv invalid server data, proto header refound after 7 bytes"));
    EXPECT_TRUE(log_.Contains("Swf Client recv invalid server packet, packet size to few(0)"));
}

TEST_F(ProtocolTest, OversizedFrameClosesTheConnection) {
    ProtocolClient client;
    ConnectVerified(client);
    Bytes header = testsupport::Frame({});
    const uint32_t huge = fileserver::kMaxFramePayload + 1;
    // Overwrites the 4 bytes at offset 4 of the header with max + 1, in host byte order.
    std::memcpy(header.data() + 4, &huge, 4);
    ASSERT_TRUE(client.Send(header));
    EXPECT_TRUE(client.WaitClosed());
}

TEST_F(ProtocolTest, LocalFilesAreServedUnscrambled) {
    // 100 bytes: 25 words unscrambled; 258 bytes: 256 unscrambled, 2 as stored.
    for (size_t size : {size_t{100}, size_t{258}, size_t{3}}) {
        Bytes content(size);
        for (size_t i = 0; i < size; ++i) content[i] = static_cast<uint8_t>(255 - i);
        const std::string name = "sized/" + std::to_string(size) + ".png";  // size-checked
        CacheFile(name, content);
        // Under "sized/" with ".png" the index holds the size, not a CRC.
        LoadIndex({{name, static_cast<uint32_t>(size)}});
        ProtocolClient client;
        ConnectVerified(client);
        ASSERT_TRUE(client.Send(GetFileMessage(1, 1, 1, "t", name)));
        auto reply = client.ReadFileReply();
        ASSERT_TRUE(reply) << size;
        EXPECT_FALSE(reply->failed);
        EXPECT_EQ(reply->data, content) << size;
    }
}

// Each unsafe name, and a 128-character name, gets a failed reply of size 0 with its own `a`. No
// download is logged.
TEST_F(ProtocolTest, UnsafeNamesGetAFailedReplyAndNoDownload) {
    ProtocolClient client;
    ConnectVerified(client);
    const std::string names[] = {"../x.png",     "/x.png",        "\\x.png", "c:x.png",
                                 "a\\..\\x.png", "a/../../x.png", "",        std::string(128, 'n')};
    int32_t a = 0;
    for (const auto& name : names) {
        ASSERT_TRUE(client.Send(GetFileMessage(++a, 0, 0, "t", name)));
        auto reply = client.ReadFileReply();
        ASSERT_TRUE(reply) << name;
        EXPECT_EQ(reply->a, a);
        EXPECT_TRUE(reply->failed) << name;
        EXPECT_EQ(reply->size, 0);
        EXPECT_EQ(reply->url, name) << "no resource URL set: the URL is the name";
    }
    EXPECT_FALSE(log_.Contains("gets file"));
}

TEST_F(ProtocolTest, SetAddressesStaysInsideTheResourceDirectory) {
    // Inside: the connection's files come from the sub-folder from then on.
    const Bytes content{1, 2, 3, 4, 5};
    CacheFile("sub/x.png", content);
    // The index entry is "x.png", while the file is stored under sub/ in the cache.
    LoadIndex({{"x.png", 5}});
    ProtocolClient client;
    ConnectVerified(client);
    ASSERT_TRUE(client.Send(
        testsupport::SetAddressesMessage(cacheDir_ + "\\sub", "http://127.0.0.1:1/cdn")));
    ASSERT_TRUE(client.Send(GetFileMessage(1, 0, 0, "", "x.png")));
    auto reply = client.ReadFileReply();
    ASSERT_TRUE(reply);
    EXPECT_FALSE(reply->failed);
    EXPECT_EQ(reply->data, content);
    EXPECT_TRUE(log_.Contains("资源地址设置为http://127.0.0.1:1/cdn"));

    // Outside (directly or through ".."): refused, nothing changes.
    for (const std::string& dir :
         {std::string("/tmp"), cacheDir_ + "/../elsewhere", std::string("relative")}) {
        ASSERT_TRUE(client.Send(testsupport::SetAddressesMessage(dir, "http://127.0.0.1:2/")));
        ASSERT_TRUE(client.Send(GetFileMessage(2, 0, 0, "", "x.png")));
        auto again = client.ReadFileReply();
        ASSERT_TRUE(again) << dir;
        // Each refused folder leaves sub/ in effect, so x.png is still found, and the second URL
        // is never logged.
        EXPECT_FALSE(again->failed) << dir;
    }
    EXPECT_TRUE(log_.Contains("地址设置error"));
    EXPECT_FALSE(log_.Contains("http://127.0.0.1:2/"));
}

}  // namespace
