// The records of one HTTP download: the request a caller fills in, the response the
// client fills in, and CCObject, the base of every object that receives HTTP callbacks.
//
// Ownership: a request belongs to its caller until CCurlHttpClient::AddRequest accepts
// it. From then on the client owns the request and its response and deletes both right
// after delivery, or after the body has been written to disk; a callback therefore copies
// what it keeps. The caller fills a request on one thread and does not touch it after
// AddRequest. A response is read by its callback only, on the thread that delivers it.
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace http {

class CCurlHttpResponse;

// Empty common base that makes a class usable as a callback receiver. List it as the
// receiver's first base: the callback is a member function called through a CCObject
// pointer, and a base at an offset makes that call adjust the object pointer.
class CCObject {
public:
    virtual ~CCObject() = default;
};

// A callback: a member function of a CCObject that takes the response.
using HttpCallback = void (CCObject::*)(CCurlHttpResponse* response);

enum : int {
    kHttpGet = 0,
    kHttpPost = 1,
};

class CCurlHttpRequest {
public:
    // Run the callback on the transfer thread as soon as the transfer ends, instead of in
    // DispatchResponses. Such a response is deleted right after its callback and never
    // written to disk.
    bool deliverOnTransferThread = false;
    // After a successful transfer, store the body at localPath in the cache's form.
    bool saveToFile = true;
    // kHttpGet or kHttpPost; any other value fails when the transfer would start.
    int method = 2;
    std::string url;  // absolute URL
    std::vector<uint8_t> postData;
    CCObject* callbackTarget = nullptr;  // not owned; null for no callback
    HttpCallback callback = nullptr;     // null for no callback
    // libcurl's transfer progress function, used by POST only (its clientp is null).
    curl_xferinfo_callback progressCallback = nullptr;
    std::vector<std::string> headers;  // extra request header lines, "Name: value"
    std::string localPath;             // file written for saveToFile (UTF-8)
    int userValue = 0;                 // the caller's number (a request kind, a connection id)
    std::string userTag;               // the caller's text
    int userParam1 = 0;
    int userParam2 = 0;
    int userParam3 = 0;

    CCurlHttpRequest() = default;
    CCurlHttpRequest(const CCurlHttpRequest&) = delete;
    CCurlHttpRequest& operator=(const CCurlHttpRequest&) = delete;
    virtual ~CCurlHttpRequest();

    void SetUrl(const std::string& address);
    void SetMethod(int value);
    void SetDeliverOnTransferThread(bool value);
    void SetSaveToFile(bool value);
    void SetCallback(CCObject* target, HttpCallback function);
    // For a member function of a class derived from CCObject.
    template <typename T>
    void SetCallback(T* target, void (T::*function)(CCurlHttpResponse*)) {
        SetCallback(static_cast<CCObject*>(target), static_cast<HttpCallback>(function));
    }
    void SetUserData(const std::string& tag, int value, int param1, int param2, int param3);
    void GetUserData(int& value, int& param1, int& param2, int& param3) const;
    const std::string& GetUrl() const;
};

class CCurlHttpResponse : public CCObject {
public:
    CCurlHttpRequest* request = nullptr;  // the request answered; owned by the client
    bool success = false;                 // the transfer completed and the status is 200
    std::vector<uint8_t> body;            // every byte received
    int statusCode = 0;                   // the HTTP status, 0 if none
    std::string errorText;                // why it failed (empty when the status says it)

    explicit CCurlHttpResponse(CCurlHttpRequest* answered) : request(answered) {}
    CCurlHttpResponse(const CCurlHttpResponse&) = delete;
    CCurlHttpResponse& operator=(const CCurlHttpResponse&) = delete;
    ~CCurlHttpResponse() override;

    CCurlHttpRequest* GetRequest() const { return request; }
    bool IsSuccess() const { return success; }
    // The body's first byte (null when empty); its size goes to `size`.
    const uint8_t* GetBody(size_t& size) const;
    int GetStatusCode() const { return statusCode; }
    const std::string& GetErrorText() const { return errorText; }
};

}  // namespace http
