// Process-wide log hook through which the program reports what it does.
//
// Nothing is logged unless a host installs a hook (see log_file.h for the file hook);
// without one every call returns 0 at once and formats nothing. Texts are UTF-8.
// Formatting uses one shared 1024-byte buffer under one recursive lock, so the hook is
// never entered by two threads at once; it receives a zero-terminated text of at most
// 1023 bytes (cut at a character boundary) that stays valid only during the call and it
// must not log itself. All functions may be called from any thread.
#pragma once

namespace orvex {

enum : int {
    kLogInfo = 2,   // connections, bindings, file fetches, timings
    kLogError = 3,  // errors and protocol faults
};

// Returns what the caller of LogMessage/LogError gets back.
using LogHook = int (*)(int level, const char* text, int length);

// Installs hook (nullptr removes it) and returns the previous one. Once this returns no
// call of the previous hook is running on another thread.
LogHook SetLogHook(LogHook hook);

// printf-style message at the given level; returns the hook's result, 0 without a hook.
int LogMessage(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// printf-style message followed by " <code> " and the system's text for the error code
// (errno values here), always at level kLogError. Returns the hook's result, 0 without a
// hook.
int LogError(int code, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace orvex
