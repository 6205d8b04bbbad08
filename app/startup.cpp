/*
 * Opens the package, loads config/cg.txt and reads the settings, each step only after the one
 * before succeeds, then logs either the refused linkCount or the spid, version and link count
 * read.
 */
#include "app/startup.h"

#include "orvex/log.h"

namespace app {

bool LoadDeployment(config::LauncherConfig& config, const std::string& exePath) {
    const bool opened = exePath.empty() ? config.OpenPackage() : config.OpenPackageFile(exePath);
    if (!opened || !config.LoadIni("config/cg.txt")) return false;
    if (!config.ReadSettings()) {
        orvex::LogMessage(orvex::kLogError, "cg.txt refused (linkCount %d)", config.linkCount);
        return false;
    }
    orvex::LogMessage(orvex::kLogInfo, "package read: spid %s, version %s, %zu links",
                      config.spid.c_str(), config.version.c_str(), config.links.size());
    return true;
}

}  // namespace app
