/*
 * Helpers shared by the HTTP client tests. `Receiver` copies every response into a `Delivered`
 * record under its own mutex, because callbacks may come from a transfer thread. `LogCapture`
 * clears the shared line list and installs a hook that appends to it. `ClientTest` takes the
 * singleton client, sets its timeout and starts it before each test, then shuts it down
 * afterwards. `NewRequest` builds GETs aimed at the loopback server and answered to the receiver.
 * `DispatchUntil` polls `DispatchResponses` on the test thread until the wanted number of
 * responses has arrived.
 */
#include "tests/http/client_fixture.h"

#include <chrono>

#include "orvex/log.h"

namespace httptest {
namespace {

// Guards `gLogLines`, since the hook can run on any thread while the test reads `Lines()`.
std::mutex gLogMutex;
std::vector<std::pair<int, std::string>> gLogLines;

int RecordLog(int level, const char* text, int length) {
    std::lock_guard<std::mutex> guard(gLogMutex);
    // Exactly `length` bytes are copied, rather than reading up to a terminator.
    gLogLines.emplace_back(level, std::string(text, static_cast<size_t>(length)));
    return 0;
}

}  // namespace

void Receiver::OnResponse(http::CCurlHttpResponse* response) {
    // Every field is copied out during the callback, so later checks never touch the response
    // object.
    Delivered copy;
    copy.url = response->request->GetUrl();
    copy.success = response->IsSuccess();
    copy.status = response->GetStatusCode();
    size_t size = 0;
    const uint8_t* body = response->GetBody(size);
    copy.body.assign(reinterpret_cast<const char*>(body), size);
    copy.errorText = response->GetErrorText();
    copy.thread = std::this_thread::get_id();
    std::lock_guard<std::mutex> guard(mutex_);
    delivered_.push_back(std::move(copy));
}

std::vector<Delivered> Receiver::All() const {
    std::lock_guard<std::mutex> guard(mutex_);
    // A copy is returned, so callers can inspect it while transfers keep delivering.
    return delivered_;
}

size_t Receiver::Count() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return delivered_.size();
}

LogCapture::LogCapture() {
    {
        std::lock_guard<std::mutex> guard(gLogMutex);
        gLogLines.clear();
    }
    orvex::SetLogHook(RecordLog);
}

LogCapture::~LogCapture() { orvex::SetLogHook(nullptr); }

std::vector<std::pair<int, std::string>> LogCapture::Lines() const {
    std::lock_guard<std::mutex> guard(gLogMutex);
    return gLogLines;
}

void ClientTest::SetUp() {
    client_ = http::CCurlHttpClient::Instance();
    ASSERT_NE(client_, nullptr);
    // The timeout is set before `Start`, the same order `RestartClient` uses for its changes.
    client_->transferTimeoutMs = 10000;  // a hung transfer fails the test instead of waiting
    ASSERT_TRUE(client_->Start());
}

void ClientTest::TearDown() { http::CCurlHttpClient::Shutdown(); }

http::CCurlHttpRequest* ClientTest::NewRequest(const std::string& path, const std::string& saveTo) {
    auto* request = new http::CCurlHttpRequest();
    request->SetUrl(server_.Url(path));
    request->SetMethod(http::kHttpGet);
    request->SetCallback(&receiver_, &Receiver::OnResponse);
    // An empty `saveTo` means the body is only delivered and never written to disk.
    request->SetSaveToFile(!saveTo.empty());
    request->localPath = saveTo;
    return request;
}

// Each pass delivers any finished responses on this thread and then sleeps 1 ms. After 10 s
// without reaching `count`, it returns false.
bool ClientTest::DispatchUntil(size_t count) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (receiver_.Count() < count) {
        if (std::chrono::steady_clock::now() > limit) return false;
        client_->DispatchResponses();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::string Text(const std::vector<uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace httptest
