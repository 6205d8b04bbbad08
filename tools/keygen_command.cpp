// launcher-tool keygen: makes the Ed25519 key pair that signs updates. The
// private key goes to a file readable by its owner only; the public key is
// printed in the form of cg.txt's `updateKey` (and of the build's
// LAUNCHER_UPDATE_KEY).
#include <ostream>

#include "config/files.h"
#include "tools/commands.h"
#include "update/update_signature.h"

namespace tools {

int RunKeygen(const Args& args, std::ostream& out, std::ostream& err) {
    static const char kUsage[] = "usage: launcher-tool keygen -o KEY\n";
    if (args.size() != 2 || args[0] != "-o" || args[1].empty()) {
        err << kUsage;
        return 2;
    }
    const std::string& path = args[1];
    // An existing key may be the only copy of the one the clients trust.
    if (config::FileExists(path)) {
        err << "keygen: " << path << " exists; it is left as it is\n";
        return 2;
    }
    std::string pem, error;
    std::vector<uint8_t> publicKey;
    if (!update::GenerateKeyPair(pem, publicKey, error)) {
        err << "keygen: " << error << "\n";
        return 1;
    }
    const std::vector<uint8_t> bytes(pem.begin(), pem.end());
    if (!config::WriteFileAtomically(path, {bytes}, 0600, true, &error)) {
        err << "keygen: " << error << "\n";
        return 1;
    }
    out << update::EncodeBase64(publicKey.data(), publicKey.size()) << "\n";
    return 0;
}

}  // namespace tools
