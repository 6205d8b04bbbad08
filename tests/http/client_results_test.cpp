// What a response carries after success, HTTP errors and broken transfers, what reaches
// the disk, and what the client sends on the wire.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "config/files.h"
#include "fileserver/cache_scramble.h"
#include "tests/http/client_fixture.h"

namespace httptest {
namespace {

using testsupport::ReadFile;

// Bytes that never repeat at any power-of-two distance, so that a chunk delivered twice,
// lost or out of order shows. Built by copying a block of prime length (fast also under
// sanitizers).
std::vector<uint8_t> Pattern(size_t size) {
    // The block is filled once and then copied; for example, a size of 70000 takes one full block
    // of 65521 bytes and then the first 4479 bytes again.
    constexpr size_t kBlock = 65521;
    std::vector<uint8_t> block(kBlock);
    for (size_t i = 0; i < kBlock; ++i) block[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
    std::vector<uint8_t> bytes(size);
    for (size_t done = 0; done < size; done += kBlock) {
        std::copy_n(block.begin(), std::min(kBlock, size - done), bytes.begin() + done);
    }
    return bytes;
}

// Takes its argument by value and returns the scrambled copy, which is how a cached file is
// expected to look.
std::vector<uint8_t> CacheForm(std::vector<uint8_t> bytes) {
    fileserver::CacheScramble(bytes.data(), bytes.size());
    return bytes;
}

TEST_F(ClientTest, SuccessfulBodiesAreWrittenInCacheForm) {
    const size_t sizes[] = {1, 3, 100, 258, 5000};
    // An existing file longer than the new 3-byte body, so the write must replace it rather than
    // overwrite only its start.
    testsupport::WriteFile(dir_ / "sub/3.bin", std::string("an older, longer file here"));
    for (size_t size : sizes) {
        const std::string name = std::to_string(size) + ".bin";
        server_.SetAnswer("/" + name, {200, Text(Pattern(size)), {}});
        Add(NewRequest("/" + name, dir_ / ("sub/" + name)));
    }
    // Delivery comes before writing, so both waits are needed before reading the files.
    ASSERT_TRUE(DispatchUntil(std::size(sizes)));
    ASSERT_TRUE(client_->WaitForWrites(10000));

    for (size_t size : sizes) {
        const std::string path = dir_ / ("sub/" + std::to_string(size) + ".bin");
        EXPECT_EQ(ReadFile(path), CacheForm(Pattern(size))) << path;
    }
    // Nothing but the files themselves: no temporary file stays behind.
    size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir_ / "sub")) {
        (void)entry;
        ++entries;
    }
    // Exactly one entry per size means no temporary file stayed behind.
    EXPECT_EQ(entries, std::size(sizes));
}

TEST_F(ClientTest, NotFoundIsDeliveredWithItsBodyAndNotWritten) {
    server_.SetAnswer("/gone", {404, "no such file", {}});
    Add(NewRequest("/gone", dir_ / "gone.bin"));

    ASSERT_TRUE(DispatchUntil(1));
    ASSERT_TRUE(client_->WaitForWrites(10000));
    const Delivered d = receiver_.All()[0];
    EXPECT_FALSE(d.success);
    EXPECT_EQ(d.status, 404);
    EXPECT_EQ(d.body, "no such file");
    // An HTTP error body reaches the callback but never the disk.
    EXPECT_FALSE(config::FileExists(dir_ / "gone.bin"));
}

TEST_F(ClientTest, EachFailedTransferCarriesItsOwnErrorText) {
    std::string refusedUrl;
    {
        // Once the server leaves this scope its port is closed, so connecting to `refusedUrl` is
        // refused.
        testsupport::HttpTestServer closed;
        refusedUrl = closed.Url("/refused");
    }  // nothing listens on that port any more
    server_.SetReset("/reset");
    server_.SetAnswer("/short", {200, "only a part", {}});
    // The body is cut short after "only a part". The status stays 200, but the transfer itself
    // fails.
    server_.SetTruncated("/short", 1000);
    // Ends last, after the others have written their error texts.
    server_.SetAnswer("/late404", {404, "late", {}});
    // The 300 ms delay makes this response finish last, so its empty error text shows that earlier
    // failures' texts are not carried over to it.
    server_.SetDelay("/late404", std::chrono::milliseconds(300));

    auto* refused = NewRequest("/unused", dir_ / "refused.bin");
    refused->SetUrl(refusedUrl);
    Add(refused);
    Add(NewRequest("/reset", dir_ / "reset.bin"));
    Add(NewRequest("/short", dir_ / "short.bin"));
    Add(NewRequest("/late404", dir_ / "late.bin"));
    ASSERT_TRUE(DispatchUntil(4));
    ASSERT_TRUE(client_->WaitForWrites(10000));

    std::map<std::string, Delivered> byUrl;
    // Keyed by URL because the finishing order is not fixed.
    for (const auto& d : receiver_.All()) byUrl[d.url] = d;
    const Delivered& r = byUrl[refusedUrl];
    const Delivered& reset = byUrl[server_.Url("/reset")];
    const Delivered& shortBody = byUrl[server_.Url("/short")];
    const Delivered& late = byUrl[server_.Url("/late404")];

    for (const Delivered* d : {&r, &reset, &shortBody, &late}) {
        EXPECT_FALSE(d->success) << d->url;
    }
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(shortBody.status, 200);
    EXPECT_EQ(shortBody.body, "only a part");
    EXPECT_FALSE(r.errorText.empty());
    EXPECT_FALSE(reset.errorText.empty());
    EXPECT_FALSE(shortBody.errorText.empty());
    // A refused connection, a reset and a short body each get their own text rather than one
    // shared message.
    EXPECT_NE(r.errorText, reset.errorText);
    EXPECT_NE(reset.errorText, shortBody.errorText);
    EXPECT_EQ(late.status, 404);
    EXPECT_EQ(late.errorText, "");  // the transfer itself went well
    for (const char* name : {"refused.bin", "reset.bin", "short.bin", "late.bin"}) {
        EXPECT_FALSE(config::FileExists(dir_ / name)) << name;
    }
}

TEST_F(ClientTest, TransferLongerThanTheLimitFails) {
    // The client is restarted because the timeout must be set before `Start`.
    RestartClient([](http::CCurlHttpClient& client) { client.transferTimeoutMs = 300; });
    server_.SetStall("/hang");
    Add(NewRequest("/hang"));

    ASSERT_TRUE(DispatchUntil(1));
    const Delivered d = receiver_.All()[0];
    EXPECT_FALSE(d.success);
    EXPECT_NE(d.errorText.find("timed out"), std::string::npos) << d.errorText;
}

TEST_F(ClientTest, BodyLargerThan64MiBArrivesWholeAndIsWritten) {
    // 64 MiB plus 5 bytes, so the body crosses the 64 MiB mark.
    const std::vector<uint8_t> big = Pattern((64u << 20) + 5);
    server_.SetAnswer("/big", {200, Text(big), {}});
    Add(NewRequest("/big", dir_ / "big.bin"));

    ASSERT_TRUE(DispatchUntil(1));
    const Delivered d = receiver_.All()[0];
    EXPECT_TRUE(d.success) << d.errorText;
    EXPECT_EQ(d.body.size(), big.size());
    EXPECT_TRUE(d.body == Text(big));
    ASSERT_TRUE(client_->WaitForWrites(60000));
    std::ifstream file(dir_ / "big.bin", std::ios::binary);
    // One extra byte of room: if the file were longer than the body, `gcount` would show it.
    std::vector<uint8_t> stored(big.size() + 1);
    file.read(reinterpret_cast<char*>(stored.data()), static_cast<std::streamsize>(stored.size()));
    stored.resize(static_cast<size_t>(file.gcount()));
    fileserver::CacheScramble(stored.data(), stored.size());
    EXPECT_TRUE(stored == big);
}

TEST_F(ClientTest, LargeBodiesInARowEachArriveExactly) {
    // Storage of a delivered body is reused by later ones: each must hold only its own.
    const size_t sizes[] = {300000, 100000, 300001, 70000};
    for (size_t i = 0; i < std::size(sizes); ++i) {
        const std::string path = "/large" + std::to_string(i);
        std::vector<uint8_t> body = Pattern(sizes[i]);
        // The first byte is set to the loop index so bodies of the same pattern still differ.
        body[0] = static_cast<uint8_t>(i);
        server_.SetAnswer(path, {200, Text(body), {}});
        Add(NewRequest(path));
        // Each request is delivered before the next is added, so they run one after another.
        ASSERT_TRUE(DispatchUntil(i + 1));
        EXPECT_TRUE(receiver_.All()[i].body == Text(body)) << path;
    }
}

TEST_F(ClientTest, SequentialRequestsToOneHostShareOneConnection) {
    server_.SetAnswer("/same", {200, "again", {}});
    for (size_t i = 1; i <= 20; ++i) {
        Add(NewRequest("/same"));
        ASSERT_TRUE(DispatchUntil(i));
    }
    EXPECT_EQ(server_.RequestCount("/same"), 20);
    // Twenty requests over a single connection show that it is kept alive and reused.
    EXPECT_EQ(server_.ConnectionCount(), 1);
}

TEST_F(ClientTest, GetSendsCallerHeadersThenKeepAliveHeaders) {
    auto* request = NewRequest("/h?x=1");
    request->headers = {"X-One: 1", "X-Two: 2"};
    Add(request);
    ASSERT_TRUE(DispatchUntil(1));

    const auto sent = server_.Requests().at(0);
    // The caller's headers come first, then the keep-alive pair, all in one run.
    EXPECT_EQ(sent.requestLine, "GET /h?x=1 HTTP/1.1");
    EXPECT_NE(sent.headerLines.find(
                  "X-One: 1\r\nX-Two: 2\r\nConnection: keep-alive\r\nKeep-alive: 300\r\n"),
              std::string::npos)
        << sent.headerLines;
}

TEST_F(ClientTest, ReusedHandleCarriesNothingOfTheRequestBefore) {
    // Handles are reused last-in first-out, so these three share one handle.
    auto* get = NewRequest("/first");
    get->headers = {"X-First: 1"};
    Add(get);
    ASSERT_TRUE(DispatchUntil(1));
    auto* post = NewRequest("/form");
    post->SetMethod(http::kHttpPost);
    post->postData = {'a', '=', '1'};
    Add(post);
    ASSERT_TRUE(DispatchUntil(2));
    Add(NewRequest("/after"));
    ASSERT_TRUE(DispatchUntil(3));

    // The POST must not carry the earlier GET's header, and the GET after it must carry neither
    // that header nor the POST body.
    const auto sent = server_.Requests();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[1].requestLine, "POST /form HTTP/1.1");
    EXPECT_EQ(sent[1].body, "a=1");
    EXPECT_EQ(sent[1].headerLines.find("X-First"), std::string::npos) << sent[1].headerLines;
    EXPECT_EQ(sent[2].requestLine, "GET /after HTTP/1.1");
    EXPECT_EQ(sent[2].body, "");
    EXPECT_EQ(sent[2].headerLines.find("X-First"), std::string::npos) << sent[2].headerLines;
}

}  // namespace
}  // namespace httptest
