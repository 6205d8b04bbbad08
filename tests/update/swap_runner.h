// Running the update's swap script for real in tests: a stand-in for the old
// launcher process that the script waits for, the script itself as a child,
// and a bounded wait for files the started program writes. Test thread only.
#pragma once

#include <sys/types.h>

#include <string>

namespace updatetest {

// A child process ("sleep") standing in for the launcher that is ending.
class OldProcess {
public:
    OldProcess();
    ~OldProcess();
    pid_t pid() const { return pid_; }
    // Ends and reaps it, so that it is gone rather than a zombie.
    void End();

private:
    pid_t pid_ = -1;
};

// Runs `sh script` as a child; returns its pid.
pid_t StartScript(const std::string& script);
// Waits for a child and returns its exit code (-1 when it did not exit normally).
int WaitExit(pid_t pid);
// True once `path` exists; false after a generous limit (a guard against a
// hung test, not a timing check).
bool WaitForFile(const std::string& path);

// The text of an executable (a sh script) that writes `word` to `marker`
// (complete, through a rename) when started.
std::string ProgramWritingMarker(const std::string& marker, const std::string& word);

}  // namespace updatetest
