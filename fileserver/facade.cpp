/*
 * Holds the one process-wide session server and a token object, and forwards the application's
 * calls to the server, the hash index, the suffix list, check values, atomic file writes and the
 * movie cipher. FileSrvStart creates the server lazily, and the setters that act on it do nothing
 * until then. FileSrvShutdown undoes all of it, so a later start builds a fresh server.
 */
#include "fileserver/facade.h"

#include <memory>

#include "config/files.h"
#include "fileserver/check_value.h"
#include "fileserver/hash_dictionary.h"
#include "fileserver/movie_cipher.h"
#include "fileserver/session_server.h"
#include "orvex/log.h"

namespace fileserver {
namespace {

std::unique_ptr<CSessionServer> fileServer;
std::unique_ptr<int> facadeObject;

}  // namespace

void* FileSrvInstance() {
    if (!facadeObject) facadeObject = std::make_unique<int>(0);
    return facadeObject.get();
}

CSessionServer* FileSrvServer() { return fileServer.get(); }

int FileSrvStart(int firstPort) {
    if (!fileServer) fileServer = std::make_unique<CSessionServer>();
    // stopped == 0 means the server already runs: its bound port is returned and no other port is
    // tried.
    if (fileServer->stopped == 0) return fileServer->BoundPort();
    // Loopback only: the service is for the movie on this machine.
    fileServer->SetBindAddress("localhost");
    fileServer->SetServiceName("FileSrv");
    for (int port = firstPort; port < firstPort + kPortRange; ++port) {
        fileServer->SetPort(port);
        if (fileServer->Start() == 1) {
            orvex::LogMessage(orvex::kLogInfo, "bind port %d", port);
            return fileServer->BoundPort();
        }
        // A failed port is stopped before the next is tried. Example: firstPort 8000 tries 8000
        // through 8199 and then gives -2.
        fileServer->Stop();
    }
    return -2;
}

int FileSrvStartWorker() { return fileServer ? fileServer->StartWorkThread() : 0; }

void FileSrvSetLocalDir(const std::string& dir) {
    if (fileServer) fileServer->SetDefaultLocalDir(dir);
}

void FileSrvSetRemoteUrl(const std::string& url) {
    if (fileServer) fileServer->SetDefaultResourceUrl(url);
}

void FileSrvSetAllowedOrigins(const std::vector<std::string>& origins) {
    if (fileServer) fileServer->SetAllowedOrigins(origins);
}

bool FileSrvLoadHashDict(const std::string& path) { return LoadHashDict(path); }

void FileSrvSetSuffixes(const std::string& list) { SetSuffixes(list); }

uint32_t FileSrvCheckValue(const std::string& path, const void* data, int length, bool scrambled) {
    // A zero or negative length passes no bytes, so the file at `path` is read instead.
    return CheckValue(path, data, length > 0 ? static_cast<size_t>(length) : 0, scrambled);
}

bool FileSrvWriteFile(const std::string& path, const void* data, int length) {
    // Null data is accepted only with length 0, which writes an empty file.
    if (length < 0 || (data == nullptr && length > 0)) return false;
    std::string error;
    if (config::WriteFileAtomically(path, {{data, static_cast<size_t>(length)}}, 0644, false,
                                    &error)) {
        return true;
    }
    orvex::LogMessage(orvex::kLogError, "%s", error.c_str());
    return false;
}

int FileSrvDecrypt(const uint8_t* input, int length, const std::string& key, uint8_t* output) {
    return DecryptMovie(input, length, key, output);
}

void FileSrvShutdown() {
    // The server is shut down before the index and suffix list are reset, since its sessions use
    // both.
    if (fileServer) {
        fileServer->Shutdown();
        fileServer.reset();
    }
    facadeObject.reset();
    // A later start then begins from the default list, not the one set before.
    SetSuffixes(kDefaultSuffixes);
    FreeHashDict();
}

}  // namespace fileserver
