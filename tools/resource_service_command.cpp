// launcher-tool resource-service: runs the local resource service on its own,
// for game developers and tests.
#include <signal.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "fileserver/facade.h"
#include "fileserver/protocol_constants.h"
#include "http/curl_http_client.h"
#include "orvex/log_file.h"
#include "tools/commands.h"
#include "tools/json_writer.h"

namespace tools {
namespace {

constexpr char kUsage[] =
    "usage: launcher-tool resource-service [--port P] [--dir DIR] [--cdn URL] [--index FILE]\n"
    "                                      [--suffix LIST] [--origin ORIGIN]... [--log FILE]\n"
    "       launcher-tool resource-service --protocol-info\n";

// Eight uppercase hex digits with a 0x prefix, so 255 gives "0x000000FF".
std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

// The service's protocol constants are printed as one JSON object. The two four-byte markers are
// taken as exactly four characters each, so no terminator is needed.
void WriteProtocolInfo(std::ostream& out) {
    JsonWriter json;
    json.BeginObject();
    // std::string(ptr, 4) copies exactly four bytes, whatever follows them.
    json.Field("clientCheck", std::string(fileserver::kClientCheck, 4));
    json.Field("greeting", std::string(fileserver::kGreeting, 4));
    json.Field("frameMark", Hex(fileserver::kFrameMark));
    json.Field("maxFramePayload", static_cast<int64_t>(fileserver::kMaxFramePayload));
    json.Key("cacheMask").BeginArray();
    for (uint32_t word : fileserver::kCacheScrambleMask) json.String(Hex(word));
    json.EndArray();
    json.Field("cacheScrambleBytes", static_cast<int64_t>(fileserver::kCacheScrambleBytes));
    json.Key("movieMask").BeginArray();
    for (uint32_t word : fileserver::kMovieMask) json.String(Hex(word));
    json.EndArray();
    json.Field("playerOrigin", fileserver::kPlayerOrigin);
    json.EndObject();
    out << json.Text();
}

}  // namespace

int RunResourceService(const Args& args, std::ostream& out, std::ostream& err) {
    // This is the starting port. The port actually bound comes back from FileSrvStart and is the
    // one printed.
    int port = 9800;
    std::string dir, cdn, index, suffix, logFile;
    std::vector<std::string> origins;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        // --protocol-info returns as soon as it is reached. Options after it are never parsed, and
        // earlier ones have no effect.
        if (a == "--protocol-info") {
            WriteProtocolInfo(out);
            return 0;
        } else if (a == "--port" && hasValue) {
            const std::string value = args[++i];
            char* end = nullptr;
            const long parsed = std::strtol(value.c_str(), &end, 10);
            // Port 0 passes this check; the range is 0 to 65535.
            if (value.empty() || *end != '\0' || parsed < 0 || parsed > 65535) {
                err << "resource-service: --port takes a number from 0 to 65535\n";
                return 2;
            }
            port = static_cast<int>(parsed);
        } else if (a == "--dir" && hasValue)
            dir = args[++i];
        else if (a == "--cdn" && hasValue)
            cdn = args[++i];
        else if (a == "--index" && hasValue)
            index = args[++i];
        else if (a == "--suffix" && hasValue)
            suffix = args[++i];
        else if (a == "--origin" && hasValue)
            origins.push_back(args[++i]);
        else if (a == "--log" && hasValue)
            logFile = args[++i];
        else {
            err << "resource-service: unexpected argument " << a << "\n" << kUsage;
            return 2;
        }
    }
    // The log hook is installed first, so messages from the steps below go to the file.
    if (!logFile.empty() && !orvex::InstallFileLogHook(logFile)) {
        err << "resource-service: cannot write " << logFile << "\n";
        return 2;
    }

    // SIGINT and SIGTERM are taken by sigwait below, not by a handler.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // The signals are blocked before the HTTP client starts, so its threads inherit the mask and
    // leave the signals to sigwait.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    http::CCurlHttpClient* client = http::CCurlHttpClient::Instance();
    if (client == nullptr || !client->Start()) {
        err << "resource-service: the HTTP client cannot start\n";
        return 1;
    }
    // The suffixes and the index are set before the service starts listening. An empty option
    // keeps the service's default.
    if (!suffix.empty()) fileserver::FileSrvSetSuffixes(suffix);
    if (!index.empty() && !fileserver::FileSrvLoadHashDict(index)) {
        err << "resource-service: cannot read the index " << index << "\n";
        http::CCurlHttpClient::Shutdown();
        return 2;
    }
    const int bound = fileserver::FileSrvStart(port);
    // A value of zero or less means no port could be bound.
    if (bound <= 0) {
        err << "resource-service: no free port from " << port << " on\n";
        http::CCurlHttpClient::Shutdown();
        return 1;
    }
    // Folder, content server and allowed origins are applied after the port is bound and before
    // the worker starts.
    if (!dir.empty()) fileserver::FileSrvSetLocalDir(dir);
    if (!cdn.empty()) fileserver::FileSrvSetRemoteUrl(cdn);
    if (!origins.empty()) fileserver::FileSrvSetAllowedOrigins(origins);
    fileserver::FileSrvStartWorker();
    out << "listening on 127.0.0.1:" << bound << std::endl;

    int signal = 0;
    // This blocks until SIGINT or SIGTERM; the signal number is not used.
    sigwait(&stopSignals, &signal);
    // The service answers downloads through the HTTP client: stop it first.
    fileserver::FileSrvShutdown();
    http::CCurlHttpClient::Shutdown();
    // The hook is removed last, so messages logged during shutdown still reach the file.
    orvex::RemoveFileLogHook();
    return 0;
}

}  // namespace tools
