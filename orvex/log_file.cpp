/*
 * Writes log lines to a file. InstallFileLogHook opens the file for appending and installs
 * FileHook as the process hook. FileHook prefixes each text with the local date, time with
 * milliseconds and the level name, and flushes after every line. The FILE pointer is swapped under
 * gFileMutex, so a hook call racing with removal writes nothing and returns 0.
 */
#include "orvex/log_file.h"

#include <stdio.h>
#include <time.h>

#include <mutex>

#include "orvex/log.h"

namespace orvex {
namespace {

// Lock order: the log lock (held while the hook runs) before gFileMutex. Install and
// Remove never hold gFileMutex while calling SetLogHook.
std::mutex gFileMutex;
FILE* gFile = nullptr;

// Unknown levels are formatted into the caller's scratch, e.g. level 5 becomes "level 5".
const char* LevelName(int level, char* scratch, size_t size) {
    if (level == kLogInfo) return "info";
    if (level == kLogError) return "error";
    snprintf(scratch, size, "level %d", level);
    return scratch;
}

int FileHook(int level, const char* text, int length) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    char stamp[32];
    strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    char levelScratch[24];
    const char* levelName = LevelName(level, levelScratch, sizeof levelScratch);

    std::lock_guard<std::mutex> guard(gFileMutex);
    // Returns 0 when no file is open, otherwise the text length.
    if (gFile == nullptr) return 0;
    fprintf(gFile, "%s.%03ld [%s] %.*s\n", stamp, static_cast<long>(now.tv_nsec / 1000000),
            levelName, length, text);
    fflush(gFile);
    return length;
}

}  // namespace

bool InstallFileLogHook(const std::string& path) {
    FILE* file = fopen(path.c_str(), "ae");  // append, close-on-exec
    if (file == nullptr) return false;
    FILE* old = nullptr;
    {
        std::lock_guard<std::mutex> guard(gFileMutex);
        old = gFile;
        gFile = file;
    }
    // The old file is closed outside the mutex; a hook already installed writes to the new file
    // from here on.
    if (old != nullptr) fclose(old);
    SetLogHook(&FileHook);
    return true;
}

void RemoveFileLogHook() {
    const LogHook previous = SetLogHook(nullptr);
    if (previous != &FileHook) SetLogHook(previous);  // someone else's hook: leave it
    FILE* old = nullptr;
    {
        std::lock_guard<std::mutex> guard(gFileMutex);
        old = gFile;
        gFile = nullptr;
    }
    // Closing after the pointer is cleared means a racing FileHook call finds no file and returns
    // 0.
    if (old != nullptr) fclose(old);
}

}  // namespace orvex
