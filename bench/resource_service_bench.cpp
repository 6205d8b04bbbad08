// Figures for the local resource service (`launcher-tool resource-service`), next to
// the programs a movie's files would otherwise come from: nginx serving the same files
// to wrk for cached files, curl fetching them from nginx for downloads.
//
//   resource_service_bench [--quick] [--tool PATH]
//
// Every program runs as a child process of this one on 127.0.0.1, with files, configs
// and caches in one temporary directory; all of them are ended and the directory removed
// when the program ends, also on failure or Ctrl-C. Each part is bounded in requests and
// in time. The program prints figures and the goals next to them; it judges nothing.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_process.h"
#include "bench/resource_client.h"
#include "fileserver/cache_scramble.h"
#include "fileserver/check_value.h"
#include "fileserver/hash_dictionary.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using bench::ChildProcess;
using bench::ResourceConnection;

constexpr size_t kKiB = 1024;
constexpr size_t kMiB = 1024 * 1024;

// How much each part does; --quick gives a smoke run of about ten seconds.
struct Plan {
    // Unmeasured, content-checked requests sent before timing starts.
    int latencyWarmup;
    // The measured loop stops at this count or at latencySeconds, whichever comes first.
    int latencyRequests;
    double latencySeconds;  // bound of the measured requests of one file
    int throughputSeconds;  // whole seconds, as wrk takes them
    int missRuns;           // runs of each side; the median is printed
    // The number of 1 MiB files written and cycled through. bigRequests counts all connections
    // together, since they share one counter.
    int bigFiles;
    int bigRequests;
    double bigSeconds;  // bound of the 1 MiB requests
};
constexpr Plan kFullPlan{1000, 20000, 8.0, 5, 3, 100, 10000, 30.0};
constexpr Plan kQuickPlan{200, 2000, 1.5, 1, 1, 20, 1000, 3.0};

// 64 files of 64 KiB, 4 MiB in all, stored both in nginx's root and in the service's cache.
constexpr int kHitFiles = 64;
constexpr size_t kHitSize = 64 * kKiB;
constexpr int kThroughputConnections = 32;
// 1000 files of 16 KiB that exist only on nginx, so the service must fetch each one.
constexpr int kMissFiles = 1000;
constexpr size_t kMissSize = 16 * kKiB;
// Checked between replies; each single read is already bounded by kStallSeconds.
constexpr double kMissRunBoundSeconds = 60.0;
constexpr int kIdleConnections = 256;
constexpr int kBigConnections = 8;
constexpr int kProgramSeconds = 30;  // longest wait for wrk or curl beyond its own run

struct Options {
    bool quick = false;
    std::string tool;
};

// Where everything lives inside the temporary directory.
struct Layout {
    std::string root;   // the temporary directory
    std::string www;    // nginx's root: the files as the content server holds them
    std::string cache;  // the service's cache: the same files in the cache's form
    std::string index;  // the resource index the service loads
    std::string nginx;  // nginx's config, temp paths and error log
    std::string logs;   // standard output and error of every child
};

// Turns a stop request into an exception, so Run unwinds and the destructors end the children and
// remove the directory.
void ThrowIfStopped() {
    if (bench::StopRequested()) throw std::runtime_error("interrupted");
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Converts fractional seconds to the clock's units: After(t, 1.5) is t plus 1500 ms.
Clock::time_point After(Clock::time_point start, double seconds) {
    return start +
           std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// Numbered("hit/64k-%03d.dat", 7) gives "hit/64k-007.dat". snprintf truncates anything longer than
// 63 characters.
std::string Numbered(const char* format, int i) {
    char name[64];
    std::snprintf(name, sizeof name, format, i);
    return name;
}

std::vector<std::string> NumberedNames(const char* format, int count) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) names.push_back(Numbered(format, i));
    return names;
}

std::vector<std::string> HitNames() { return NumberedNames("hit/64k-%03d.dat", kHitFiles); }
std::vector<std::string> MissNames() { return NumberedNames("miss/16k-%04d.dat", kMissFiles); }
std::vector<std::string> BigNames(int count) { return NumberedNames("big/1m-%03d.dat", count); }

