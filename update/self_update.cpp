// SelfUpdater: version check, signed download and arming of the swap.
#include "update/self_update.h"

#include <unistd.h>

#include <climits>

#include "app/request_kinds.h"
#include "config/files.h"
#include "orvex/log.h"
#include "platform/executable_path.h"
#include "update/update_rules.h"
#include "update/update_script.h"
#include "update/update_signature.h"

namespace update {
namespace {

// Keeps the trailing slash so that kBackupName can be appended directly: "/opt/l/launcher" gives
// "/opt/l/".
std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

}  // namespace

SelfUpdater::SelfUpdater(app::IAppServices& app, std::string serverHost, int serverPort,
                         std::string versionUrl)
    : app_(app),
      versionPath(std::move(versionUrl)),
      server(std::move(serverHost)),
      port(serverPort) {}

void SelfUpdater::Start() {
    // Set before sending so that an answer on the dispatch thread already finds kWaitingVersion.
    state_ = State::kWaitingVersion;
    app_.SendRequest(app::kRequestVersion, BuildUpdateUrl(server, port, versionPath));
}

// Each request kind is paired with the one state that awaits it, so a late, repeated or foreign
// answer does nothing. After Finish every answer is ignored.
void SelfUpdater::OnResponse(int kind, bool success, const uint8_t* body, size_t length) {
    if (kind == app::kRequestVersion && state_ == State::kWaitingVersion) {
        OnVersion(success, body, length);
    } else if (kind == app::kRequestSignature && state_ == State::kWaitingSignature) {
        OnSignature(success, body, length);
    } else if (kind == app::kRequestExecutable && state_ == State::kDownloading) {
        OnExecutable(success, body, length);
    }
}

// A null why ends the update without an error line, for cases that are logged elsewhere or are not
// failures. kFinished is final for this run.
void SelfUpdater::Finish(const char* why) {
    state_ = State::kFinished;
    if (why != nullptr) orvex::LogMessage(orvex::kLogError, "update: %s", why);
}

void SelfUpdater::OnVersion(bool success, const uint8_t* body, size_t length) {
    if (!success) return Finish("no version text from the update server");
    // A null body gives empty text, which parses as 0.0 and so is never newer.
    const std::string remoteText(reinterpret_cast<const char*>(body), body ? length : 0);
    const Version local = ParseVersion(app_.Config().version);
    const Version remote = ParseVersion(remoteText);
    // Equal versions and a lower server version both stop here. For example, a local 2.3 stops
    // against a remote 2.3 or 1.9.
    if (!IsNewerVersion(local, remote)) {
        orvex::LogMessage(orvex::kLogInfo, "update: version %d.%d is current (server has %d.%d)",
                          local.major, local.minor, remote.major, remote.minor);
        return Finish(nullptr);
    }
    std::string error;
    // The key is decoded only once an update exists, and without a usable key nothing is
    // downloaded.
    if (!DecodePublicKey(TrustedUpdateKey(app_.Config().updateKey), key_, error)) {
        orvex::LogMessage(orvex::kLogError, "update to %d.%d refused: %s", remote.major,
                          remote.minor, error.c_str());
        return Finish(nullptr);
    }
    orvex::LogMessage(orvex::kLogInfo, "update: version %d.%d available (running %d.%d)",
                      remote.major, remote.minor, local.major, local.minor);
    state_ = State::kWaitingSignature;
    app_.SendRequest(app::kRequestSignature,
                     BuildUpdateUrl(server, port, app_.Config().exeUrl + ".sig"));
}

void SelfUpdater::OnSignature(bool success, const uint8_t* body, size_t length) {
    // The signature must be exactly kSignatureSize bytes before the executable is requested at
    // all.
    if (!success || body == nullptr || length != kSignatureSize) {
        return Finish("refused: the update server has no valid signature for the executable");
    }
    signature_.assign(body, body + length);
    state_ = State::kDownloading;
    app_.SendRequest(app::kRequestExecutable, BuildUpdateUrl(server, port, app_.Config().exeUrl));
}

void SelfUpdater::OnExecutable(bool success, const uint8_t* body, size_t length) {
    if (!success || body == nullptr || length == 0) {
        return Finish("the new executable was not received");
    }
    // Oversized bodies are refused before anything is written to disk.
    if (length > static_cast<size_t>(INT_MAX)) return Finish("the new executable is too large");
    const std::string path =
        DownloadPath(app_.GetResourceDir(), SystemTick(), app_.Config().exeUrl);
    if (!config::WriteFileAtomically(path, {{body, length}}, 0644, true)) {
        return Finish("the new executable cannot be stored");
    }
    // Set before verifying because VerifyDownload reads the file at this path.
    download_ = path;
    if (!VerifyDownload()) {
        ::unlink(path.c_str());
        // Cleared so that DownloadFile() reports "" again once the file is deleted.
        download_.clear();
        return Finish("refused: the new executable does not match its signature; deleted");
    }
    // A script that cannot be written leaves the verified download in place
    // and the program running as it is.
    if (!WriteScript()) return Finish("the update script cannot be written");
    // The exit sequence is told to run the script before the quit handler runs, so the flag is
    // already set when the application ends.
    app_.SetRunUpdateOnExit();
    state_ = State::kArmed;
    orvex::LogMessage(orvex::kLogInfo, "update: %s verified; it replaces the program at exit",
                      path.c_str());
    // The quit handler is optional. Without one the update stays armed until the application ends
    // by other means.
    if (quit_) quit_();
}

bool SelfUpdater::VerifyDownload() {
    // What is checked is what lies on disk, the bytes the swap will install.
    std::vector<uint8_t> bytes;
    // A read failure and a signature mismatch both give false, and both delete the download in
    // OnExecutable.
    return config::ReadWholeFile(download_, bytes) &&
           VerifySignature(key_, bytes.data(), bytes.size(), signature_);
}

bool SelfUpdater::WriteScript() {
    // An empty exePath_ or a pid_ of 0 means the setter was not called, so the running program and
    // this process are used.
    const std::string target = exePath_.empty() ? platform::ExecutablePath() : exePath_;
    if (target.empty()) return false;
    SwapPaths paths;
    paths.download = download_;
    paths.target = target;
    paths.backup = DirectoryOf(target) + kBackupName;
    const std::string text = BuildUpdateScript(paths, pid_ != 0 ? pid_ : ::getpid());
    const std::string script = app_.GetResourceDir() + kUpdateScriptName;
    // The script is stored in the resource directory, under the platform's script name.
    return config::WriteFileAtomically(script, {text}, 0644, true);
}

}  // namespace update
