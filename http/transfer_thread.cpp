// The transfer thread of CCurlHttpClient: starts pending requests on idle handles in the
// order they were added, drives the multi handle and completes finished transfers. It is
// the only user of the easy handles, the multi handle, idleHandles and activeTransfers
// while it runs.
#include <chrono>
#include <string>
#include <thread>

#include "http/curl_http_client.h"
#include "orvex/log.h"

namespace http {
namespace {

// Longest wait for socket activity. AddRequest and Shutdown wake the wait at once and
// libcurl shortens it to its own next time-out, so this only bounds a quiet wait.
constexpr int kWaitMs = 1000;
constexpr auto kPollFailurePause = std::chrono::milliseconds(10);

}  // namespace

void CCurlHttpClient::TransferThread() {
    while (stopFlag.load() == 0) {
        StartPendingRequests();
        int running = 0;
        curl_multi_perform(multiHandle, &running);
        const int idleBefore = idleHandles.count;
        CollectCompletions();
        // A finished transfer freed a handle: start the next request without waiting.
        if (idleHandles.count > idleBefore) continue;
        if (curl_multi_poll(multiHandle, nullptr, 0, kWaitMs, nullptr) != CURLM_OK) {
            std::this_thread::sleep_for(kPollFailurePause);  // do not spin on a broken wait
        }
    }
    AbandonActiveTransfers();
}

void CCurlHttpClient::StartPendingRequests() {
    // Requests that cannot start hand their handle back at once, so go on until no handle
    // is idle or nothing is pending.
    orvex::container::CBaseList<CCurlHttpRequest*> starting;
    for (;;) {
        {
            orvex::sync::lock::CLockGuard guard(pendingLock);
            const int n = idleHandles.count < pendingRequests.count ? idleHandles.count
                                                                    : pendingRequests.count;
            if (n == 0) return;
            // The oldest n, in order; the rest moves to the front.
            starting.AddArray(pendingRequests.items, n);
            for (int i = n; i < pendingRequests.count; ++i) {
                pendingRequests.items[i - n] = pendingRequests.items[i];
            }
            pendingRequests.count -= n;
        }
        for (int i = 0; i < starting.count; ++i) StartOne(starting.items[i]);
        starting.count = 0;
    }
}

void CCurlHttpClient::StartOne(CCurlHttpRequest* request) {
    auto* response = new CCurlHttpResponse(request);
    detail::CEasySlot* slot = idleHandles.items[--idleHandles.count];
    slot->errorBuffer[0] = '\0';

    curl_slist* headerList = nullptr;
    CURLcode setup = CURLE_OK;
    if (request->method == kHttpGet) {
        setup = detail::StartGet(*slot, *request, response, settings_, headerList);
    } else if (request->method == kHttpPost) {
        setup = detail::StartPost(*slot, *request, response, headerList);
    } else {
        curl_slist_free_all(headerList);
        const std::string reason = "unsupported method " + std::to_string(request->method);
        FinishWithoutStart(slot, response, reason.c_str());
        return;
    }
    if (setup == CURLE_OK && curl_multi_add_handle(multiHandle, slot->handle) == CURLM_OK) {
        activeTransfers.Add(new ActiveTransfer{slot, headerList, response});
        return;
    }
    curl_slist_free_all(headerList);
    FinishWithoutStart(slot, response,
                       setup != CURLE_OK ? curl_easy_strerror(setup) : "cannot add the transfer");
}

void CCurlHttpClient::FinishWithoutStart(detail::CEasySlot* slot, CCurlHttpResponse* response,
                                         const char* reason) {
    orvex::LogMessage(orvex::kLogError, "fail %s", response->request->url.c_str());
    response->errorText = slot->errorBuffer[0] != '\0' ? slot->errorBuffer : reason;
    detail::ResetEasyHandle(*slot);
    idleHandles.Add(slot);
    PostFinished(response);
}

void CCurlHttpClient::CollectCompletions() {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multiHandle, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        // Copied first: the message is gone once the handle leaves the multi handle.
        CURL* handle = message->easy_handle;
        const CURLcode result = message->data.result;
        CompleteTransfer(handle, result);
    }
}

void CCurlHttpClient::CompleteTransfer(CURL* handle, CURLcode result) {
    int index = 0;
    while (index < activeTransfers.count && activeTransfers.items[index]->slot->handle != handle) {
        ++index;
    }
    if (index == activeTransfers.count) return;
    ActiveTransfer* transfer = activeTransfers.items[index];
    activeTransfers.Delete(index);
    curl_slist_free_all(transfer->headerList);
    detail::CEasySlot* slot = transfer->slot;
    CCurlHttpResponse* response = transfer->response;
    delete transfer;

    long status = 0;
    const CURLcode statusRead = curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    response->statusCode = static_cast<int>(status);
    response->success = result == CURLE_OK && statusRead == CURLE_OK && status == 200;
    if (!response->success) {
        if (slot->errorBuffer[0] != '\0') {
            response->errorText = slot->errorBuffer;
        } else if (result != CURLE_OK) {
            response->errorText = curl_easy_strerror(result);
        }
    }

    curl_multi_remove_handle(multiHandle, handle);
    detail::ResetEasyHandle(*slot);
    idleHandles.Add(slot);

    if (response->request->deliverOnTransferThread) {
        Deliver(response);
        DeleteWithRequest(response);
    } else {
        PostFinished(response);
    }
}

void CCurlHttpClient::AbandonActiveTransfers() {
    for (int i = 0; i < activeTransfers.count; ++i) {
        ActiveTransfer* transfer = activeTransfers.items[i];
        curl_multi_remove_handle(multiHandle, transfer->slot->handle);
        curl_slist_free_all(transfer->headerList);
        detail::ResetEasyHandle(*transfer->slot);
        idleHandles.Add(transfer->slot);
        DeleteWithRequest(transfer->response);
        delete transfer;
    }
    activeTransfers.count = 0;
}

void CCurlHttpClient::Deliver(CCurlHttpResponse* response) {
    CCObject* target = response->request->callbackTarget;
    const HttpCallback function = response->request->callback;
    if (target != nullptr && function != nullptr) (target->*function)(response);
}

void CCurlHttpClient::PostFinished(CCurlHttpResponse* response) {
    orvex::sync::lock::CLockGuard guard(finishedLock);
    finishedResponses.Add(response);
    if (readyHook_ != nullptr) readyHook_(readyContext_);
}

void CCurlHttpClient::SetResponseReadyHook(ReadyHook hook, void* context) {
    orvex::sync::lock::CLockGuard guard(finishedLock);
    readyHook_ = hook;
    readyContext_ = context;
}

}  // namespace http