// A file's content, the same whenever it is asked for again.
std::vector<uint8_t> Content(const std::string& name, size_t size) {
    // The seed is the name's std::hash. It only needs to repeat within this process, because the
    // files and the later comparisons are both made here.
    std::mt19937 random(static_cast<uint32_t>(std::hash<std::string>{}(name)));
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; i += 4) {
        const uint32_t word = random();
        // The last word may be partial: with size 6, i = 0 copies 4 bytes and i = 4 copies 2.
        std::memcpy(&bytes[i], &word, std::min<size_t>(4, size - i));
    }
    return bytes;
}

// Writes the files, the cache and the index. Files `onServer` go to nginx's root,
// files `cached` to the cache scrambled as the service stores them; every file is in
// the index.
class DataSetWriter {
public:
    explicit DataSetWriter(const Layout& layout) : layout_(layout) {}

    void Add(const std::string& name, size_t size, bool onServer, bool cached) {
        ThrowIfStopped();
        std::vector<uint8_t> bytes = Content(name, size);
        // The check value is taken on the plain bytes, before CacheScramble changes them in place.
        entries_.push_back({name, fileserver::CheckValue(name, bytes.data(), size, false)});
        if (onServer) Write(layout_.www + "/" + name, bytes);
        if (cached) {
            // Scrambling happens in place, so it must follow both the check value and the nginx
            // copy.
            fileserver::CacheScramble(bytes.data(), bytes.size());
            Write(layout_.cache + "/" + name, bytes);
        }
    }

    void WriteIndex() {
        std::vector<uint8_t> bytes;
        std::string error;
        // Any encoder failure aborts the run with the encoder's own message.
        if (!fileserver::EncodeHashDict(entries_, bytes, error)) throw std::runtime_error(error);
        bench::WriteFileOrThrow(layout_.index, bytes.data(), bytes.size());
    }

private:
    static void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
        // Names carry folders such as hit/, miss/ and big/, which must exist before the write.
        fs::create_directories(fs::path(path).parent_path());
        bench::WriteFileOrThrow(path, bytes.data(), bytes.size());
    }

    // A reference only: the Layout must outlive the writer, as Run's local does.
    const Layout& layout_;
    std::vector<fileserver::HashDictEntry> entries_;
};

// Tries each PATH entry and then the fallback folders; empty entries are skipped by `end > start`.
// With PATH "/a::/b" it tries /a/name, then /b/name, then the fallbacks.
std::string FindProgram(const std::string& name) {
    std::string dirs = getenv("PATH") ? getenv("PATH") : "";
    dirs += ":/usr/sbin:/sbin:/usr/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string path = dirs.substr(start, end - start) + "/" + name;
        if (end > start && access(path.c_str(), X_OK) == 0) return path;
        start = end + 1;
    }
    throw std::runtime_error(name + " is not installed (scripts/setup.sh installs it)");
}

