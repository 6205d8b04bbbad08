// launcher-tool sign: signs an update executable with the private key made by
// keygen and writes the signature (64 bytes) beside it as FILE.sig, where the
// launcher fetches it (exeUrl + ".sig").
#include <ostream>

#include "config/files.h"
#include "tools/commands.h"
#include "update/update_signature.h"

namespace tools {

int RunSign(const Args& args, std::ostream& out, std::ostream& err) {
    static const char kUsage[] = "usage: launcher-tool sign --key KEY FILE\n";
    if (args.size() != 3 || args[0] != "--key") {
        err << kUsage;
        return 2;
    }
    const std::string& file = args[2];
    std::vector<uint8_t> key, bytes, signature, publicKey;
    std::string error;
    if (!config::ReadWholeFile(args[1], key, &error) ||
        !config::ReadWholeFile(file, bytes, &error)) {
        err << "sign: " << error << "\n";
        return 2;
    }
    if (!update::SignBytes(std::string(key.begin(), key.end()), bytes.data(), bytes.size(),
                           signature, publicKey, error)) {
        err << "sign: " << args[1] << ": " << error << "\n";
        return 2;
    }
    if (!config::WriteFileAtomically(file + ".sig", {signature}, 0644, true, &error)) {
        err << "sign: " << error << "\n";
        return 1;
    }
    out << file << ".sig written; clients need updateKey="
        << update::EncodeBase64(publicKey.data(), publicKey.size()) << "\n";
    return 0;
}

}  // namespace tools
