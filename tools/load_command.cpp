// launcher-tool load: runs the real loading sequence of a packed executable without
// windows (its configuration, the HTTP client, the resource service on connectPort),
// printing each tip text and bar position, and reports the hand-over. With
// --keep-serving the resource service stays up afterwards until SIGINT or SIGTERM.
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <ostream>

#include "config/files.h"
#include "fileserver/facade.h"
#include "fileserver/path_rules.h"
#include "http/curl_http_client.h"
#include "loading/headless_app.h"
#include "loading/headless_loop.h"
#include "loading/loading_sequence.h"
#include "tools/commands.h"
#include "tools/deployment_config.h"

namespace tools {
namespace {

constexpr char kUsage[] =
    "usage: launcher-tool load --exe EXE --start-url URL [--dir DIR] [--keep-serving]\n"
    "                          [--timer-ms MS] [--no-wake]\n";

// The pump settings start at their defaults; only --timer-ms and --no-wake change them.
struct LoadOptions {
    std::string exe, startUrl, dir;
    bool keepServing = false;
    loading::PumpSettings pump;
};

// Prints every tip text and every new bar position as a line.
class PrintingView : public loading::ILoadingView {
public:
    explicit PrintingView(std::ostream& out) : out_(out) {}
    void OnTipChanged(const std::string& text) override { out_ << "tip: " << text << std::endl; }
    void OnProgressChanged(const loading::ProgressModel& bar) override {
        // Only changes are printed. Because shown_ starts at -1, the first position is always
        // printed, even 0.
        if (bar.Pos() == shown_) return;
        shown_ = bar.Pos();
        out_ << "bar: " << shown_ << std::endl;
    }

private:
    std::ostream& out_;
    int shown_ = -1;
};

bool ParseLoadArgs(const Args& args, LoadOptions& options, std::ostream& err) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // An option that needs a value but comes last falls through to the error branch, so a
        // trailing "--exe" is reported as an unexpected argument.
        const bool hasValue = i + 1 < args.size();
        if (a == "--exe" && hasValue) {
            options.exe = args[++i];
        } else if (a == "--start-url" && hasValue) {
            options.startUrl = args[++i];
        } else if (a == "--dir" && hasValue) {
            options.dir = args[++i];
        } else if (a == "--keep-serving") {
            options.keepServing = true;
        } else if (a == "--no-wake") {
            options.pump.wakeOnResponse = false;
        } else if (a == "--timer-ms" && hasValue) {
            char* end = nullptr;
            const long ms = std::strtol(args[++i].c_str(), &end, 10);
            // The end pointer rejects trailing text such as "50ms", and the empty check rejects
            // "". Values outside 1..60000 are refused as well.
            if (args[i].empty() || *end != '\0' || ms < 1 || ms > 60000) {
                err << "load: --timer-ms takes a number from 1 to 60000\n";
                return false;
            }
            options.pump.timerPeriod = std::chrono::milliseconds(ms);
        } else {
            err << "load: unexpected argument " << a << "\n" << kUsage;
            return false;
        }
    }
    // --exe and --start-url are required; --dir may be empty because the resource folder is then
    // derived.
    if (options.exe.empty() || options.startUrl.empty()) {
        err << kUsage;
        return false;
    }
    return true;
}

// The launcher's own rule: the executable's folder followed by spid.
std::string DefaultResourceDir(const std::string& exe, const std::string& spid) {
    // For example, exe "/opt/l/launcher" with spid "s1" gives "/opt/l/s1/", and a bare "launcher"
    // gives "./s1/".
    const size_t slash = exe.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : exe.substr(0, slash);
    return folder + "/" + spid + "/";
}

void ReportHandOver(const loading::CLoadingSequence& sequence, const loading::CHeadlessApp& app,
                    std::ostream& out) {
    out << "ready\n"
        << "port: " << sequence.ServicePort() << "\n"
        << "cdn: " << app.GetCdnAddress() << "\n"
        << "flashVars: " << app.GetFlashVars() << "\n"
        << "dir: " << app.GetResourceDir() << std::endl;
}

}  // namespace

int RunLoad(const Args& args, std::ostream& out, std::ostream& err) {
    LoadOptions options;
    if (!ParseLoadArgs(args, options, err)) return 2;
    config::LauncherConfig config;
    std::string error;
    if (!ReadDeploymentConfig(options.exe, config, error)) {
        err << "load: " << error << "\n";
        return 2;
    }
    // A given --dir gets a trailing '/' added, so both branches end the same way.
    const std::string dir = options.dir.empty() ? DefaultResourceDir(options.exe, config.spid)
                                                : fileserver::WithTrailing(options.dir, '/');
    if (!config::MakeDirectories(dir)) {
        err << "load: cannot create the folder " << dir << "\n";
        return 2;
    }

    // Blocked before any thread exists, so that only sigwait takes them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Without --keep-serving the signals stay unblocked, so SIGINT ends the process as usual
    // during loading.
    if (options.keepServing) pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    fileserver::FileSrvSetSuffixes(config.suffix);
    http::CCurlHttpClient* client = http::CCurlHttpClient::Instance();
    if (client == nullptr || !client->Start()) {
        err << "load: the HTTP client cannot start\n";
        // Shutdown is called even when Instance returned null or Start failed.
        http::CCurlHttpClient::Shutdown();
        return 1;
    }

    loading::CHeadlessApp app(config, dir);
    PrintingView printer(out);
    loading::CHeadlessLoadingLoop loop(options.pump, &printer);
    loading::CLoadingSequence sequence(app, loop);
    // The app reports to the sequence. This pointer is cleared at the end, after both shutdowns,
    // while the sequence is still alive.
    app.SetLoadingReceiver(&sequence);
    sequence.SetStartUrl(options.startUrl);
    // Run blocks until the sequence either hands over or stops; only kHandedOver counts as
    // success.
    const loading::LoadingState state = loop.Run(sequence);

    int code = 0;
    if (state == loading::LoadingState::kHandedOver) {
        ReportHandOver(sequence, app, out);
        if (options.keepServing) {
            out << "serving on 127.0.0.1:" << sequence.ServicePort() << " until interrupted"
                << std::endl;
            int signal = 0;
            // This blocks the main thread until SIGINT or SIGTERM arrives. The signal number is
            // not used.
            sigwait(&stopSignals, &signal);
        }
    } else {
        err << "load: stopped: " << sequence.StopReason() << "\n";
        // Exit codes: 2 for argument, configuration or folder errors, and 1 for a loading or
        // client failure.
        code = 1;
    }
    // The service answers through the HTTP client: stop it first.
    fileserver::FileSrvShutdown();
    http::CCurlHttpClient::Shutdown();
    app.SetLoadingReceiver(nullptr);
    return code;
}

}  // namespace tools
