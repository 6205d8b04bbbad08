/*
 * Splits the launcher's "--log FILE" and "--log=FILE" options out of argv and keeps every other
 * argument in order, with the program name first; argv[0] is never taken as an option. A missing
 * or empty file name sets error and stops parsing, so the later arguments are not in args.
 */
#include "app/command_line.h"

#include <cstring>

namespace app {

LauncherOptions ParseLauncherOptions(int argc, char** argv) {
    LauncherOptions options;
    for (int i = 0; i < argc; ++i) {
        const char* arg = argv[i];
        if (i > 0 && std::strcmp(arg, "--log") == 0) {
            if (i + 1 >= argc || argv[i + 1][0] == '\0') {
                options.error = "--log needs a file name";
                break;
            }
            options.logFile = argv[++i];
        } else if (i > 0 && std::strncmp(arg, "--log=", 6) == 0) {
            options.logFile = arg + 6;
            if (options.logFile.empty()) {
                options.error = "--log needs a file name";
                break;
            }
        } else {
            options.args.push_back(arg);
        }
    }
    return options;
}

}  // namespace app
