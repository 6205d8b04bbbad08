#include "orvex/log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "orvex/log_internal.h"
#include "orvex/string/utf8.h"

namespace orvex {
namespace {

constexpr int kBufferSize = 1024;
constexpr int kMaxText = kBufferSize - 1;
constexpr int kScratchSize = 4096;

// Read without the lock for the cheap "nobody listens" exit; changed only under it.
std::atomic<LogHook> gLogHook{nullptr};
char gLogBuffer[kBufferSize];

std::recursive_mutex& LogLock() {
    static std::recursive_mutex lock;  // lives until exit; logging may happen at exit
    return lock;
}

// Formats at offset `used` of the shared buffer and returns the new used length. Output
// that does not fit is cut to the buffer, then back to the last whole character.
int AppendFormatted(int used, const char* format, va_list args) {
    const int room = kBufferSize - used;
    if (room <= 1) return used;
    const int wanted = std::vsnprintf(gLogBuffer + used, static_cast<size_t>(room), format, args);
    if (wanted < 0) {
        gLogBuffer[used] = '\0';
        return used;
    }
    if (wanted < room) return used + wanted;
    const int cut = string::Utf8BoundaryLength(gLogBuffer, kMaxText);
    gLogBuffer[cut] = '\0';
    return cut;
}

int AppendPrintf(int used, const char* format, ...) __attribute__((format(printf, 2, 3)));
int AppendPrintf(int used, const char* format, ...) {
    va_list args;
    va_start(args, format);
    used = AppendFormatted(used, format, args);
    va_end(args);
    return used;
}

}  // namespace

LogHook SetLogHook(LogHook hook) {
    std::lock_guard<std::recursive_mutex> guard(LogLock());
    return gLogHook.exchange(hook);
}

int LogMessage(int level, const char* format, ...) {
    if (gLogHook.load(std::memory_order_acquire) == nullptr) return 0;
    std::lock_guard<std::recursive_mutex> guard(LogLock());
    const LogHook hook = gLogHook.load();
    if (hook == nullptr) return 0;  // removed while we waited for the lock
    va_list args;
    va_start(args, format);
    const int length = AppendFormatted(0, format, args);
    va_end(args);
    return hook(level, gLogBuffer, length);
}

int LogError(int code, const char* format, ...) {
    if (gLogHook.load(std::memory_order_acquire) == nullptr) return 0;
    std::lock_guard<std::recursive_mutex> guard(LogLock());
    const LogHook hook = gLogHook.load();
    if (hook == nullptr) return 0;
    va_list args;
    va_start(args, format);
    int length = AppendFormatted(0, format, args);
    va_end(args);
    length = AppendPrintf(length, " %d ", code);

    static char scratch[kScratchSize];  // guarded by the log lock like the buffer
    int textLength = detail::SystemErrorText(code, scratch, kScratchSize);
    // Drop line breaks, blanks and the final full stop, and with them every other byte
    // up to 0x32 at the end ('0'..'2' and most punctuation included).
    while (textLength > 0 && static_cast<unsigned char>(scratch[textLength - 1]) <= 0x32) {
        --textLength;
    }
    const int room = kMaxText - length;
    if (textLength > room) textLength = string::Utf8BoundaryLength(scratch, room);
    if (textLength > 0) {
        std::memcpy(gLogBuffer + length, scratch, static_cast<size_t>(textLength));
        length += textLength;
    }
    gLogBuffer[length] = '\0';
    return hook(kLogError, gLogBuffer, length);
}

}  // namespace orvex
