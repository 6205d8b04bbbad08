// Files that are not in the cache: downloaded from the content server,
// answered, cached; failures answered with what arrived and the URL.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "fileserver/cache_scramble.h"
#include "fileserver/facade.h"
#include "http/curl_http_client.h"
#include "tests/resource_service/service_fixture.h"
#include "tests/support/http_test_server.h"

namespace {

using testsupport::GetFileMessage;
using testsupport::ProtocolClient;
using Bytes = std::vector<uint8_t>;

// Fills `size` bytes with seed + 13·i truncated to 8 bits, so different seeds give different bytes
// of the same length. For example, seed 1 gives 1, 14, 27, …, and at i = 20, 1 + 260 = 261 wraps
// to 5.
Bytes Content(size_t size, uint8_t seed) {
    Bytes b(size);
    for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(seed + i * 13);
    return b;
}

// zlib crc32 of the whole buffer, starting from 0: the value the index holds for a file that is
// checked by CRC.
uint32_t Crc(const Bytes& b) {
    return static_cast<uint32_t>(crc32(0, b.data(), static_cast<uInt>(b.size())));
}

// The test HTTP server serves `content_` at the remote URL, so every cache miss is fetched from
// that folder.
class DownloadTest : public testsupport::ServiceTest {
protected:
    void SetUp() override {
        // The client first: the service's worker uses it from its first pass.
        http_ = http::CCurlHttpClient::Instance();
        ASSERT_NE(http_, nullptr);
        ASSERT_TRUE(http_->Start());
        ServiceTest::SetUp();
        // The served folder sits beside the cache folder, so a published file never shows up in
        // the cache unless the service downloads it.
        content_ = dir_ / "content";
        web_.ServeFolder(content_);
        // Points the remote URL at the server root, so a request for "m/x.txt" reaches the server
        // as "/m/x.txt", the key RequestCount uses.
        fileserver::FileSrvSetRemoteUrl(web_.Url("/"));
    }
    void TearDown() override {
        ServiceTest::TearDown();  // the service first: it answers through the client
        http::CCurlHttpClient::Shutdown();
    }
    // Writes the bytes as they are, unscrambled; a name may include sub-folders.
    void Publish(const std::string& name, const Bytes& bytes) {
        testsupport::WriteFile(content_ + "/" + name, bytes);
    }
    // The cached copy as the service stored it, unscrambled; empty when it did
    // not appear within five seconds. (The body reaches the writer only once
    // the worker has dispatched the download.)
    Bytes Cached(const std::string& name) {
        // Polls up to 500 times at 10 ms each, about five seconds, for the file to appear, then
        // waits up to 5000 for the client's writes so the file is not read half written.
        const std::string path = cacheDir_ + "/" + name;
        for (int i = 0; i < 500 && !std::filesystem::exists(path); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(http_->WaitForWrites(5000));
        Bytes b = testsupport::ReadFile(path);
        // CacheFile uses this same call to produce the stored form, and applying it again here
        // turns the stored bytes back into the original content.
        fileserver::CacheScramble(b.data(), b.size());
        return b;
    }

    testsupport::HttpTestServer web_;
    http::CCurlHttpClient* http_ = nullptr;
    std::string content_;
};

// The first request misses the cache and is downloaded. The reply echoes the tag "first" and
// carries the bytes, which are also cached.
TEST_F(DownloadTest, MissIsDownloadedAnsweredAndThenServedFromTheCache) {
    const Bytes file = Content(5000, 1);
    Publish("m/x.txt", file);
    LoadIndex({{"m/x.txt", Crc(file)}});
    ProtocolClient client;
    ConnectVerified(client);
    ASSERT_TRUE(client.Send(GetFileMessage(1, 2, 3, "first", "m/x.txt")));
    auto reply = client.ReadFileReply();
    ASSERT_TRUE(reply);
    EXPECT_FALSE(reply->failed);
    EXPECT_EQ(reply->tag, "first");
    EXPECT_EQ(reply->data, file);
    EXPECT_EQ(Cached("m/x.txt"), file);

    ASSERT_TRUE(client.Send(GetFileMessage(4, 5, 6, "second", "m/x.txt")));
    reply = client.ReadFileReply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->data, file);
    // One request on the server shows that the second reply came from the cache.
    EXPECT_EQ(web_.RequestCount("/m/x.txt"), 1);
    EXPECT_TRUE(log_.Contains("gets file m/x.txt"));

    // A cached copy damaged after it was verified is not served again.
    CacheFile("m/x.txt", Content(5000, 99));
    ASSERT_TRUE(client.Send(GetFileMessage(7, 0, 0, "third", "m/x.txt")));
    reply = client.ReadFileReply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->data, file);
    // CacheFile wrote different bytes of the same size, so the CRC no longer matches and a second
    // download follows.
    EXPECT_EQ(web_.RequestCount("/m/x.txt"), 2);
}

TEST_F(DownloadTest, StaleOrUnlistedCopiesAreFetchedAgain) {
    const Bytes fresh = Content(64, 2);
    Publish("s.dat", fresh);
    CacheFile("s.dat", Content(64, 3));  // same size, other bytes: the CRC decides
    LoadIndex({{"s.dat", Crc(fresh)}});
    ProtocolClient client;
    ConnectVerified(client);
    ASSERT_TRUE(client.Send(GetFileMessage(1, 0, 0, "", "s.dat")));
    auto reply = client.ReadFileReply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->data, fresh);
    // A name the index does not know is always downloaded.
    Publish("unknown.png", Content(10, 4));
    CacheFile("unknown.png", Content(10, 4));
    ASSERT_TRUE(client.Send(GetFileMessage(2, 0, 0, "", "unknown.png")));
    ASSERT_TRUE(client.ReadFileReply());
    // The stale file and the unlisted name are each requested exactly once.
    EXPECT_EQ(web_.RequestCount("/s.dat"), 1);
    EXPECT_EQ(web_.RequestCount("/unknown.png"), 1);
}

