// Life cycle, queueing and delivery of CCurlHttpClient. The transfer thread is in
// transfer_thread.cpp, the writer thread in writer_thread.cpp.
#include "http/curl_http_client.h"

#include <chrono>
#include <system_error>
#include <vector>

#include "http/body_pool.h"
#include "orvex/clock.h"
#include "orvex/log.h"

namespace http {
namespace {

// Set by Instance and cleared by Shutdown or the destructor, always under gInstanceLock.
std::mutex gInstanceLock;
CCurlHttpClient* gInstance = nullptr;  // under gInstanceLock

// A dispatch that takes at least this many CurrentTick units is logged.
constexpr uint64_t kSlowDispatchMs = 2;

}  // namespace

CCurlHttpClient* CCurlHttpClient::Existing() {
    std::lock_guard<std::mutex> lock(gInstanceLock);
    return gInstance;
}

CCurlHttpClient* CCurlHttpClient::Instance() {
    std::unique_lock<std::mutex> lock(gInstanceLock);
    if (gInstance != nullptr) return gInstance;
    // The client is created and initialised while the lock is held, so concurrent first calls
    // create only one client.
    auto* client = new CCurlHttpClient();
    if (client->Initialise()) {
        gInstance = client;
        return client;
    }
    lock.unlock();  // the destructor takes the lock itself
    delete client;
    return nullptr;
}

bool CCurlHttpClient::Initialise() {
    // curlInitialised_ is set only after a successful global init, so FreeEverything calls
    // curl_global_cleanup only to match it.
    if (curl_global_init(CURL_GLOBAL_ALL) != CURLE_OK) return false;
    curlInitialised_ = true;
    shareHandle = curl_share_init();
    if (shareHandle == nullptr ||
        curl_share_setopt(shareHandle, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) != CURLSHE_OK) {
        return false;
    }
    // If a slot fails here, the handles prepared so far are freed by FreeEverything in the
    // destructor.
    for (detail::CEasySlot& slot : slots_) {
        if (!detail::PrepareEasyHandle(slot, shareHandle, totalTimeout)) return false;
        idleHandles.Add(&slot);
    }
    multiHandle = curl_multi_init();
    return multiHandle != nullptr;
}

void CCurlHttpClient::Shutdown() {
    CCurlHttpClient* client;
    {
        std::lock_guard<std::mutex> guard(gInstanceLock);
        client = gInstance;
        // gInstance is cleared before the delete, so Existing already returns null and the
        // destructor's own check finds nothing to clear.
        gInstance = nullptr;
    }
    delete client;
}

CCurlHttpClient::~CCurlHttpClient() {
    StopThreads();
    FreeEverything();
    std::lock_guard<std::mutex> guard(gInstanceLock);
    if (gInstance == this) gInstance = nullptr;
}

bool CCurlHttpClient::Start() {
    if (started_.exchange(true)) return false;
    // The public settings are copied before the threads start; changing them afterwards does not
    // reach the transfer thread.
    settings_.connectTimeout = connectTimeout;
    settings_.totalTimeout = totalTimeout;
    settings_.transferTimeoutMs = transferTimeoutMs;
    settings_.verbose = verboseTransfers;
    {
        orvex::sync::lock::CLockGuard guard(pendingLock);
        stopFlag.store(0);
    }
    try {
        transferThread_ = std::thread(&CCurlHttpClient::TransferThread, this);
        writerThread_ = std::thread(&CCurlHttpClient::WriterThread, this);
    } catch (const std::system_error&) {
        // When only the writer thread failed, this also stops and joins the transfer thread that
        // did start.
        StopThreads();  // the system has no thread to spare; the client stays stopped
        return false;
    }
    return true;
}

void CCurlHttpClient::StopThreads() {
    {
        orvex::sync::lock::CLockGuard guard(pendingLock);
        // Once this is set under pendingLock, AddRequest can neither queue a request nor wake the
        // multi handle, which FreeEverything later frees.
        stopFlag.store(1);
    }
    if (transferThread_.joinable()) {
        // Wakes the transfer thread from its wait so it sees stopFlag.
        curl_multi_wakeup(multiHandle);
        transferThread_.join();
    }
    {
        // Taken so that the writer is either before its check of stopFlag or waiting.
        std::lock_guard<std::mutex> guard(writeLock);
    }
    // The notify comes after the empty locked block, so a writer between its check and its wait
    // cannot miss it.
    writerWake.notify_all();
    if (writerThread_.joinable()) writerThread_.join();
}

void CCurlHttpClient::DeleteWithRequest(CCurlHttpResponse* response) {
    // The body's storage goes back to the pool before the response is freed.
    detail::RecycleBodyStorage(response->body);
    delete response->request;
    delete response;
}

void CCurlHttpClient::FreeEverything() {
    // The transfer thread has ended, so every handle is idle again.
    for (int i = 0; i < pendingRequests.count; ++i) delete pendingRequests.items[i];
    pendingRequests.count = 0;
    for (int i = 0; i < finishedResponses.count; ++i) DeleteWithRequest(finishedResponses.items[i]);
    finishedResponses.count = 0;
    for (int i = 0; i < writeQueue.count; ++i) DeleteWithRequest(writeQueue.items[i]);
    writeQueue.count = 0;
    for (detail::CEasySlot& slot : slots_) {
        if (slot.handle != nullptr) curl_easy_cleanup(slot.handle);
        slot.handle = nullptr;
    }
    idleHandles.count = 0;
    if (multiHandle != nullptr) curl_multi_cleanup(multiHandle);
    multiHandle = nullptr;
    if (shareHandle != nullptr) curl_share_cleanup(shareHandle);
    shareHandle = nullptr;
    if (curlInitialised_) curl_global_cleanup();
    curlInitialised_ = false;
    // The pool is freed last because the deletions above may have refilled it.
    detail::ReleaseBodyStorage();
}

int CCurlHttpClient::AddRequest(CCurlHttpRequest* request) {
    if (request == nullptr) return -1;
    orvex::sync::lock::CLockGuard guard(pendingLock);
    const int stopped = stopFlag.load();
    // Returns 1 before Start and after StopThreads began.
    if (stopped != 0) return stopped;
    pendingRequests.Add(request);
    // Wakes the transfer thread so it can start the new request.
    curl_multi_wakeup(multiHandle);
    return 0;
}

void CCurlHttpClient::DispatchResponses() {
    if (stopFlag.load() != 0) return;
    const uint64_t start = orvex::CurrentTick();

    orvex::container::CBaseList<CCurlHttpResponse*> batch;
    {
        orvex::sync::lock::CLockGuard guard(finishedLock);
        // The list is moved out under finishedLock, so callbacks run without that lock while the
        // transfer thread keeps adding.
        batch.AddArray(finishedResponses.items, finishedResponses.count);
        finishedResponses.count = 0;
    }
    if (batch.count == 0) return;

    // Every callback runs before any response is queued for writing or deleted.
    for (int i = 0; i < batch.count; ++i) Deliver(batch.items[i]);

    std::vector<CCurlHttpResponse*> done;
    bool queued = false;
    {
        std::lock_guard<std::mutex> guard(writeLock);
        for (int i = 0; i < batch.count; ++i) {
            CCurlHttpResponse* response = batch.items[i];
            if (response->request->saveToFile && response->success) {
                writeQueue.Add(response);
                // Counted under writeLock, so WaitForWrites also waits for this body.
                ++unwritten_;
                queued = true;
            } else {
                done.push_back(response);
            }
        }
    }
    if (queued) writerWake.notify_one();
    // Deleted outside writeLock.
    for (CCurlHttpResponse* response : done) DeleteWithRequest(response);

    const uint64_t elapsed = orvex::CurrentTick() - start;
    if (elapsed >= kSlowDispatchMs) {
        orvex::LogMessage(orvex::kLogInfo, "time response=%d", static_cast<int>(elapsed));
    }
}

bool CCurlHttpClient::WaitForWrites(int timeoutMs) {
    std::unique_lock<std::mutex> lock(writeLock);
    // The predicate makes the wait return at once when nothing is unwritten and ignores spurious
    // wakeups.
    return writesDone.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                               [this] { return unwritten_ == 0; });
}

}  // namespace http
