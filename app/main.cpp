// The launcher executable: reads its deployment package and starts.
#include <cstdio>

#include "app/command_line.h"
#include "app/startup.h"
#include "orvex/log.h"
#include "orvex/log_file.h"
#include "platform/message_box_gtk.h"

int main(int argc, char** argv) {
    app::LauncherOptions options = app::ParseLauncherOptions(argc, argv);
    if (!options.error.empty()) {
        std::fprintf(stderr, "launcher: %s\n", options.error.c_str());
        return 2;
    }
    if (!options.logFile.empty() && !orvex::InstallFileLogHook(options.logFile)) {
        std::fprintf(stderr, "launcher: cannot write the log file %s\n", options.logFile.c_str());
        return 2;
    }
    platform::InstallGtkMessageBoxIfDisplay(&argc, &argv);

    config::LauncherConfig configuration;
    const bool ready = app::LoadDeployment(configuration);
    orvex::LogMessage(orvex::kLogInfo, "start-up %s", ready ? "complete" : "failed");
    orvex::RemoveFileLogHook();
    return ready ? 0 : 1;
}
