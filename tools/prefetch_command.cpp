// launcher-tool prefetch: fills a cache folder from a content server, the way the
// resource service would, so that an operator can seed a cache (and time the download
// path) without running the game.
#include <unistd.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <ostream>
#include <thread>

#include "config/files.h"
#include "fileserver/check_value.h"
#include "fileserver/hash_dictionary.h"
#include "fileserver/path_rules.h"
#include "http/curl_http_client.h"
#include "loading/loading_urls.h"
#include "tools/commands.h"

namespace tools {
namespace {

using Clock = std::chrono::steady_clock;

constexpr char kUsage[] =
    "usage: launcher-tool prefetch --cdn URL --index HASHDICT --dir DIR [--suffix LIST]\n";
// After every response has arrived, the tool waits at most ten minutes for the files to be
// written.
constexpr int kWriteWaitMs = 10 * 60 * 1000;
// This pause between dispatch rounds keeps the waiting loop from spinning.
constexpr auto kDispatchPause = std::chrono::milliseconds(2);
// The progress line is redrawn at most five times a second.
constexpr auto kProgressEvery = std::chrono::milliseconds(200);

struct Options {
    std::string cdn, index, dir;
    std::string suffixes = fileserver::kDefaultSuffixes;
};

// One name of the index that is not current in the cache.
struct Job {
    std::string name;
    std::string localPath;
    uint32_t expected = 0;
    // delivered is set whenever a response arrives; downloaded is set only on success.
    bool delivered = false;
    bool downloaded = false;
    uint32_t received = 0;  // check value of the downloaded body
    std::string failure;
};

// Backslashes become '/', so dir "c" and name "a\b.swf" give "c/a/b.swf".
std::string LocalPath(const std::string& dir, std::string name) {
    for (char& c : name) {
        if (c == '\\') c = '/';
    }
    return dir + "/" + name;
}

// Below 1 MiB the size is shown in KiB: 1536 gives "1.5 KiB", and 3145728 gives "3.0 MiB".
std::string Bytes(uint64_t bytes) {
    char text[32];
    if (bytes >= 1024 * 1024) {
        std::snprintf(text, sizeof(text), "%.1f MiB", static_cast<double>(bytes) / 1048576.0);
    } else {
        std::snprintf(text, sizeof(text), "%.1f KiB", static_cast<double>(bytes) / 1024.0);
    }
    return text;
}

// The value is shown as eight lowercase hex digits with leading zeros, so 255 gives "000000ff".
std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof(text), "%08" PRIx32, value);
    return text;
}

bool ParseOptions(const Args& args, Options& options, std::ostream& err) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--cdn" && hasValue) {
            options.cdn = args[++i];
        } else if (a == "--index" && hasValue) {
            options.index = args[++i];
        } else if (a == "--dir" && hasValue) {
            options.dir = args[++i];
        } else if (a == "--suffix" && hasValue) {
            options.suffixes = args[++i];
        } else {
            err << "prefetch: unexpected argument " << a << "\n" << kUsage;
            return false;
        }
    }
    if (options.cdn.empty() || options.index.empty() || options.dir.empty()) {
        err << kUsage;
        return false;
    }
    return true;
}

// Receives the downloads on the main thread (DispatchResponses).
class PrefetchRun : public http::CCObject {
public:
    // Responses index into this vector by position, so it must not change size once requests are
    // queued.
    std::vector<Job> jobs;
    // This points at the parsed options and is set before any request is queued.
    const std::string* suffixes = nullptr;
    size_t delivered = 0;
    size_t downloaded = 0;
    size_t failed = 0;
    uint64_t bytes = 0;

    void OnResponse(http::CCurlHttpResponse* response) {
        // The request's userValue is used as the job's position in jobs.
        Job& job = jobs[static_cast<size_t>(response->request->userValue)];
        job.delivered = true;
        ++delivered;
        if (!response->success) {
            ++failed;
            // A status of 0 means no HTTP answer came back, so the transfer error text is kept
            // instead. A 404 gives "HTTP 404".
            job.failure = response->statusCode != 0 ? "HTTP " + std::to_string(response->statusCode)
                                                    : "transfer failed: " + response->errorText;
            return;
        }
        ++downloaded;
        bytes += response->body.size();
        job.downloaded = true;
        // Without bytes CheckValue would read the old file; empty content has value 0.
        job.received = response->body.empty()
                           ? 0
                           : fileserver::CheckValue(job.localPath, response->body.data(),
                                                    response->body.size(), false, *suffixes);
    }
};

// The rate is total bytes over elapsed seconds. The "\r" redraws the same terminal line, and the
// trailing spaces cover leftovers from a longer earlier line.
void ShowProgress(const PrefetchRun& run, Clock::time_point start, std::ostream& err) {
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double rate = seconds > 0 ? static_cast<double>(run.bytes) / seconds : 0;
    err << "\r" << run.delivered << "/" << run.jobs.size() << " files, " << Bytes(run.bytes) << ", "
        << Bytes(static_cast<uint64_t>(rate)) << "/s, " << run.failed << " failed   " << std::flush;
}

}  // namespace

