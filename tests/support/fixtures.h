// Small fixtures shared by the tests: temporary folders, files, PNG images
// and packed executables. Test threads only.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

// A fresh folder under the system's temporary directory, removed with
// everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

void WriteFile(const std::string& path, const std::string& bytes);
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadFile(const std::string& path);

// A width x height PNG filled with one colour (non-premultiplied RGBA).
std::vector<uint8_t> MakePng(int width, int height, uint32_t rgba = 0xFF0000FF);

// Package items by name, e.g. {"config/cg.txt", "..."}.
using Items = std::map<std::string, std::vector<uint8_t>>;
std::vector<uint8_t> Bytes(const std::string& text);

// A cg.txt that the launcher accepts with one button link, and the images it
// needs, ready to be changed by a test.
Items MinimalDeployment();

// The bytes of an executable: the running test program's own image.
std::vector<uint8_t> HostExecutable();

// Writes `exe` followed by a ZIP of `items` (offsets counted from the ZIP's
// own start) to `path`; returns the offset at which the package starts.
uint64_t WritePackedExecutable(const std::string& path, const std::vector<uint8_t>& exe,
                               const Items& items);

// Path of a program built next to the tests (LAUNCHER_BIN_DIR, set by ctest).
std::string BuiltProgram(const std::string& name);

// Runs a command through the shell, capturing stdout and stderr.
struct CommandResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};
CommandResult RunCommand(const std::string& command);

// Quotes a path for the shell.
std::string ShellQuote(const std::string& text);

}  // namespace testsupport
