/*
 * Opens a packed executable's package, loads config/cg.txt and reads its settings, in that order,
 * with launcher messages captured; a failing step reports the first captured message, or that
 * step's fixed reason when none was shown.
 */
#include "tools/deployment_config.h"

#include "platform/message_box.h"

namespace tools {

bool ReadDeploymentConfig(const std::string& exe, config::LauncherConfig& config,
                          std::string& error) {
    platform::RecordingMessageBox box;
    platform::ScopedMessageBox scoped(&box);
    const auto fail = [&](const char* what) {
        error = exe + ": " + (box.Messages().empty() ? what : box.Messages().front().text);
        return false;
    };
    if (!config.OpenPackageFile(exe)) return fail("no readable package");
    if (!config.LoadIni("config/cg.txt")) return fail("config/cg.txt cannot be read");
    if (!config.ReadSettings()) return fail("config/cg.txt refused (linkCount must be 1 or more)");
    return true;
}

}  // namespace tools
