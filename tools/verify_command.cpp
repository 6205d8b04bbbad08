// launcher-tool verify: checks an update executable against its signature the
// way the launcher will, with the public key (--pubkey, as in cg.txt) or the
// private key file (--key).
#include <ostream>

#include "config/files.h"
#include "tools/commands.h"
#include "update/update_signature.h"

namespace tools {
namespace {

constexpr char kUsage[] =
    "usage: launcher-tool verify (--pubkey BASE64 | --key KEY) [--sig SIG] FILE\n";

struct Options {
    std::string pubkey, keyFile, sig, file;
};

bool Parse(const Args& args, Options& options) {
    for (size_t i = 0; i < args.size(); ++i) {
        const bool hasValue = i + 1 < args.size();
        if (args[i] == "--pubkey" && hasValue) {
            options.pubkey = args[++i];
        } else if (args[i] == "--key" && hasValue) {
            options.keyFile = args[++i];
        } else if (args[i] == "--sig" && hasValue) {
            options.sig = args[++i];
        } else if (options.file.empty() && !args[i].empty() && args[i][0] != '-') {
            options.file = args[i];
        } else {
            return false;
        }
    }
    if (options.sig.empty()) options.sig = options.file + ".sig";
    return !options.file.empty() && (options.pubkey.empty() != options.keyFile.empty());
}

// The public key from --pubkey, or derived from the private key of --key.
bool PublicKey(const Options& options, std::vector<uint8_t>& key, std::string& error) {
    if (!options.pubkey.empty()) return update::DecodePublicKey(options.pubkey, key, error);
    std::vector<uint8_t> pem, unused;
    return config::ReadWholeFile(options.keyFile, pem, &error) &&
           update::SignBytes(std::string(pem.begin(), pem.end()), nullptr, 0, unused, key, error);
}

}  // namespace

int RunVerify(const Args& args, std::ostream& out, std::ostream& err) {
    Options options;
    if (!Parse(args, options)) {
        err << kUsage;
        return 2;
    }
    std::vector<uint8_t> key, bytes, signature;
    std::string error;
    if (!PublicKey(options, key, error) || !config::ReadWholeFile(options.file, bytes, &error) ||
        !config::ReadWholeFile(options.sig, signature, &error)) {
        err << "verify: " << error << "\n";
        return 2;
    }
    if (!update::VerifySignature(key, bytes.data(), bytes.size(), signature)) {
        err << "verify: " << options.file << ": the signature does not match\n";
        return 1;
    }
    out << options.file << ": signature valid\n";
    return 0;
}

}  // namespace tools
