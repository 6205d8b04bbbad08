/*
 * Builds test inputs on disk and in memory: unique temporary folders that are deleted on
 * destruction, whole-file writes and reads, solid-colour PNGs encoded by gdk-pixbuf, a minimal
 * launcher deployment, and packed executables made by appending a ZIP from tools::BuildZip to an
 * executable's bytes. RunCommand combines these helpers. It runs a shell command with stdout and
 * stderr redirected into files in a scratch TempDir, then reads both files back before that folder
 * is removed.
 */
#include "tests/support/fixtures.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "tools/zip_writer.h"
#include "update/update_script.h"

namespace testsupport {

TempDir::TempDir() {
    // mkdtemp replaces the trailing XXXXXX in place, so it needs a writable buffer; non-const
    // data() provides one, and the filled-in pattern becomes the folder path.
    std::string pattern = std::filesystem::temp_directory_path().string() + "/launcher-test-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing; a failed removal is left silent.
    std::filesystem::remove_all(path_, ec);
}

void WriteFile(const std::string& path, const std::string& bytes) {
    // Creates any missing parent folders first, so a test can write "a/b/c.txt" into an empty
    // TempDir.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The stream state is checked after the write, so a file that could not be opened also raises
    // here.
    if (!out) throw std::runtime_error("cannot write " + path);
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

// A file that cannot be opened yields an empty vector, because the iterator over a failed stream
// equals the end iterator at once.
std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

std::vector<uint8_t> MakePng(int width, int height, uint32_t rgba) {
    // The pixbuf has an alpha channel and 8 bits per sample; gdk_pixbuf_fill takes the colour
    // packed as 0xRRGGBBAA.
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
    gdk_pixbuf_fill(pixbuf, rgba);
    gchar* buffer = nullptr;
    gsize size = 0;
    if (!gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr)) {
        throw std::runtime_error("cannot encode a PNG");
    }
    // The encoded bytes are copied into the vector before the glib buffer is freed with g_free.
    std::vector<uint8_t> bytes(buffer, buffer + size);
    g_free(buffer);
    g_object_unref(pixbuf);
    return bytes;
}

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

Items MinimalDeployment() {
    return {
        {"config/cg.txt", Bytes("[global]\nlinkCount=1\n[link1]\nurl=http://127.0.0.1/\n"
                                "type=1\nx=5\ny=6\n")},
        {"config/main1.png", MakePng(40, 30, 0x336699FF)},
        {"config/1_n.png", MakePng(10, 8)},
        {"config/1_d.png", MakePng(10, 8)},
    };
}

// On Linux, /proc/self/exe names the running program, so the bytes are the test binary itself.
std::vector<uint8_t> HostExecutable() { return ReadFile("/proc/self/exe"); }

uint64_t WritePackedExecutable(const std::string& path, const std::vector<uint8_t>& exe,
                               const Items& items) {
    std::vector<tools::ZipEntry> entries;
    for (const auto& [name, bytes] : items) entries.push_back({name, bytes});
    std::vector<uint8_t> archive;
    if (!tools::BuildZip(entries, archive)) throw std::runtime_error("cannot build a ZIP");
    std::vector<uint8_t> file = exe;
    file.insert(file.end(), archive.begin(), archive.end());
    WriteFile(path, file);
    // The archive is appended directly after the executable bytes, so the ZIP starts at exactly
    // exe.size().
    return exe.size();
}

std::string BuiltProgram(const std::string& name) {
    const char* dir = std::getenv("LAUNCHER_BIN_DIR");
    // Without LAUNCHER_BIN_DIR, the path is relative to the current working directory.
    return std::string(dir ? dir : "build/bin") + "/" + name;
}

std::string ShellQuote(const std::string& text) { return update::QuoteForShell(text); }

CommandResult RunCommand(const std::string& command) {
    TempDir scratch;
    const std::string out = scratch / "out", err = scratch / "err";
    // Reading stdin from /dev/null keeps a command from blocking on input from the test's
    // terminal.
    const std::string full =
        command + " >" + ShellQuote(out) + " 2>" + ShellQuote(err) + " </dev/null";
    const int status = std::system(full.c_str());
    CommandResult result;
    // When the shell did not exit normally, for example because a signal killed it, the code is
    // -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // The files are read before the function returns, while the scratch folder still exists.
    const auto o = ReadFile(out), e = ReadFile(err);
    result.out.assign(o.begin(), o.end());
    result.err.assign(e.begin(), e.end());
    return result;
}

}  // namespace testsupport
