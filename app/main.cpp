// The launcher executable: runs the application object's start-up and exit.
#include <cstdio>

#include "app/command_line.h"
#include "app/launcher_app.h"
#include "app/logged_windows.h"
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
    // GTK takes its own options out of the command line; the start rules see the rest.
    platform::InstallGtkMessageBoxIfDisplay(&argc, &argv);

    app::LoggedWindows windows;
    app::theApp.SetWindows(&windows);
    app::theApp.SetCommandLine(app::ParseLauncherOptions(argc, argv).args);
    app::theApp.InitInstance();
    if (app::theApp.StartupFailed()) orvex::LogMessage(orvex::kLogError, "start-up failed");
    const int code = app::theApp.ExitInstance();
    orvex::RemoveFileLogHook();
    return code;
}
