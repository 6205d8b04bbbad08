// The libcurl easy handles of the HTTP client: preparing one, starting a GET or a POST on
// it and resetting it for the next request.
//
// Internal to the client. Handles are made and freed by the client's owner thread while
// the transfer thread is not running, and used by the transfer thread only while it runs.
// Each handle carries its own error buffer, so a failed transfer reports its own error
// text and not the last one any handle wrote.
#pragma once

#include <curl/curl.h>

#include "http/curl_http_request.h"

namespace http::detail {

struct CEasySlot {
    CURL* handle = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
};

// Options every transfer takes from the client, fixed once the client has started.
struct TransferSettings {
    long connectTimeout = 20;        // seconds
    long totalTimeout = 30;          // seconds
    long transferTimeoutMs = 40000;  // the limit that finally applies to a GET
    bool verbose = false;            // libcurl's trace, sent to the log hook
};

// Creates the handle and sets its lasting options. False (nothing left allocated) when
// the handle cannot be made or one of the options that matter cannot be set.
bool PrepareEasyHandle(CEasySlot& slot, CURLSH* share, long totalTimeout);

// Sets up a GET or a POST of `request` whose bytes go to `response`. `headerList` gets
// the header list the handle points at; the caller frees it when the transfer is over,
// also when the start failed. Returns the first failing option's code, or CURLE_OK.
CURLcode StartGet(CEasySlot& slot, const CCurlHttpRequest& request, CCurlHttpResponse* response,
                  const TransferSettings& settings, curl_slist*& headerList);
CURLcode StartPost(CEasySlot& slot, const CCurlHttpRequest& request, CCurlHttpResponse* response,
                   curl_slist*& headerList);

// Clears what one request leaves behind that must not reach the next one.
void ResetEasyHandle(CEasySlot& slot);

}  // namespace http::detail