int RunPrefetch(const Args& args, std::ostream& out, std::ostream& err) {
    Options options;
    if (!ParseOptions(args, options, err)) return 2;

    std::vector<uint8_t> image;
    std::string error;
    if (!config::ReadWholeFile(options.index, image, &error)) {
        err << "prefetch: " << error << "\n";
        return 2;
    }
    fileserver::HashIndex index;
    // ParseHashDict returns the length of the valid leading part. The names parsed before the bad
    // byte are still used.
    const size_t valid = fileserver::ParseHashDict(image.data(), image.size(), index);
    if (valid < image.size()) {
        err << "prefetch: " << options.index << ": ignoring invalid data from byte " << valid
            << "\n";
    }
    if (!config::MakeDirectories(options.dir)) {
        err << "prefetch: cannot create the folder " << options.dir << "\n";
        return 2;
    }

    PrefetchRun run;
    run.suffixes = &options.suffixes;
    size_t current = 0;
    std::vector<std::string> unsafe;
    // Each name lands in exactly one group: an unsafe name is reported as failed, a local file
    // whose check value matches counts as current, and anything else becomes a job.
    for (const auto& [name, value] : index) {
        if (!fileserver::IsSafeResourceName(name)) {
            unsafe.push_back(name);
            continue;
        }
        const std::string local = LocalPath(options.dir, name);
        if (config::FileExists(local) &&
            fileserver::CheckValue(local, nullptr, 0, true, options.suffixes) == value) {
            ++current;
            continue;
        }
        Job job;
        job.name = name;
        job.localPath = local;
        job.expected = value;
        run.jobs.push_back(std::move(job));
    }

    http::CCurlHttpClient* client = http::CCurlHttpClient::Instance();
    if (client == nullptr || !client->Start()) {
        err << "prefetch: cannot start the HTTP client\n";
        http::CCurlHttpClient::Shutdown();
        return 1;
    }
    const Clock::time_point start = Clock::now();
    // All requests are queued before dispatching starts. Job i's position goes into the request's
    // user data.
    for (size_t i = 0; i < run.jobs.size(); ++i) {
        auto* request = new http::CCurlHttpRequest();
        request->SetUrl(loading::JoinUrl(options.cdn, run.jobs[i].name));
        request->SetMethod(http::kHttpGet);
        request->localPath = run.jobs[i].localPath;
        request->SetUserData(run.jobs[i].name, static_cast<int>(i), 0, 0, 0);
        request->SetCallback(&run, &PrefetchRun::OnResponse);
        if (client->AddRequest(request) != 0) {  // not while the client runs; counted anyway
            delete request;
            run.jobs[i].failure = "not queued";
            // Counting the request as delivered lets the loop below finish.
            ++run.delivered;
            ++run.failed;
        }
    }

    // The progress line is shown only when stderr is a terminal.
    const bool terminal = isatty(STDERR_FILENO) == 1;
    Clock::time_point shown = start;
    // The loop ends once every job has either had its response or failed to queue.
    while (run.delivered < run.jobs.size()) {
        client->DispatchResponses();
        if (terminal && Clock::now() - shown >= kProgressEvery) {
            shown = Clock::now();
            ShowProgress(run, start, err);
        }
        std::this_thread::sleep_for(kDispatchPause);
    }
    // written is false when the wait runs out; the failure texts below rely on that.
    const bool written = client->WaitForWrites(kWriteWaitMs);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    http::CCurlHttpClient::Shutdown();
    if (terminal) {
        ShowProgress(run, start, err);
        err << "\n";
    }

    // What is on disk now decides: the file must be current for the resource service.
    for (Job& job : run.jobs) {
        if (!job.downloaded) continue;
        // A job passes only if the stored file exists and its check value matches the index.
        const uint32_t stored =
            fileserver::CheckValue(job.localPath, nullptr, 0, true, options.suffixes);
        if (stored == job.expected && config::FileExists(job.localPath)) continue;
        // A job is never counted twice here, because a job that failed in OnResponse has
        // downloaded set to false.
        ++run.failed;
        // A body that did not match the index means the server's content is wrong. Otherwise the
        // body was right, and only the write failed or timed out.
        if (job.received != job.expected) {
            job.failure = "content does not match the index (check value " + Hex(job.received) +
                          ", index " + Hex(job.expected) + ")";
        } else {
            job.failure =
                written ? "cannot write " + job.localPath : "not written in time: " + job.localPath;
        }
    }

    // Unsafe names count as failures too, so any of them makes the exit code 1.
    const size_t failures = run.failed + unsafe.size();
    char rate[64];
    std::snprintf(rate, sizeof(rate), "%.2f s, %s/s", seconds,
                  Bytes(seconds > 0 ? static_cast<uint64_t>(run.bytes / seconds) : 0).c_str());
    out << "prefetch: " << index.size() << " names, " << current << " current, " << run.downloaded
        << " downloaded (" << Bytes(run.bytes) << " in " << rate << "), " << failures
        << " failed\n";
    for (const std::string& name : unsafe) {
        out << "failed " << name << ": not a name inside the cache folder\n";
    }
    for (const Job& job : run.jobs) {
        if (!job.failure.empty()) out << "failed " << job.name << ": " << job.failure << "\n";
    }
    return failures == 0 ? 0 : 1;
}

}  // namespace tools
