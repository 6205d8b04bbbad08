#include "http/easy_handle.h"

#include <strings.h>

#include <new>

#include "http/body_pool.h"
#include "orvex/log.h"

namespace http::detail {
namespace {

constexpr long kDnsCacheSeconds = 259200;         // three days
constexpr uint64_t kMaxReservation = 256u << 20;  // larger bodies grow as they arrive

// libcurl's write function: every delivered byte goes to the response's body.
size_t AppendToBody(char* data, size_t size, size_t count, void* target) {
    auto* response = static_cast<CCurlHttpResponse*>(target);
    const size_t bytes = size * count;
    // Same element type on both sides, so the copy is one memmove.
    const auto* first = reinterpret_cast<const uint8_t*>(data);
    try {
        response->body.insert(response->body.end(), first, first + bytes);
    } catch (const std::bad_alloc&) {
        return 0;  // libcurl ends the transfer with a write error
    }
    return bytes;
}

// libcurl's header function. Headers arrive before the body, so a Content-Length lets
// the body take its room at once instead of growing (and being copied) as bytes arrive.
// Only a hint: a wrong or missing length changes nothing but speed.
size_t ReserveBody(char* data, size_t size, size_t count, void* target) {
    const size_t bytes = size * count;
    constexpr char kName[] = "content-length:";
    constexpr size_t kNameLength = sizeof(kName) - 1;
    if (bytes <= kNameLength || strncasecmp(data, kName, kNameLength) != 0) return bytes;
    uint64_t length = 0;
    size_t i = kNameLength;
    while (i < bytes && data[i] == ' ') ++i;
    for (; i < bytes && data[i] >= '0' && data[i] <= '9' && length <= kMaxReservation; ++i) {
        length = length * 10 + static_cast<uint64_t>(data[i] - '0');
    }
    auto* response = static_cast<CCurlHttpResponse*>(target);
    if (length <= kMaxReservation && response->body.empty()) {
        try {
            TakeBodyStorage(response->body, static_cast<size_t>(length));
        } catch (const std::bad_alloc&) {
            // the body grows as it arrives instead
        }
    }
    return bytes;
}

// libcurl's trace, when asked for: texts and headers go to the log hook, data does not.
int LogTrace(CURL*, curl_infotype type, char* data, size_t size, void*) {
    if (type != CURLINFO_TEXT && type != CURLINFO_HEADER_IN && type != CURLINFO_HEADER_OUT) {
        return 0;
    }
    while (size > 0 && (data[size - 1] == '\n' || data[size - 1] == '\r')) --size;
    const char* direction = type == CURLINFO_HEADER_IN    ? "< "
                            : type == CURLINFO_HEADER_OUT ? "> "
                                                          : "* ";
    orvex::LogMessage(orvex::kLogInfo, "%s%.*s", direction, static_cast<int>(size), data);
    return 0;
}

// Sets options in order until the first one fails; later calls do nothing then.
class OptionSetter {
public:
    explicit OptionSetter(CURL* handle) : handle_(handle) {}
    template <typename Value>
    OptionSetter& Set(CURLoption option, Value value) {
        if (result_ == CURLE_OK) result_ = curl_easy_setopt(handle_, option, value);
        return *this;
    }
    CURLcode result() const { return result_; }

private:
    CURL* handle_;
    CURLcode result_ = CURLE_OK;
};

// Builds the list from `lines`; false when libcurl could not copy a line (the part built
// so far is still in `list` for the caller to free).
bool AppendHeaders(curl_slist*& list, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        curl_slist* grown = curl_slist_append(list, line.c_str());
        if (grown == nullptr) return false;
        list = grown;
    }
    return true;
}

}  // namespace

