// The launcher's own command-line options, taken out before the start rules
// look at the rest ("/autorun", a start URL). Called once on the main thread.
#pragma once

#include <string>
#include <vector>

namespace app {

struct LauncherOptions {
    std::string logFile;            // --log FILE: write every log line there
    std::vector<std::string> args;  // everything else, the program name first
    std::string error;              // set when an option is malformed
};

LauncherOptions ParseLauncherOptions(int argc, char** argv);

}  // namespace app
