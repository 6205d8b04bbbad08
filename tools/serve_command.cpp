// launcher-tool serve: a development server for a whole deployment on 127.0.0.1
// (see dev_server.h), running until SIGINT or SIGTERM.
#include <signal.h>

#include <cstdlib>
#include <ostream>

#include "tools/commands.h"
#include "tools/dev_server.h"

namespace tools {
namespace {

// Printed after every argument error and also alone when --root is missing.
constexpr char kUsage[] =
    "usage: launcher-tool serve --root DIR [--port P] [--flash-vars TEXT]\n"
    "                           [--fail PATH:COUNT:STATUS]... [--delay PATH:MS]...\n";

// Walks the arguments left to right: a known flag with no value after it falls to the final else,
// like any unknown word, so "--port" as the last argument is refused the same as "--bogus". A
// repeated --root, --port or --flash-vars keeps its last value, and each --fail or --delay is
// handed to its parser with the same options.faults.
bool ParseServeArgs(const Args& args, DevServerOptions& options, std::ostream& err) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        bool valid = hasValue;
        if (a == "--root" && hasValue) {
            options.root = args[++i];
        } else if (a == "--port" && hasValue) {
            char* end = nullptr;
            const long port = std::strtol(args[++i].c_str(), &end, 10);
            // The whole text must be digits: "80x" leaves end at 'x' and is refused, "" is refused
            // explicitly, and strtol's out-of-range results fall outside 0..65535. Port 0 passes
            // the check.
            valid = !args[i].empty() && *end == '\0' && port >= 0 && port <= 65535;
            // Stored even when invalid, but the function then returns false before anyone reads
            // it.
            options.port = static_cast<int>(port);
        } else if (a == "--flash-vars" && hasValue) {
            options.flashVars = args[++i];
        } else if (a == "--fail" && hasValue) {
            valid = ParseFailOption(args[++i], options.faults);
        } else if (a == "--delay" && hasValue) {
            valid = ParseDelayOption(args[++i], options.faults);
        } else {
            valid = false;
        }
        if (!valid) {
            err << "serve: bad or incomplete argument " << a << "\n" << kUsage;
            return false;
        }
    }
    // --root is the only required option.
    if (options.root.empty()) {
        err << kUsage;
        return false;
    }
    return true;
}

}  // namespace

int RunServe(const Args& args, std::ostream& out, std::ostream& err) {
    DevServerOptions options;
    // Exit status 2 means a usage error, 1 means the server could not start, and 0 follows a stop
    // on a signal.
    if (!ParseServeArgs(args, options, err)) return 2;

    // Blocked before the server's threads exist, so that only sigwait takes them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    DevServer server(options, &out);
    std::string error;
    if (!server.Start(error)) {
        err << "serve: " << error << "\n";
        return 1;
    }
    out << "listening on 127.0.0.1:" << server.Port() << "\n"
        << "start URL " << server.Url("/start") << std::endl;
    int signal = 0;
    // Returns on the first SIGINT or SIGTERM. Which of the two arrived is not used.
    sigwait(&stopSignals, &signal);
    server.Stop();
    return 0;
}

}  // namespace tools
