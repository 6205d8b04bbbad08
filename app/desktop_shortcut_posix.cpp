// Desktop shortcut as an XDG launcher entry.
#include <dirent.h>
#include <gio/gio.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

#include "app/desktop_entry.h"
#include "app/desktop_shortcut.h"
#include "app/start_rules.h"
#include "config/files.h"
#include "config/text.h"
#include "orvex/log.h"

namespace app {
namespace {

// Lists names that end in ".desktop" and are longer than the suffix, sorted in byte order so that
// the scan limit always picks the same files; a folder that cannot be opened gives an empty list.
std::vector<std::string> DesktopFiles(const std::string& dir) {
    std::vector<std::string> names;
    DIR* listing = opendir(dir.c_str());
    if (listing == nullptr) return names;
    static const std::string kSuffix = ".desktop";
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name.size() > kSuffix.size() &&
            name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0) {
            names.push_back(name);
        }
    }
    closedir(listing);
    std::sort(names.begin(), names.end());
    return names;
}

// GNOME's desktop runs a launcher only when the file is marked trusted in its
// metadata store; elsewhere the attribute is unknown and this does nothing.
void MarkTrusted(const std::string& path) {
    GFile* file = g_file_new_for_path(path.c_str());
    GError* error = nullptr;
    if (!g_file_set_attribute_string(file, "metadata::trusted", "true", G_FILE_QUERY_INFO_NONE,
                                     nullptr, &error)) {
        // A failure is logged only at info level, because the shortcut file has already been
        // written by then.
        orvex::LogMessage(orvex::kLogInfo, "shortcut %s not marked trusted: %s", path.c_str(),
                          error != nullptr ? error->message : "unknown reason");
        g_clear_error(&error);
    }
    // The reference from g_file_new_for_path is released whether or not marking succeeded.
    g_object_unref(file);
}

}  // namespace

bool FindDesktopShortcut(const std::string& exePath, const std::string& desktopDir) {
    if (exePath.empty() || desktopDir.empty()) return false;
    const std::vector<std::string> names = DesktopFiles(desktopDir);
    // With kShortcutScanLimit at 1002, a folder holding 1500 entries has only its first 1002 names
    // in sort order read; a matching entry after them is not found.
    const size_t count = std::min(names.size(), static_cast<size_t>(kShortcutScanLimit));
    for (size_t i = 0; i < count; ++i) {
        // A file that cannot be opened reads as empty text, which has no Exec line and is skipped.
        std::ifstream in(desktopDir + "/" + names[i], std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        std::string program;
        // The comparison is exact byte equality, so a symlink or a differently spelled path to the
        // same executable does not match.
        if (DesktopEntryProgram(text, program) && program == exePath) return true;
    }
    return false;
}

std::string ShortcutName(const std::string& initname, const std::string& exeName) {
    return initname.empty() ? StemOf(exeName) : config::ToWide(initname, false);
}

std::string ShortcutPath(const std::string& desktopDir, const std::string& name) {
    std::string file = name;
    // Example: the name "A/B" gives desktopDir/A_B.desktop rather than a path into a subfolder A.
    std::replace(file.begin(), file.end(), '/', '_');
    return desktopDir + "/" + file + ".desktop";
}

void CreateShortcut(const std::string& target, const std::string& linkPath,
                    const std::string& name) {
    const std::string text = BuildDesktopEntry(name, target, {});
    // Desktops run only entries that are executable.
    if (!config::WriteFileAtomically(linkPath, {text}, 0755, false)) {
        orvex::LogMessage(orvex::kLogError, "no desktop shortcut %s", linkPath.c_str());
        return;
    }
    // Marking runs only after a successful write, because the metadata belongs to the file that
    // now exists.
    MarkTrusted(linkPath);
    orvex::LogMessage(orvex::kLogInfo, "desktop shortcut %s made", linkPath.c_str());
}

}  // namespace app
