// Time from the start URL to "ready" for the loading sequence on loopback, with the
// window's one-second timer as the only pump and with immediate dispatch on a wake-up,
// for files already current and for files to download (a 20 MiB movie). The content
// server is the operator tool's development server in this process. Prints figures only.
//
//   loading_bench [REPETITIONS]   (default 3)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_process.h"
#include "config/launcher_config.h"
#include "fileserver/facade.h"
#include "http/curl_http_client.h"
#include "loading/headless_app.h"
#include "loading/headless_loop.h"
#include "loading/loading_sequence.h"
#include "tools/commands.h"
#include "tools/dev_server.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// 20 << 20 = 20 × 1,048,576 = 20,971,520 bytes.
constexpr size_t kMovieBytes = 20u << 20;
constexpr char kIni[] = "[global]\nlinkCount=1\nconnectPort=0\n[link1]\ntype=1\n";

// All zero and not ready when the HTTP client cannot start.
struct Outcome {
    double ms = 0;
    int ticks = 0;
    int wakeUps = 0;
    bool ready = false;
};

Outcome LoadOnce(const config::LauncherConfig& config, const std::string& dir,
                 const std::string& startUrl, loading::PumpSettings pump) {
    http::CCurlHttpClient* client = http::CCurlHttpClient::Instance();
    Outcome outcome;
    if (client == nullptr || !client->Start()) return outcome;
    {
        // The inner scope shuts the file server and the HTTP client down before these objects are
        // destroyed, and each call starts the client again through Instance and Start.
        loading::CHeadlessApp app(config, dir);
        loading::CHeadlessLoadingLoop loop(pump);
        loading::CLoadingSequence sequence(app, loop);
        // The app hands the loading answers to the sequence, so this must be set before Run.
        app.SetLoadingReceiver(&sequence);
        sequence.SetStartUrl(startUrl);
        const Clock::time_point start = Clock::now();
        // Ready only when the sequence reaches kHandedOver within 60 s.
        outcome.ready =
            loop.Run(sequence, std::chrono::seconds(60)) == loading::LoadingState::kHandedOver;
        outcome.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        // Counts of timer pumps and of immediate dispatches, shown per pump setting in the table.
        outcome.ticks = loop.TimerTicks();
        outcome.wakeUps = loop.WakeUps();
        fileserver::FileSrvShutdown();
        http::CCurlHttpClient::Shutdown();
    }
    return outcome;
}

}  // namespace

int main(int argc, char** argv) {
    // atoi gives 0 for text that is not a number; max makes it at least one run.
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    bench::InstallStopHandlers();
    bench::TempDir work("loading-bench");
    const std::string cdn = work.path() + "/site/cdn", res = work.path() + "/res";
    fs::create_directories(cdn);
    std::vector<uint8_t> movie(kMovieBytes);
    // A fixed seed gives the same movie bytes on every run of the benchmark.
    std::mt19937 random(7);
    for (auto& byte : movie) byte = static_cast<uint8_t>(random());
    bench::WriteFileOrThrow(cdn + "/GameFrame.dat", movie.data(), movie.size());
    for (int i = 0; i < 200; ++i) {
        const std::string text = "resource " + std::to_string(i);
        bench::WriteFileOrThrow(cdn + "/r" + std::to_string(i) + ".txt", text.data(), text.size());
    }
    std::ostringstream out, err;
    // The hashdict.txt copied into res below comes from this step's output in cdn.
    if (tools::RunIndex({"--content", cdn}, out, err) != 0) {
        std::fprintf(stderr, "index failed: %s", err.str().c_str());
        return 1;
    }

    config::LauncherConfig config;
    // sizeof kIni − 1 leaves out the terminating NUL.
    if (!config.ParseIni(reinterpret_cast<const uint8_t*>(kIni), sizeof kIni - 1) ||
        !config.ReadSettings()) {
        return 1;
    }
    tools::DevServerOptions options;
    options.root = work.path() + "/site";
    tools::DevServer server(options, nullptr);
    std::string error;
    if (!server.Start(error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }

    std::printf("loading sequence, start URL to ready, 127.0.0.1, movie %zu MiB, %d runs each\n",
                kMovieBytes >> 20, repetitions);
    std::printf("%-10s %-26s %10s %10s %7s %8s\n", "files", "pump", "median ms", "min ms", "ticks",
                "wake-ups");
    const struct {
        const char* name;
        loading::PumpSettings pump;
    } pumps[] = {{"timer 1000 ms only", {std::chrono::milliseconds(1000), false}},
                 {"wake-up + timer 1000 ms", {std::chrono::milliseconds(1000), true}}};
    // `current` copies the movie and hashdict.txt into res before each run, so nothing needs
    // downloading; otherwise res starts empty and the 20 MiB movie is downloaded.
    for (bool current : {true, false}) {
        for (const auto& p : pumps) {
            std::vector<double> times;
            Outcome last;
            // A stop signal ends the repetitions early; if none ran, the program returns 1.
            for (int r = 0; r < repetitions && !bench::StopRequested(); ++r) {
                // Cleared on every repetition so no run reuses another's downloaded files.
                fs::remove_all(res);
                fs::create_directories(res);
                if (current) {
                    fs::copy_file(cdn + "/GameFrame.dat", res + "/GameFrame.dat");
                    fs::copy_file(cdn + "/hashdict.txt", res + "/hashdict.txt");
                }
                last = LoadOnce(config, res, server.Url("/start"), p.pump);
                if (!last.ready) {
                    std::fprintf(stderr, "run did not reach ready\n");
                    return 1;
                }
                times.push_back(last.ms);
            }
            if (times.empty()) return 1;
            std::sort(times.begin(), times.end());
            // times[size / 2] is the upper middle for an even count (index 2 of 4); ticks and
            // wake-ups come from the last run only.
            std::printf("%-10s %-26s %10.1f %10.1f %7d %8d\n", current ? "current" : "download",
                        p.name, times[times.size() / 2], times.front(), last.ticks, last.wakeUps);
        }
    }
    return 0;
}