bool PrepareEasyHandle(CEasySlot& slot, CURLSH* share, long totalTimeout) {
    slot.handle = curl_easy_init();
    if (slot.handle == nullptr) return false;
    slot.errorBuffer[0] = '\0';
    OptionSetter required(slot.handle);
    required.Set(CURLOPT_ERRORBUFFER, slot.errorBuffer).Set(CURLOPT_TIMEOUT, totalTimeout);
    if (required.result() != CURLE_OK) {
        curl_easy_cleanup(slot.handle);
        slot.handle = nullptr;
        return false;
    }
    // The rest only tunes the handle; a failure leaves it usable.
    curl_easy_setopt(slot.handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(slot.handle, CURLOPT_AUTOREFERER, 1L);
    curl_easy_setopt(slot.handle, CURLOPT_SHARE, share);
    curl_easy_setopt(slot.handle, CURLOPT_DNS_CACHE_TIMEOUT, kDnsCacheSeconds);
    return true;
}

CURLcode StartGet(CEasySlot& slot, const CCurlHttpRequest& request, CCurlHttpResponse* response,
                  const TransferSettings& settings, curl_slist*& headerList) {
    headerList = nullptr;
    if (!AppendHeaders(headerList, request.headers) ||
        !AppendHeaders(headerList, {"Connection: keep-alive", "Keep-alive: 300"})) {
        return CURLE_OUT_OF_MEMORY;
    }
    CURL* handle = slot.handle;
    OptionSetter options(handle);
    options.Set(CURLOPT_HTTPHEADER, headerList)
        .Set(CURLOPT_URL, request.url.c_str())
        .Set(CURLOPT_FOLLOWLOCATION, 1L)
        .Set(CURLOPT_WRITEFUNCTION, AppendToBody)
        .Set(CURLOPT_VERBOSE, settings.verbose ? 1L : 0L);
    if (settings.verbose) options.Set(CURLOPT_DEBUGFUNCTION, LogTrace);
    options.Set(CURLOPT_POST, 0L);
    if (options.result() != CURLE_OK) return options.result();
    curl_easy_setopt(handle, CURLOPT_AUTOREFERER, 1L);  // a failure here changes nothing
    options.Set(CURLOPT_WRITEDATA, response)
        .Set(CURLOPT_HEADERFUNCTION, ReserveBody)
        .Set(CURLOPT_HEADERDATA, response)
        .Set(CURLOPT_TIMEOUT, settings.totalTimeout)
        .Set(CURLOPT_CONNECTTIMEOUT, settings.connectTimeout)
        .Set(CURLOPT_TIMEOUT_MS, settings.transferTimeoutMs);
    return options.result();
}

CURLcode StartPost(CEasySlot& slot, const CCurlHttpRequest& request, CCurlHttpResponse* response,
                   curl_slist*& headerList) {
    headerList = nullptr;
    if (!AppendHeaders(headerList, request.headers)) return CURLE_OUT_OF_MEMORY;
    OptionSetter options(slot.handle);
    if (headerList != nullptr) options.Set(CURLOPT_HTTPHEADER, headerList);
    // An empty body still needs a buffer: without one libcurl would read the body from
    // standard input.
    static const char kEmpty[] = "";
    const void* body = request.postData.empty() ? static_cast<const void*>(kEmpty)
                                                : static_cast<const void*>(request.postData.data());
    options.Set(CURLOPT_URL, request.url.c_str())
        .Set(CURLOPT_WRITEFUNCTION, AppendToBody)
        .Set(CURLOPT_WRITEDATA, response)
        .Set(CURLOPT_HEADERFUNCTION, ReserveBody)
        .Set(CURLOPT_HEADERDATA, response)
        .Set(CURLOPT_POST, 1L)
        .Set(CURLOPT_POSTFIELDS, body)
        .Set(CURLOPT_POSTFIELDSIZE, static_cast<long>(request.postData.size()));
    if (request.progressCallback != nullptr) {
        options.Set(CURLOPT_XFERINFOFUNCTION, request.progressCallback).Set(CURLOPT_NOPROGRESS, 0L);
    } else {
        options.Set(CURLOPT_NOPROGRESS, 1L);
    }
    return options.result();
}

void ResetEasyHandle(CEasySlot& slot) {
    OptionSetter options(slot.handle);
    options.Set(CURLOPT_PROXY, static_cast<char*>(nullptr))
        .Set(CURLOPT_COOKIE, static_cast<char*>(nullptr))
        .Set(CURLOPT_RANGE, static_cast<char*>(nullptr))
        .Set(CURLOPT_NOBODY, 0L)
        .Set(CURLOPT_VERBOSE, 0L)
        // The header list belongs to the finished request and is freed with it; a POST
        // without headers does not set the option and would otherwise send it.
        .Set(CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr))
        // A POST's progress function must not run during later GETs.
        .Set(CURLOPT_NOPROGRESS, 1L);
    slot.errorBuffer[0] = '\0';
}

}  // namespace http::detail
