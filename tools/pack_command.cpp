// launcher-tool pack: appends a deployment's package to a copy of the launcher.
#include <algorithm>
#include <filesystem>
#include <ostream>

#include "config/files.h"
#include "config/image_end.h"
#include "tools/commands.h"
#include "tools/deployment_check.h"
#include "tools/zip_writer.h"

namespace tools {
namespace {

constexpr char kUsage[] = "usage: launcher-tool pack --exe EXE --config DIR -o OUT\n";

// Every regular file below `dir`, named relative to it with '/', sorted.
bool CollectEntries(const std::filesystem::path& dir, std::vector<ZipEntry>& entries,
                    std::string& error) {
    namespace fs = std::filesystem;
    // The error_code overloads report filesystem failures as messages instead of exceptions.
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        error = dir.string() + ": not a directory";
        return false;
    }
    // Iteration stops at the first error, and the check after the loop turns that error into a
    // message.
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        // Directories and other non-regular entries are skipped, so only file contents reach the
        // archive.
        if (!it->is_regular_file(ec)) continue;
        ZipEntry entry;
        // generic_string uses '/' separators, so DIR/a/b.txt becomes "a/b.txt" on every platform.
        entry.name = fs::relative(it->path(), dir, ec).generic_string();
        if (!config::ReadWholeFile(it->path().string(), entry.bytes, &error)) return false;
        entries.push_back(std::move(entry));
    }
    if (ec) {
        error = dir.string() + ": " + ec.message();
        return false;
    }
    // Sorting by name makes the archive order independent of the order in which the directory is
    // walked.
    std::sort(entries.begin(), entries.end(),
              [](const ZipEntry& a, const ZipEntry& b) { return a.name < b.name; });
    return true;
}

}  // namespace

int RunPack(const Args& args, std::ostream& out, std::ostream& err) {
    std::string exe, configDir, output;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        // An option missing its value, like a trailing "-o", lands in the else branch as
        // unexpected.
        if (a == "--exe" && hasValue)
            exe = args[++i];
        else if (a == "--config" && hasValue)
            configDir = args[++i];
        else if ((a == "-o" || a == "--out") && hasValue)
            output = args[++i];
        else {
            err << "pack: unexpected argument " << a << "\n" << kUsage;
            return 2;
        }
    }
    if (exe.empty() || configDir.empty() || output.empty()) {
        err << kUsage;
        return 2;
    }

    std::string error;
    std::vector<uint8_t> image;
    if (!config::ReadWholeFile(exe, image, &error)) {
        err << "pack: " << error << "\n";
        return 2;
    }
    const auto end = config::FindImageEnd(image.data(), image.size());
    // An image end past the file's size means the executable is cut short.
    if (!end || end->offset > image.size()) {
        err << "pack: " << exe << ": not a complete PE or ELF executable\n";
        return 2;
    }
    // Bytes beyond the image end are a package appended earlier; this flag only changes the final
    // report.
    const bool hadPackage = end->offset < image.size();
    image.resize(end->offset);  // a package appended before is replaced

    std::vector<ZipEntry> entries;
    if (!CollectEntries(configDir, entries, error)) {
        err << "pack: " << error << "\n";
        return 2;
    }
    std::vector<uint8_t> archive;
    if (!BuildZip(entries, archive)) {
        err << "pack: cannot build the package archive\n";
        return 1;
    }
    // The package is checked before anything is written, so a refused package leaves OUT
    // untouched.
    if (!CheckPackage(archive, error)) {
        err << "pack: refused: " << error << "\n";
        return 2;
    }
    // Image and archive go into one file with mode 0755, so the package begins at image.size(),
    // the offset the report prints.
    if (!config::WriteFileAtomically(output, {image, archive}, 0755, true, &error)) {
        err << "pack: " << error << "\n";
        return 1;
    }
    out << "packed " << entries.size() << " files (" << archive.size() << " bytes) into " << output
        << ", package at offset " << image.size()
        << (hadPackage ? " (replacing the package the executable carried)" : "") << "\n";
    return 0;
}

}  // namespace tools
