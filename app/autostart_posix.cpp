// Start at log-on through an XDG autostart entry and the config.ini mirror.
#include <SimpleIni.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "app/autostart.h"
#include "app/desktop_entry.h"
#include "app/start_rules.h"
#include "config/files.h"
#include "orvex/log.h"
#include "platform/xdg_dirs.h"

namespace app {
namespace {

// Section and key of the settings-file mirror that ReadAutoBoot reads and WriteAutoBoot writes.
constexpr char kSection[] = "Setup";
constexpr char kKey[] = "AutoBoot";

// Mode 0644 keeps both the settings file and the autostart entry readable but not executable,
// unlike the desktop shortcut written with 0755.
bool WriteText(const std::string& path, const std::string& text) {
    return config::WriteFileAtomically(path, {text}, 0644, false);
}

// Loads the current config.ini so that other sections and keys survive, sets Setup/AutoBoot, and
// rewrites the whole file; a failure to serialise or to write gives one error log line and nothing
// is returned.
void WriteAutoBoot(const std::string& exePath, const char* value) {
    const std::string path = SettingsFilePath(exePath);
    CSimpleIniA ini;
    ini.LoadFile(path.c_str());  // a missing file starts empty
    ini.SetValue(kSection, kKey, value);
    std::string text;
    if (ini.Save(text) < 0 || !WriteText(path, text)) {
        orvex::LogMessage(orvex::kLogError, "cannot write %s", path.c_str());
    }
}

}  // namespace

std::string AutostartEntryPath(const std::string& exePath) {
    return platform::ConfigHomeDirectory() + "/autostart/" + StemOf(FileNameOf(exePath)) +
           ".desktop";
}

std::string SettingsFilePath(const std::string& exePath) {
    return DataBaseDirectory(DirectoryOf(exePath), platform::DesktopDirectory(),
                             platform::HomeDirectory()) +
           "config.ini";
}

bool ReadAutoBoot(const std::string& exePath) {
    CSimpleIniA ini;
    // A settings file that cannot be loaded counts as off.
    if (ini.LoadFile(SettingsFilePath(exePath).c_str()) < 0) return false;
    const char* value = ini.GetValue(kSection, kKey, nullptr);
    // atoi reads "1" or "2" as on, while "0", "yes" or an empty value give 0 and count as off.
    return value != nullptr && std::atoi(value) >= 1;
}

void ToggleAutoBoot(bool& flag, const std::string& exePath) {
    const std::string entry = AutostartEntryPath(exePath);
    if (flag) {
        flag = false;
        // An entry that is already gone (ENOENT) is the wanted state, so only other errors are
        // logged, and the mirror is written "0" either way.
        if (::unlink(entry.c_str()) != 0 && errno != ENOENT) {
            orvex::LogError(errno, "cannot remove %s", entry.c_str());
        }
        WriteAutoBoot(exePath, "0");
        return;
    }
    // The flag is set before any writing, and the mirror is written "1" whether or not the entry
    // was written.
    flag = true;
    const std::string name = StemOf(FileNameOf(exePath));
    if (!config::MakeDirectories(DirectoryOf(entry)) ||
        !WriteText(entry, BuildDesktopEntry(name, exePath, {"/autorun"}))) {
        orvex::LogMessage(orvex::kLogError, "cannot write the autostart entry %s", entry.c_str());
    }
    WriteAutoBoot(exePath, "1");
}

}  // namespace app
