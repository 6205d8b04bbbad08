// Shared by the HTTP client tests: a started client next to a loopback test server, a
// callback receiver that copies what it gets, and a log hook that keeps every text.
// Test thread only, except Receiver::OnResponse and the log hook, which any thread calls.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "http/curl_http_client.h"
#include "tests/support/fixtures.h"
#include "tests/support/http_test_server.h"

namespace httptest {

struct Delivered {
    std::string url;
    bool success = false;
    int status = 0;
    std::string body;
    std::string errorText;
    std::thread::id thread;
};

class Receiver : public http::CCObject {
public:
    void OnResponse(http::CCurlHttpResponse* response);
    std::vector<Delivered> All() const;
    size_t Count() const;

private:
    mutable std::mutex mutex_;
    std::vector<Delivered> delivered_;
};

// Installs a hook that records (level, text) for as long as it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    std::vector<std::pair<int, std::string>> Lines() const;
};

class ClientTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Replaces the client by a new one that `configure` may change before it starts.
    template <typename Configure>
    void RestartClient(Configure configure) {
        http::CCurlHttpClient::Shutdown();
        client_ = http::CCurlHttpClient::Instance();
        ASSERT_NE(client_, nullptr);
        configure(*client_);
        ASSERT_TRUE(client_->Start());
    }

    // A GET of `path` on the test server answered to receiver_, not saved unless a local
    // path is given.
    http::CCurlHttpRequest* NewRequest(const std::string& path, const std::string& saveTo = "");
    void Add(http::CCurlHttpRequest* request) { ASSERT_EQ(client_->AddRequest(request), 0); }

    // Dispatches until the receiver holds `count` responses; false after 10 s without.
    bool DispatchUntil(size_t count);

    testsupport::HttpTestServer server_;
    testsupport::TempDir dir_;
    Receiver receiver_;
    http::CCurlHttpClient* client_ = nullptr;
};

std::string Text(const std::vector<uint8_t>& bytes);

}  // namespace httptest
