// CCurlHttpClient: every HTTP transfer of the program, over libcurl.
//
// One process-wide instance, made by Instance() and destroyed by Shutdown(). Requests are
// queued from any thread with AddRequest. One transfer thread runs up to ten transfers at
// once, started in the order the requests were added; a writer thread stores the bodies
// of successful downloads that ask for it (saveToFile) in the cache's form. Answers are
// handed back on the thread that calls DispatchResponses, one thread at a time, or, for a
// request that asks for it, on the transfer thread as soon as its transfer ends.
//
// Ownership: the client owns each request and its response from AddRequest until they
// are deleted after delivery (or after the body has been written). Threads: Instance,
// Start and Shutdown on the owner's thread (start-up and exit); AddRequest from any
// thread; DispatchResponses from the thread that owns the results; WaitForWrites from any
// thread. Shutdown must not run while another thread is inside DispatchResponses or from
// a callback.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "http/curl_http_request.h"
#include "http/easy_handle.h"
#include "orvex/container/lists.h"
#include "orvex/sync/lock.h"

namespace http {

class CCurlHttpClient {
public:
    static constexpr int kTransferSlots = 10;

    // Settings. Change them only before Start; the transfer thread reads them afterwards.
    int connectTimeout = 20;        // seconds allowed to connect
    int totalTimeout = 30;          // seconds, given to every handle when it is prepared
    int transferTimeoutMs = 40000;  // the limit of a whole GET, set after totalTimeout
    bool verboseTransfers = false;  // send libcurl's trace of each GET to the log hook

    // Makes the client on the first call: initialises libcurl, the DNS share handle, ten
    // prepared easy handles and the multi handle. Null when any of that failed (nothing is
    // kept; a later call tries again). Later calls return the same client.
    static CCurlHttpClient* Instance();

    // Ends both threads (transfers still running are abandoned, their requests deleted
    // without a callback), deletes every request and response still held, frees libcurl's
    // handles and deletes the client. Nothing happens when no client exists.
    static void Shutdown();

    // Starts the transfer and writer threads. False when already started (also after
    // Shutdown began) or when the threads cannot be made.
    bool Start();

    // Takes `request` and queues it. Returns 0 when taken; otherwise the request stays
    // with the caller: 1 when the client is not running (before Start, during Shutdown),
    // -1 for a null request.
    int AddRequest(CCurlHttpRequest* request);

    // Delivers every finished response, oldest first: runs its callback, then hands the
    // response to the writer (saveToFile and success) or deletes it with its request.
    // Returns at once when the client is not running.
    void DispatchResponses();

    // The thread that dispatches the answers may ask to be told when one is ready, instead
    // of polling: `hook(context)` then runs on the transfer thread each time a response
    // joins the finished list (it must only signal, never dispatch). One hook at a time;
    // null removes it. Once this returns, the previous hook is no longer running.
    using ReadyHook = void (*)(void* context);
    void SetResponseReadyHook(ReadyHook hook, void* context);
    // The client if it exists, without making it (any thread).
    static CCurlHttpClient* Existing();
    // Waits until the writer has stored (or given up on) every body handed to it so far.
    // False when that did not happen within `timeoutMs`.
    bool WaitForWrites(int timeoutMs);

    virtual ~CCurlHttpClient();

private:
    struct ActiveTransfer {
        detail::CEasySlot* slot;
        curl_slist* headerList;
        CCurlHttpResponse* response;
    };

    CCurlHttpClient() = default;
    CCurlHttpClient(const CCurlHttpClient&) = delete;
    CCurlHttpClient& operator=(const CCurlHttpClient&) = delete;

    bool Initialise();
    void StopThreads();
    static void DeleteWithRequest(CCurlHttpResponse* response);
    void FreeEverything();

    // Transfer thread.
    void TransferThread();
    void StartPendingRequests();
    void StartOne(CCurlHttpRequest* request);
    void FinishWithoutStart(detail::CEasySlot* slot, CCurlHttpResponse* response,
                            const char* reason);
    void CollectCompletions();
    void CompleteTransfer(CURL* handle, CURLcode result);
    void AbandonActiveTransfers();
    void Deliver(CCurlHttpResponse* response);
    void PostFinished(CCurlHttpResponse* response);

    // Writer thread.
    void WriterThread();

    bool curlInitialised_ = false;
    CURLM* multiHandle = nullptr;
    CURLSH* shareHandle = nullptr;
    detail::CEasySlot slots_[kTransferSlots];
    detail::TransferSettings settings_;

    // Transfer thread only while it runs.
    orvex::container::CBaseList<detail::CEasySlot*> idleHandles;
    orvex::container::CBaseList<ActiveTransfer*> activeTransfers;

    orvex::sync::lock::CCSLock pendingLock;
    orvex::container::CLockList<CCurlHttpRequest*> pendingRequests{&pendingLock};

    orvex::sync::lock::CCSLock finishedLock;
    orvex::container::CLockList<CCurlHttpResponse*> finishedResponses{&finishedLock};
    ReadyHook readyHook_ = nullptr;  // under finishedLock
    void* readyContext_ = nullptr;

    // The writer sleeps on writerWake until bodies are queued or the client stops.
    std::mutex writeLock;
    std::condition_variable writerWake;
    std::condition_variable writesDone;
    orvex::container::CBaseList<CCurlHttpResponse*> writeQueue;
    size_t unwritten_ = 0;  // queued and not yet stored or dropped; under writeLock

    // 1 until Start, 1 again once Shutdown begins; changed under pendingLock so that no
    // request is queued (or the multi handle woken) after the transfer thread ended.
    std::atomic<int> stopFlag{1};
    std::atomic<bool> started_{false};
    std::thread transferThread_;
    std::thread writerThread_;
};

}  // namespace http