// The 404 body "not here" is 8 bytes, which is the size the failed reply reports. Its URL is the
// remote URL plus the name, and nothing is cached.
TEST_F(DownloadTest, FailureCarriesTheBodySizeAndTheUrl) {
    web_.SetAnswer("/gone.png", {404, "not here", {}});
    ProtocolClient client;
    ConnectVerified(client);
    ASSERT_TRUE(client.Send(GetFileMessage(9, 0, 0, "t", "gone.png")));
    auto reply = client.ReadFileReply();
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->failed);
    EXPECT_EQ(reply->size, 8);
    EXPECT_EQ(reply->url, web_.Url("/gone.png"));
    EXPECT_FALSE(std::filesystem::exists(cacheDir_ + "/gone.png"));
}

TEST_F(DownloadTest, ClosedConnectionGetsNoReplyButTheFileIsCached) {
    const Bytes file = Content(300, 5);
    Publish("late.dat", file);
    // The server holds back its answer for this path until it is released.
    web_.SetStall("/late.dat");
    {
        ProtocolClient client;
        ConnectVerified(client);
        ASSERT_TRUE(client.Send(GetFileMessage(1, 0, 0, "", "late.dat")));
        // Waiting until the request is held makes sure the download started before the client is
        // destroyed.
        ASSERT_TRUE(web_.WaitForHeld(1));
    }  // the game goes away while the download runs
    // Gives the service 50 ms to notice the closed connection before the body arrives.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    web_.Release("/late.dat");
    // A later connection sees only its own answers.
    ProtocolClient other;
    ConnectVerified(other);
    EXPECT_EQ(Cached("late.dat"), file);
    ASSERT_TRUE(other.Send(GetFileMessage(77, 0, 0, "", "late.dat")));
    auto reply = other.ReadFileReply();
    ASSERT_TRUE(reply);
    // The reply carries 77 from its own request, not the 1 from the connection that went away.
    EXPECT_EQ(reply->a, 77);
}

// The first download is held, so both requests reach the server (WaitForHeld(2)): a second request
// for the same name is not merged into the first.
TEST_F(DownloadTest, TwoRequestsForOneUncachedNameBothDownload) {
    Publish("twice.dat", Content(100, 6));
    web_.SetStall("/twice.dat");
    ProtocolClient client;
    ConnectVerified(client);
    ASSERT_TRUE(client.Send(GetFileMessage(1, 0, 0, "", "twice.dat")));
    ASSERT_TRUE(client.Send(GetFileMessage(2, 0, 0, "", "twice.dat")));
    ASSERT_TRUE(web_.WaitForHeld(2));
    web_.ReleaseAll();
    auto first = client.ReadFileReply(), second = client.ReadFileReply();
    ASSERT_TRUE(first && second);
    // The sum 1 + 2 = 3 lets the two replies arrive in either order.
    EXPECT_EQ(first->a + second->a, 3);
    EXPECT_EQ(web_.RequestCount("/twice.dat"), 2);
}

// Sets up 20 files of 1000 + 97·i bytes (1000 to 2843). Even-numbered files are cached, and every
// file is indexed by CRC. Connection i asks for files (i + 7k) % 20 for k = 0..2; for example, i =
// 10 asks for 10, 17 and 4. Each request carries a = i, b = k and tag = name.
TEST_F(DownloadTest, TwoHundredConnectionsEachGetEveryAnswerOnce) {
    constexpr int kConnections = 200;
    std::vector<fileserver::HashDictEntry> index;
    std::map<std::string, Bytes> files;
    for (int i = 0; i < 20; ++i) {
        const std::string name = "many/" + std::to_string(i) + ".dat";
        files[name] = Content(1000 + i * 97, static_cast<uint8_t>(i));
        Publish(name, files[name]);
        if (i % 2 == 0) CacheFile(name, files[name]);  // half are hits
        index.push_back({name, Crc(files[name])});
    }
    LoadIndex(index);
    std::vector<ProtocolClient> clients(kConnections);
    for (auto& c : clients) ConnectVerified(c);
    for (int i = 0; i < kConnections; ++i) {
        for (int k = 0; k < 3; ++k) {
            const std::string name = "many/" + std::to_string((i + k * 7) % 20) + ".dat";
            ASSERT_TRUE(clients[i].Send(GetFileMessage(i, k, 0, name, name)));
        }
    }
    for (int i = 0; i < kConnections; ++i) {
        std::set<int> seen;
        for (int k = 0; k < 3; ++k) {
            auto reply = clients[i].ReadFileReply(10000);
            ASSERT_TRUE(reply) << "connection " << i;
            EXPECT_EQ(reply->a, i);
            // `b` takes values 0..2, so a duplicate shows up as a failed insert.
            EXPECT_TRUE(seen.insert(reply->b).second) << "answered twice";
            EXPECT_EQ(reply->data, files[reply->tag]) << reply->tag;
        }
        // A further one-byte read must find nothing beyond the three replies.
        auto extra = clients[i].Read(1, 0);
        EXPECT_FALSE(extra) << "connection " << i << " got more than its answers";
    }
}

}  // namespace
