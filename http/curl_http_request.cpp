/*
 * Accessors of the request and response records. Each setter stores its argument directly in the
 * public field of the same meaning, with no checks; for example, SetMethod accepts any int.
 */
#include "http/curl_http_request.h"

namespace http {

CCurlHttpRequest::~CCurlHttpRequest() = default;

void CCurlHttpRequest::SetUrl(const std::string& address) { url = address; }

void CCurlHttpRequest::SetMethod(int value) { method = value; }

void CCurlHttpRequest::SetDeliverOnTransferThread(bool value) { deliverOnTransferThread = value; }

void CCurlHttpRequest::SetSaveToFile(bool value) { saveToFile = value; }

void CCurlHttpRequest::SetCallback(CCObject* target, HttpCallback function) {
    callbackTarget = target;
    callback = function;
}

// Replaces all five user values at once.
void CCurlHttpRequest::SetUserData(const std::string& tag, int value, int param1, int param2,
                                   int param3) {
    userTag = tag;
    userValue = value;
    userParam1 = param1;
    userParam2 = param2;
    userParam3 = param3;
}

void CCurlHttpRequest::GetUserData(int& value, int& param1, int& param2, int& param3) const {
    value = userValue;
    param1 = userParam1;
    param2 = userParam2;
    param3 = userParam3;
}

const std::string& CCurlHttpRequest::GetUrl() const { return url; }

CCurlHttpResponse::~CCurlHttpResponse() = default;

const uint8_t* CCurlHttpResponse::GetBody(size_t& size) const {
    size = body.size();
    // An empty body gives null with size 0, not the data pointer of an empty vector.
    return body.empty() ? nullptr : body.data();
}

}  // namespace http
