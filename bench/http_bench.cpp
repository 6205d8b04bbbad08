// The HTTP client measured against a real content server (scripts/bench-http.sh starts
// nginx and runs curl beside it). Prints figures only.
//
//   http_bench fetch URL_LIST OUT_DIR|-   every URL of the list (one per line) through the
//                                         client, ten at a time; with OUT_DIR the bodies
//                                         are stored in the cache's form, with - dropped
//   http_bench latency URL COUNT          AddRequest to callback on an idle client, and one
//                                         reused libcurl easy handle as the baseline
//   http_bench free-port                  a free 127.0.0.1 port
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "http/curl_http_client.h"

namespace {

using Clock = std::chrono::steady_clock;

// Covers every thread of the process, so the client's transfer thread is included.
double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double Seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// Counts what the client delivers; DispatchResponses runs on the bench's main thread.
class Counter : public http::CCObject {
public:
    // Touched only by callbacks run from DispatchResponses on the main thread, so no lock is
    // needed.
    size_t delivered = 0;
    size_t failed = 0;
    uint64_t bytes = 0;
    void OnResponse(http::CCurlHttpResponse* response) {
        ++delivered;
        if (!response->IsSuccess()) ++failed;
        bytes += response->body.size();
    }
};

int Fetch(const std::string& listPath, const std::string& outDir) {
    std::vector<std::string> urls;
    std::ifstream list(listPath);
    for (std::string line; std::getline(list, line);) {
        // Empty lines are skipped; the list's order is the order requests are added.
        if (!line.empty()) urls.push_back(line);
    }
    http::CCurlHttpClient* client = http::CCurlHttpClient::Instance();
    if (client == nullptr || !client->Start()) return 1;

    Counter counter;
    const double cpuBefore = CpuSeconds();
    const Clock::time_point start = Clock::now();
    // Every request is added before any answer is dispatched; the client, not this loop, limits
    // how many run at once.
    for (const std::string& url : urls) {
        auto* request = new http::CCurlHttpRequest();
        request->SetUrl(url);
        request->SetMethod(http::kHttpGet);
        request->SetCallback(&counter, &Counter::OnResponse);
        request->SetSaveToFile(outDir != "-");
        if (outDir != "-") request->localPath = outDir + url.substr(url.find('/', 8));
        client->AddRequest(request);
    }
    // Pumps the client every 1 ms until each request has been answered, failures included.
    while (counter.delivered < urls.size()) {
        client->DispatchResponses();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    client->WaitForWrites(600000);
    // Taken after WaitForWrites returns, so the figures include whatever it waited for.
    const double wall = Seconds(start);
    const double cpu = CpuSeconds() - cpuBefore;
    http::CCurlHttpClient::Shutdown();
    std::printf("%zu files %.1f MiB wall %.3f s cpu %.3f s failed %zu\n", counter.delivered,
                static_cast<double>(counter.bytes) / 1048576.0, wall, cpu, counter.failed);
    return counter.failed == 0 ? 0 : 1;
}

// Delivered on the transfer thread, so the figure is the client's own path: queue, wake,
// start, transfer, completion, callback.
class Waiter : public http::CCObject {
public:
    // Runs on the transfer thread, hence the mutex and condition variable; Wait resets done_, so
    // one Waiter serves each request in turn.
    void OnResponse(http::CCurlHttpResponse*) {
        std::lock_guard<std::mutex> guard(mutex_);
        done_ = true;
        wake_.notify_one();
    }
    void Wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return done_; });
        done_ = false;
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
};

void PrintMicroseconds(const char* what, std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    const auto at = [&samples](double q) {
        // Index q × (n − 1), truncated: with 10 samples the median is index 4, p90 index 8 and min
        // index 0.
        return samples[static_cast<size_t>(q * static_cast<double>(samples.size() - 1))] * 1e6;
    };
    std::printf("%-28s median %7.0f us  p90 %7.0f us  min %7.0f us\n", what, at(0.5), at(0.9),
                at(0.0));
}

// Returning the full byte count tells libcurl the body was consumed.
size_t Discard(char*, size_t size, size_t count, void*) { return size * count; }

int Latency(const std::string& url, int count) {
    http::CCurlHttpClient* client = http::CCurlHttpClient::Instance();
    if (client == nullptr || !client->Start()) return 1;
    Waiter waiter;
    std::vector<double> samples;
    // Runs count + 1 requests; the first, which opens the connection, is not sampled, leaving
    // `count` samples.
    for (int i = 0; i <= count; ++i) {
        auto* request = new http::CCurlHttpRequest();
        request->SetUrl(url);
        request->SetMethod(http::kHttpGet);
        request->SetSaveToFile(false);
        request->SetDeliverOnTransferThread(true);
        request->SetCallback(&waiter, &Waiter::OnResponse);
        const Clock::time_point start = Clock::now();
        client->AddRequest(request);
        waiter.Wait();
        if (i > 0) samples.push_back(Seconds(start));  // the first one opens the connection
        // The pause lets the client go idle, so each sample includes waking it.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the client goes idle
    }
    http::CCurlHttpClient::Shutdown();
    PrintMicroseconds("client AddRequest->callback", samples);

    curl_global_init(CURL_GLOBAL_ALL);
    // The baseline reuses one easy handle, so its connection stays open between the same number of
    // requests.
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Discard);
    samples.clear();
    for (int i = 0; i <= count; ++i) {
        const Clock::time_point start = Clock::now();
        curl_easy_perform(easy);
        if (i > 0) samples.push_back(Seconds(start));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    curl_easy_cleanup(easy);
    curl_global_cleanup();
    PrintMicroseconds("libcurl easy, reused handle", samples);
    return 0;
}

int FreePort() {
    const int sock = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // Unlike bench::FreeLoopbackPort, failure is an exit status of 1 and success prints the
        // port.
        return 1;
    }
    close(sock);
    std::printf("%d\n", ntohs(address.sin_port));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Drops the program's name, so args[0] is the subcommand.
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "fetch") return Fetch(args[1], args[2]);
    if (args.size() == 3 && args[0] == "latency") return Latency(args[1], std::stoi(args[2]));
    if (args.size() == 1 && args[0] == "free-port") return FreePort();
    std::fprintf(stderr,
                 "usage: http_bench fetch URL_LIST OUT_DIR|-\n"
                 "       http_bench latency URL COUNT\n"
                 "       http_bench free-port\n");
    return 2;
}
