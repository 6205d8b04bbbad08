// Starting and ending the client: refused requests, and a shutdown while transfers hang.
#include "tests/http/client_fixture.h"

namespace httptest {
namespace {

TEST_F(ClientTest, RequestsStayWithTheCallerUntilTheClientRuns) {
    http::CCurlHttpClient::Shutdown();
    client_ = http::CCurlHttpClient::Instance();
    ASSERT_NE(client_, nullptr);
    // On the stack: were the client to take it, deleting it would fail loudly.
    http::CCurlHttpRequest request;
    request.SetUrl(server_.Url("/early"));
    request.SetMethod(http::kHttpGet);
    EXPECT_EQ(client_->AddRequest(&request), 1);
    EXPECT_EQ(client_->AddRequest(nullptr), -1);
    EXPECT_TRUE(client_->Start());
    EXPECT_FALSE(client_->Start());
}

TEST_F(ClientTest, ShutdownEndsHangingTransfersAndFreesEverything) {
    server_.SetAnswer("/quick", {200, "fast", {}});
    Add(NewRequest("/quick", dir_ / "quick.bin"));
    for (int i = 0; i < 12; ++i) {
        const std::string path = "/hang" + std::to_string(i);
        server_.SetStall(path);
        Add(NewRequest(path, dir_ / (path + ".bin")));
    }
    ASSERT_TRUE(server_.WaitForHeld(10));

    http::CCurlHttpClient::Shutdown();  // returns although ten transfers hang
    client_ = nullptr;
    EXPECT_EQ(receiver_.Count(), 0u);
    EXPECT_EQ(http::CCurlHttpClient::Instance() != nullptr, true);  // a new client can follow
}

}  // namespace
}  // namespace httptest