std::string ReadText(const std::string& path) {
    // A missing file yields "", so the error messages that append logs still build.
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// --- the programs ---------------------------------------------------------------------

void StartNginx(ChildProcess& nginx, const Layout& layout, int port) {
    const std::string& d = layout.nginx;
    // daemon off and master_process off keep nginx as one foreground process that ChildProcess can
    // end. All paths point into d, so nothing is written outside the temporary directory.
    std::ofstream conf(d + "/nginx.conf");
    conf << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
         << "pid " << d << "/nginx.pid;\nerror_log " << d << "/error.log;\n"
         << "events { worker_connections 1024; }\n"
         << "http {\n  access_log off;\n  sendfile on;\n  tcp_nopush on;\n"
         << "  keepalive_requests 1000000;\n  default_type application/octet-stream;\n";
    // Each module's temporary folder is moved into d, away from nginx's built-in defaults.
    for (const char* temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"}) {
        conf << "  " << temp << "_temp_path " << d << "/" << temp << ";\n";
    }
    conf << "  server {\n    listen 127.0.0.1:" << port << ";\n    root " << layout.www
         << ";\n  }\n}\n";
    conf.close();
    if (!conf) throw std::runtime_error("cannot write the nginx config");
    // -e names the error log from the start, before the config has been read.
    nginx.Start(
        {FindProgram("nginx"), "-p", d + "/", "-c", d + "/nginx.conf", "-e", d + "/error.log"},
        layout.logs + "/nginx.out", layout.logs + "/nginx.err");
    if (!bench::WaitForListener(port, 5000)) {
        throw std::runtime_error("nginx did not listen on port " + std::to_string(port) + ": " +
                                 ReadText(d + "/error.log") + ReadText(layout.logs + "/nginx.err"));
    }
}

// Starts the service on a port the system chooses; returns that port.
int StartService(ChildProcess& service, const Options& options, const Layout& layout,
                 const std::string& cdnUrl, const std::string& label) {
    const std::string errPath = layout.logs + "/service-" + label + ".err";
    // "--port 0" lets the system pick a free port. The service reports the port on its standard
    // output, which is read line by line below.
    service.Start({options.tool, "resource-service", "--port", "0", "--dir", layout.cache, "--cdn",
                   cdnUrl, "--index", layout.index},
                  "", errPath);
    const std::string prefix = "listening on 127.0.0.1:";
    std::string line;
    while (service.ReadLine(line, 10000)) {
        if (line.compare(0, prefix.size(), prefix) == 0)
            return std::stoi(line.substr(prefix.size()));
    }
    throw std::runtime_error("the service did not start: " + ReadText(errPath));
}

// Runs a program to its end; throws when it fails or outlives `timeoutSeconds`.
std::string RunProgram(const std::vector<std::string>& argv, const Layout& layout,
                       const std::string& label, int timeoutSeconds) {
    const std::string out = layout.logs + "/" + label + ".out";
    const std::string err = layout.logs + "/" + label + ".err";
    ChildProcess program;
    program.Start(argv, out, err);
    const int code = program.Wait(timeoutSeconds * 1000);
    // Checked before the exit code, so a Ctrl-C reports "interrupted" rather than the killed
    // child's status.
    ThrowIfStopped();
    if (code != 0) {
        throw std::runtime_error(label + " ended with " + std::to_string(code) + ": " +
                                 ReadText(err) + ReadText(out));
    }
    return ReadText(out);
}

// --- clients --------------------------------------------------------------------------

std::unique_ptr<ResourceConnection> OpenConnection(int port) {
    auto connection = std::make_unique<ResourceConnection>();
    if (!connection->Open(port)) {
        throw std::runtime_error("cannot connect to the service: " + connection->error());
    }
    return connection;
}

// Asks for `name` and reads the reply; throws unless it is the whole file of `size`
// bytes (and, with `expected`, those bytes).
void GetFile(ResourceConnection& connection, const std::string& name, size_t size,
             const std::vector<uint8_t>* expected = nullptr) {
    bench::FileReply reply;
    // Every request uses a = 0. With one request outstanding, the reply read is the one just asked
    // for.
    if (!connection.Send(bench::GetFileRequest(0, name)) || !connection.ReadReply(reply)) {
        // A failure caused by a stop request is reported as an interruption, not as an I/O error.
        ThrowIfStopped();
        throw std::runtime_error(name + ": " + connection.error());
    }
    if (reply.failed || reply.dataLength != size) {
        throw std::runtime_error(name + ": reply " + (reply.failed ? "failed" : "incomplete") +
                                 ", size " + std::to_string(reply.size));
    }
    // The byte comparison runs only when `expected` is given, so timed loops pass no copy and skip
    // it.
    if (expected && std::memcmp(reply.data, expected->data(), size) != 0) {
        throw std::runtime_error(name + ": the content differs from the file");
    }
}

// Runs `work(thread, connection, deadline)` on one thread per connection, all started
// together; rethrows the first failure after every thread ended.
void RunOnThreads(std::vector<std::unique_ptr<ResourceConnection>>& connections,
                  Clock::time_point deadline,
                  const std::function<void(int, ResourceConnection&, Clock::time_point)>& work) {
    std::vector<std::thread> threads;
    // Each thread writes only its own slot, so no lock is needed. The first non-empty slot in
    // thread order is rethrown, not the earliest failure in time.
    std::vector<std::string> errors(connections.size());
    for (size_t t = 0; t < connections.size(); ++t) {
        threads.emplace_back([&, t] {
            // Catching here keeps an exception from leaving a thread, which would call
            // std::terminate.
            try {
                work(static_cast<int>(t), *connections[t], deadline);
            } catch (const std::exception& e) {
                errors[t] = e.what();
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    ThrowIfStopped();
    for (const std::string& error : errors) {
        if (!error.empty()) throw std::runtime_error(error);
    }
}

// --- 1. hit latency -------------------------------------------------------------------

struct Latency {
    int count = 0;
    double mean = 0, p50 = 0, p99 = 0, max = 0;  // microseconds
};

Latency MeasureLatency(int port, const std::string& name, size_t size, const Plan& plan) {
    auto connection = OpenConnection(port);
    const std::vector<uint8_t> expected = Content(name, size);
    // Warm-up replies are compared byte for byte; measured ones are only checked for size.
    for (int i = 0; i < plan.latencyWarmup; ++i) GetFile(*connection, name, size, &expected);

    std::vector<double> micros;
    micros.reserve(static_cast<size_t>(plan.latencyRequests));
    const auto deadline = After(Clock::now(), plan.latencySeconds);
    while (static_cast<int>(micros.size()) < plan.latencyRequests && Clock::now() < deadline) {
        ThrowIfStopped();
        const auto start = Clock::now();
        GetFile(*connection, name, size);
        micros.push_back(Seconds(Clock::now() - start) * 1e6);
    }
    std::sort(micros.begin(), micros.end());
    // Nearest rank below: index floor(q·n), capped at n − 1. With 2000 samples, p50 is element
    // 1000 and p99 is element 1980.
    const auto at = [&](double q) {
        return micros[std::min(micros.size() - 1, static_cast<size_t>(q * micros.size()))];
    };
    double sum = 0;
    for (double m : micros) sum += m;
    return {static_cast<int>(micros.size()), sum / micros.size(), at(0.50), at(0.99),
            micros.back()};
}

// --- 2. hit throughput ----------------------------------------------------------------

struct Throughput {
    double bytesPerSecond = 0;
    double requestsPerSecond = 0;
    double serverCpu = 0;  // CPU seconds of the server per second of the run
    std::string note;
};

Throughput ServiceThroughput(int port, pid_t service, const Plan& plan) {
    const std::vector<std::string> names = HitNames();
    std::vector<std::unique_ptr<ResourceConnection>> connections;
    for (int t = 0; t < kThroughputConnections; ++t) {
        connections.push_back(OpenConnection(port));
        // One checked reply each before the clock starts.
        const std::string& name = names[static_cast<size_t>(t) % names.size()];
        const std::vector<uint8_t> expected = Content(name, kHitSize);
        GetFile(*connections.back(), name, kHitSize, &expected);
    }
    // One counter per thread, each written only by its own thread.
    std::vector<long> served(connections.size(), 0);
    const double cpuBefore = bench::ProcCpuSeconds(service);
    const auto start = Clock::now();
    const auto deadline = After(start, plan.throughputSeconds);
    RunOnThreads(connections, deadline, [&](int t, ResourceConnection& c, Clock::time_point end) {
        for (size_t i = static_cast<size_t>(t); Clock::now() < end && !bench::StopRequested();
             ++i) {
            GetFile(c, names[i % names.size()], kHitSize);
            ++served[static_cast<size_t>(t)];
        }
    });
    const double elapsed = Seconds(Clock::now() - start);
    const double cpu = bench::ProcCpuSeconds(service) - cpuBefore;
    long requests = 0;
    for (long n : served) requests += n;
    // CPU is the server's CPU seconds over wall seconds: 1.5 s over 5 s gives 0.3, printed as 30%.
    return {static_cast<double>(requests) * kHitSize / elapsed, requests / elapsed, cpu / elapsed,
            ""};
}

// A wrk figure such as "1.52GB" or "26.31MB" (binary units) in bytes.
double ParseWrkBytes(const std::string& text) {
    size_t unitAt = 0;
    // For "1.52GB", stod reads 1.52 and unitAt = 4, so the unit is "GB" and the scale is 2^30.
    // Without a unit, unit[0] is the terminating '\0' of an empty string, and the scale is 1.
    const double value = std::stod(text, &unitAt);
    const std::string unit = text.substr(unitAt);
    const double scale = unit[0] == 'K'   ? kKiB
                         : unit[0] == 'M' ? kMiB
                         : unit[0] == 'G' ? kMiB * 1024.0
                         : unit[0] == 'T' ? kMiB * kMiB
                                          : 1.0;
    return value * scale;
}

// The text after `label` on its line of wrk's report, or "".
std::string WrkField(const std::string& report, const std::string& label) {
    // Takes the first occurrence of the label. For "Requests/sec:   12345.67\n" the result is
    // "12345.67".
    const size_t at = report.find(label);
    if (at == std::string::npos) return "";
    const size_t from = report.find_first_not_of(' ', at + label.size());
    return report.substr(from, report.find('\n', from) - from);
}

Throughput NginxThroughput(const Layout& layout, int port, pid_t nginx, const Plan& plan) {
    // Every request names the next of the 64 files, as the service's clients do.
    const std::string script = layout.root + "/rotate.lua";
    {
        std::ofstream lua(script);
        lua << "local names = {";
        for (const std::string& name : HitNames()) lua << "\"/" << name << "\",";
        // i % #names + 1 cycles through 1..64, Lua arrays being 1-based.
        lua << "}\nlocal i = 0\nrequest = function()\n  i = i % #names + 1\n"
            << "  return wrk.format(\"GET\", names[i])\nend\n";
    }
    const int seconds = plan.throughputSeconds;
    const double cpuBefore = bench::ProcCpuSeconds(nginx);
    const std::string report =
        RunProgram({FindProgram("wrk"), "-c", std::to_string(kThroughputConnections), "-t", "2",
                    "-d", std::to_string(seconds) + "s", "-s", script,
                    "http://127.0.0.1:" + std::to_string(port) + "/"},
                   layout, "wrk", seconds + kProgramSeconds);
    const double cpu = bench::ProcCpuSeconds(nginx) - cpuBefore;
    const std::string transfer = WrkField(report, "Transfer/sec:");
    const std::string requests = WrkField(report, "Requests/sec:");
    if (transfer.empty() || requests.empty()) throw std::runtime_error("wrk said: " + report);
    // CPU is divided by the nominal run length, not by measured wall time as for the service.
    Throughput result{ParseWrkBytes(transfer), std::stod(requests), cpu / seconds, ""};
    // Error counts that wrk prints only when non-zero are carried into the note next to the
    // figure.
    for (const char* trouble : {"Non-2xx or 3xx responses:", "Socket errors:"}) {
        const std::string value = WrkField(report, trouble);
        if (!value.empty()) result.note += std::string(" ") + trouble + " " + value;
    }
    return result;
}

// --- 3. miss path ---------------------------------------------------------------------

// All files asked for at once on one connection, with the cache in `dir` (empty: a
// folder of the cache the service has never written). Seconds until the last reply.
double ServiceMissRun(int port, const std::string& dir, const std::string& cdnUrl) {
    const std::vector<std::string> names = MissNames();
    auto connection = OpenConnection(port);
    // One buffer holding the set-addresses message first and then all 1000 requests, each with its
    // index as `a`. Replies may come in any order, and `a` maps each back to its name.
    std::string requests = bench::SetAddressesRequest(dir, cdnUrl);
    for (size_t i = 0; i < names.size(); ++i) {
        requests += bench::GetFileRequest(static_cast<int32_t>(i), names[i]);
    }
    std::vector<bool> answered(names.size(), false);
    const auto start = Clock::now();
    if (!connection->Send(requests)) throw std::runtime_error(connection->error());
    for (size_t got = 0; got < names.size(); ++got) {
        ThrowIfStopped();
        if (Seconds(Clock::now() - start) > kMissRunBoundSeconds) {
            throw std::runtime_error("downloads still running after " +
                                     std::to_string(kMissRunBoundSeconds) + " s");
        }
        bench::FileReply reply;
        if (!connection->ReadReply(reply)) throw std::runtime_error(connection->error());
        const size_t i = static_cast<size_t>(reply.a);
        // `answered` rejects a second reply for the same index; an out-of-range `a` is rejected
        // before it is used as an index.
        if (i >= names.size() || answered[i]) {
            throw std::runtime_error("reply with an unknown or repeated A " +
                                     std::to_string(reply.a));
        }
        if (reply.failed || reply.dataLength != kMissSize) {
            throw std::runtime_error(names[i] + ": reply " +
                                     (reply.failed ? "failed" : "incomplete"));
        }
        answered[i] = true;
    }
    return Seconds(Clock::now() - start);
}

double CurlMissRun(const Layout& layout, const std::string& config) {
    const auto start = Clock::now();
    // --fail turns an HTTP error into a non-zero exit, which RunProgram throws. The time includes
    // curl's process start.
    RunProgram({FindProgram("curl"), "--parallel", "--parallel-max", "10", "--silent",
                "--show-error", "--fail", "--config", config},
               layout, "curl", kProgramSeconds);
    return Seconds(Clock::now() - start);
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    // With an even count this takes the upper middle value: {1, 2, 3, 4} gives 3. Both plans run
    // at least one run.
    return values[values.size() / 2];
}

// --- 4. memory ------------------------------------------------------------------------

struct Memory {
    long started = 0, idle = 0, served = 0, peak = 0;  // KiB
    int requests = 0;
    double seconds = 0;
};

Memory MeasureMemory(int port, pid_t service, const Plan& plan) {
    Memory m;
    m.started = bench::ProcStatusKiB(service, "VmRSS");
    {
        // Scoped, so the 256 idle connections are closed before the 1 MiB transfers start.
        std::vector<std::unique_ptr<ResourceConnection>> idle;
        for (int i = 0; i < kIdleConnections; ++i) {
            ThrowIfStopped();
            idle.push_back(OpenConnection(port));
        }
        // Each connection was greeted, so the service has taken it over; give its worker
        // a pass to settle before reading.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        m.idle = bench::ProcStatusKiB(service, "VmRSS");
    }

    const std::vector<std::string> names = BigNames(plan.bigFiles);
    std::vector<std::unique_ptr<ResourceConnection>> connections;
    for (int t = 0; t < kBigConnections; ++t) connections.push_back(OpenConnection(port));
    std::atomic<int> next{0}, done{0};
    const auto start = Clock::now();
    const auto deadline = After(start, plan.bigSeconds);
    RunOnThreads(connections, deadline, [&](int, ResourceConnection& c, Clock::time_point end) {
        // The shared atomic hands out request numbers across the threads until bigRequests is
        // reached. With 20 files, request 37 asks for file 17.
        for (int i = next++; i < plan.bigRequests && Clock::now() < end && !bench::StopRequested();
             i = next++) {
            GetFile(c, names[static_cast<size_t>(i) % names.size()], kMiB);
            ++done;
        }
    });
    m.requests = done;
    m.seconds = Seconds(Clock::now() - start);
    m.served = bench::ProcStatusKiB(service, "VmRSS");
    // VmHWM is the process's peak resident size since it started, which is why this part uses a
    // fresh service.
    m.peak = bench::ProcStatusKiB(service, "VmHWM");
    return m;
}

// --- the run --------------------------------------------------------------------------

void PrintTitle(const std::string& title) { std::printf("\n%s\n", title.c_str()); }

// The attribute lets GCC and Clang check the arguments against the format. Results longer than 255
// characters are truncated.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

void ReportLatency(int port, const Plan& plan) {
    PrintTitle("1. Hit latency: 1 connection, one request outstanding, cached 4 KiB file");
    std::printf("   %-12s %9s %9s %9s %9s %9s   %s\n", "file", "requests", "mean us", "p50 us",
                "p99 us", "max us", "goal");
    for (const char* name : {"hit/4k.dat", "hit/4k.png"}) {
        const Latency l = MeasureLatency(port, name, 4 * kKiB, plan);
        std::printf("   %-12s %9d %9.1f %9.1f %9.1f %9.1f   p50 < 200 us, p99 < 1000 us\n", name,
                    l.count, l.mean, l.p50, l.p99, l.max);
        std::fflush(stdout);
    }
}

void ReportThroughput(const Layout& layout, int port, pid_t service, int nginxPort, pid_t nginx,
                      const Plan& plan) {
    PrintTitle(
        Format("2. Hit throughput: cached 64 KiB files (%d rotating), %d connections "
               "with one request outstanding, %d s",
               kHitFiles, kThroughputConnections, plan.throughputSeconds));
    std::printf("   %-30s %10s %11s %11s\n", "server (client)", "MiB/s", "requests/s",
                "server CPU");
    const Throughput own = ServiceThroughput(port, service, plan);
    std::printf("   %-30s %10.1f %11.0f %10.0f%%\n", "service (32 threads)",
                own.bytesPerSecond / kMiB, own.requestsPerSecond, own.serverCpu * 100);
    std::fflush(stdout);
    const Throughput web = NginxThroughput(layout, nginxPort, nginx, plan);
    std::printf("   %-30s %10.1f %11.0f %10.0f%%%s\n", "nginx (wrk -c 32 -t 2)",
                web.bytesPerSecond / kMiB, web.requestsPerSecond, web.serverCpu * 100,
                web.note.c_str());
    std::printf("   %-30s %10.2f   goal >= 1.0 (wrk's Transfer/sec includes headers)\n",
                "ratio service/nginx", own.bytesPerSecond / web.bytesPerSecond);
    std::fflush(stdout);
}

void ReportMiss(const Layout& layout, int port, const std::string& cdnUrl, const Plan& plan) {
    PrintTitle(Format("3. Miss path: %d files of 16 KiB from nginx, empty cache, median of %d",
                      kMissFiles, plan.missRuns));
    const std::string curlConfig = layout.root + "/curl.conf";
    {
        std::ofstream conf(curlConfig);
        for (const std::string& name : MissNames()) {
            // cdnUrl ends in '/', so each url is the nginx base plus "miss/16k-0000.dat" and so
            // on. Each body is discarded to /dev/null.
            conf << "url = \"" << cdnUrl << name << "\"\noutput = \"/dev/null\"\n";
        }
    }
    std::vector<double> ownRuns, curlRuns;
    for (int run = 0; run < plan.missRuns; ++run) {
        // A folder of the cache never written before: every request is a miss.
        const std::string dir = layout.cache + "/miss-run-" + std::to_string(run);
        ownRuns.push_back(ServiceMissRun(port, dir, cdnUrl));
        // The service and curl alternate within each run, so both see the same machine conditions.
        curlRuns.push_back(CurlMissRun(layout, curlConfig));
    }
    const double own = Median(ownRuns), curl = Median(curlRuns);
    std::printf("   %-52s %9s\n", "client", "wall ms");
    std::printf("   %-52s %9.1f\n", "service, 1 connection, 1000 requests pipelined", own * 1000);
    std::printf("   %-52s %9.1f\n", "curl --parallel --parallel-max 10 (process included)",
                curl * 1000);
    std::printf("   %-52s %9.2f   goal <= 1.2\n", "ratio service/curl", own / curl);
    std::fflush(stdout);
}

void ReportMemory(int port, pid_t service, const Plan& plan) {
    PrintTitle("4. Service memory: VmRSS of a service started for this part");
    const Memory m = MeasureMemory(port, service, plan);
    std::printf("   %-58s %9s\n", "state", "KiB");
    std::printf("   %-58s %9ld\n", "right after start", m.started);
    std::printf("   %-58s %9ld   (+%.1f KiB per connection)\n",
                "256 idle verified connections open", m.idle,
                static_cast<double>(m.idle - m.started) / kIdleConnections);
    const std::string served = Format("after %d replies of 1 MiB (%d files, %d connections)",
                                      m.requests, plan.bigFiles, kBigConnections);
    // Each reply is 1 MiB, so replies per second equals MiB per second.
    std::printf("   %-58s %9ld   (%.0f MiB/s)\n", served.c_str(), m.served, m.requests / m.seconds);
    std::printf("   %-58s %9ld\n", "peak (VmHWM)", m.peak);
}

void Run(const Options& options) {
    const Plan& plan = options.quick ? kQuickPlan : kFullPlan;
    const auto runStart = Clock::now();
    bench::TempDir temp("resource-service-bench");
    const std::string& root = temp.path();
    // The index is a file at the root, so it is not among the folders created below.
    const Layout layout{
        root, root + "/www", root + "/cache", root + "/index.bin", root + "/nginx", root + "/logs"};
    for (const std::string& dir : {layout.www, layout.cache, layout.nginx, layout.logs}) {
        fs::create_directories(dir);
    }

    std::printf("resource service benchmark (%s run)\n", options.quick ? "quick" : "full");
    std::printf("  service: %s\n  machine: %u CPUs, shared by the clients, the service and nginx\n",
                options.tool.c_str(), std::thread::hardware_concurrency());
    std::printf("  files: *.dat are checked by CRC-32, *.png by size; service log off\n");
    std::fflush(stdout);

    DataSetWriter data(layout);
    // The 4 KiB and 1 MiB files are only in the cache; the hit files are in both places; the miss
    // files are only on nginx.
    data.Add("hit/4k.dat", 4 * kKiB, false, true);
    data.Add("hit/4k.png", 4 * kKiB, false, true);
    for (const std::string& name : HitNames()) data.Add(name, kHitSize, true, true);
    for (const std::string& name : MissNames()) data.Add(name, kMissSize, true, false);
    for (const std::string& name : BigNames(plan.bigFiles)) data.Add(name, kMiB, false, true);
    data.WriteIndex();

    // Declared after the directory, so the children end before it is removed.
    ChildProcess nginx, service;
    const int nginxPort = bench::FreeLoopbackPort();
    StartNginx(nginx, layout, nginxPort);
    const std::string cdnUrl = "http://127.0.0.1:" + std::to_string(nginxPort) + "/";

    // This service instance serves parts 1 to 3 and is stopped before the memory part. The same
    // ChildProcess object is reused for that part.
    const int port = StartService(service, options, layout, cdnUrl, "main");
    ReportLatency(port, plan);
    ReportThroughput(layout, port, service.pid(), nginxPort, nginx.pid(), plan);
    ReportMiss(layout, port, cdnUrl, plan);
    service.Stop();

    // Memory is read from a service that has served nothing before.
    const int memoryPort = StartService(service, options, layout, cdnUrl, "memory");
    ReportMemory(memoryPort, service.pid(), plan);

    std::printf("\ntotal %.1f s\n", Seconds(Clock::now() - runStart));
}

std::string DefaultTool() {
    // The benchmark sits in BUILD/bench, launcher-tool in BUILD/bin.
    std::error_code error;
    // The error_code form does not throw. On failure `self` is empty and the result is
    // "bin/launcher-tool", which main's access check then rejects. /build/bench/x gives
    // /build/bin/launcher-tool.
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    return (self.parent_path().parent_path() / "bin" / "launcher-tool").string();
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    options.tool = DefaultTool();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--quick") {
            options.quick = true;
        } else if (arg == "--tool" && i + 1 < argc) {
            options.tool = argv[++i];
        } else {
            std::fprintf(stderr, "usage: %s [--quick] [--tool PATH-OF-launcher-tool]\n", argv[0]);
            return 2;
        }
    }
    if (access(options.tool.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "resource_service_bench: no launcher-tool at %s (use --tool)\n",
                     options.tool.c_str());
        return 2;
    }
    // Installed before any child is started, so a Ctrl-C during Run leads to an orderly unwind.
    bench::InstallStopHandlers();
    try {
        Run(options);
    } catch (const std::exception& e) {
        // Flushing stdout first keeps the figures already measured ahead of the error message.
        std::fflush(stdout);
        std::fprintf(stderr, "resource_service_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
