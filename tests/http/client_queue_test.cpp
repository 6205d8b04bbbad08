// The order in which the client starts and delivers requests, and where it delivers them.
#include <algorithm>
#include <set>

#include "config/files.h"
#include "tests/http/client_fixture.h"

namespace httptest {
namespace {

// Paths "/q1" to "/q12".
std::string QueuePath(int i) { return "/q" + std::to_string(i); }

// All twelve paths stall, so the only requests the server sees are those the client has started at
// the same time.
TEST_F(ClientTest, TwelveRequestsStartTenAtOnceAndTheRestInQueueOrder) {
    for (int i = 1; i <= 12; ++i) server_.SetStall(QueuePath(i));
    for (int i = 1; i <= 12; ++i) Add(NewRequest(QueuePath(i)));

    // Ten held requests means ten were started together; `/q11` and `/q12` have to wait.
    ASSERT_TRUE(server_.WaitForHeld(10));
    std::set<std::string> started;
    for (const auto& request : server_.Requests()) started.insert(request.path);
    std::set<std::string> firstTen;
    for (int i = 1; i <= 10; ++i) firstTen.insert(QueuePath(i));
    EXPECT_EQ(started, firstTen);

    // Each finished transfer frees one handle, which takes the oldest waiting request.
    server_.Release(QueuePath(3));
    ASSERT_TRUE(server_.WaitForRequests(11));
    // Index 10 is the eleventh request to arrive, which is the oldest one waiting.
    EXPECT_EQ(server_.Requests()[10].path, QueuePath(11));
    server_.Release(QueuePath(5));
    ASSERT_TRUE(server_.WaitForRequests(12));
    EXPECT_EQ(server_.Requests()[11].path, QueuePath(12));

    server_.ReleaseAll();
    ASSERT_TRUE(DispatchUntil(12));
    const auto delivered = receiver_.All();
    // Delivery follows finishing order, so `/q3` and `/q5` come first although they were added
    // third and fifth.
    EXPECT_EQ(delivered[0].url, server_.Url(QueuePath(3)));  // in the order they finished
    EXPECT_EQ(delivered[1].url, server_.Url(QueuePath(5)));
    // Stalled paths that have no answer set end with status 404 once released, including the two
    // late starters.
    for (const auto& d : delivered) EXPECT_EQ(d.status, 404) << d.url;
}

// A request flagged for the transfer thread reaches the receiver on that thread, and its body is
// not saved even though a local path is given.
TEST_F(ClientTest, TransferThreadDeliveryIsNeitherDispatchedNorWritten) {
    server_.SetAnswer("/now", {200, "at once", {}});
    auto* direct = NewRequest("/now", dir_ / "now.bin");
    direct->SetDeliverOnTransferThread(true);
    Add(direct);
    Add(NewRequest("/later"));

    // The count includes the direct delivery, because the receiver records calls from any thread.
    ASSERT_TRUE(DispatchUntil(2));
    // Writing happens after delivery, so the test waits for writes before checking the disk.
    ASSERT_TRUE(client_->WaitForWrites(10000));
    int directCount = 0;
    for (const auto& d : receiver_.All()) {
        if (d.url == server_.Url("/now")) {
            ++directCount;
            EXPECT_NE(d.thread, std::this_thread::get_id());
            EXPECT_EQ(d.body, "at once");
        } else {
            EXPECT_EQ(d.thread, std::this_thread::get_id());
        }
    }
    EXPECT_EQ(directCount, 1);
    EXPECT_FALSE(config::FileExists(dir_ / "now.bin"));
}

// With nothing added, a dispatch must neither call back nor log.
TEST_F(ClientTest, DispatchWithNothingFinishedDeliversAndLogsNothing) {
    LogCapture log;
    client_->DispatchResponses();
    EXPECT_EQ(receiver_.Count(), 0u);
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(ClientTest, UnsupportedMethodIsDeliveredAsFailureAndLogged) {
    LogCapture log;
    auto* request = NewRequest("/method");
    // A method value the client does not handle.
    request->SetMethod(2);
    Add(request);

    ASSERT_TRUE(DispatchUntil(1));
    const Delivered d = receiver_.All()[0];
    EXPECT_FALSE(d.success);
    EXPECT_EQ(d.status, 0);
    EXPECT_FALSE(d.errorText.empty());
    // The request fails before any connection, so the server never sees it.
    EXPECT_EQ(server_.RequestCount("/method"), 0);
    const auto lines = log.Lines();
    // The log must hold a level-3 line reading "fail " followed by the URL.
    const std::pair<int, std::string> expected{3, "fail " + server_.Url("/method")};
    EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end());
}

}  // namespace
}  // namespace httptest
