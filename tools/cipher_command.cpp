// launcher-tool cipher / decipher: enciphers a game movie for publishing, the way the
// game window deciphers it with the deployment's aesKey, and deciphers one to check it.
#include <ostream>

#include "config/files.h"
#include "config/launcher_config.h"
#include "fileserver/movie_cipher.h"
#include "tools/commands.h"
#include "tools/deployment_config.h"

namespace tools {
namespace {

// The launcher only accepts an aesKey of this length.
constexpr size_t kMovieKeyLength = 16;

// Both subcommands go through here; name only labels the messages. Exactly one of --key and --exe
// is allowed. With only --key, hasKey is true and exe is empty, so true == false is false and the
// run goes on; both or neither make the two sides equal and give the usage.
int RunMovieCipher(const char* name, bool encrypt, const Args& args, std::ostream& out,
                   std::ostream& err) {
    std::string key, exe;
    bool hasKey = false;
    std::vector<std::string> files;
    for (size_t i = 0; i < args.size(); ++i) {
        // An option with no following value falls through to files, so "IN OUT --key" counts three
        // files and is refused.
        const bool hasValue = i + 1 < args.size();
        if (args[i] == "--key" && hasValue) {
            key = args[++i];
            hasKey = true;
        } else if (args[i] == "--exe" && hasValue) {
            exe = args[++i];
        } else {
            files.push_back(args[i]);
        }
    }
    if (files.size() != 2 || hasKey == !exe.empty()) {
        err << "usage: launcher-tool " << name << " --key KEY|--exe EXE IN OUT\n";
        return 2;
    }
    if (!exe.empty()) {
        config::LauncherConfig config;
        std::string error;
        if (!ReadDeploymentConfig(exe, config, error)) {
            err << name << ": " << error << "\n";
            return 2;
        }
        // The deployment's aesKey replaces the key, and the length check below still applies to
        // it.
        key = config.aesKey;
    }
    if (key.size() != kMovieKeyLength) {
        err << name << ": the key is " << key.size() << " bytes long; the movie key (aesKey) "
            << "must be exactly " << kMovieKeyLength << " bytes\n";
        return 2;
    }
    std::vector<uint8_t> input;
    std::string error;
    if (!config::ReadWholeFile(files[0], input, &error)) {
        err << name << ": " << error << "\n";
        return 2;
    }
    // The cipher takes an int length, so bigger inputs are refused here before the cast below
    // could overflow.
    if (input.size() > static_cast<size_t>(INT32_MAX)) {
        err << name << ": " << files[0] << " is too large (2 GiB at most)\n";
        return 2;
    }
    // The output is the same size as the input. The cipher must report having processed every
    // byte, or nothing is written.
    std::vector<uint8_t> output(input.size());
    // A zero-length movie still needs a valid pointer.
    uint8_t none = 0;
    const uint8_t* from = input.empty() ? &none : input.data();
    uint8_t* to = output.empty() ? &none : output.data();
    const int length = static_cast<int>(input.size());
    const int done = encrypt ? fileserver::EncryptMovie(from, length, key, to)
                             : fileserver::DecryptMovie(from, length, key, to);
    if (done != length) {
        err << name << ": the cipher refused " << files[0] << "\n";
        return 1;
    }
    // Failures from here on return 1, the failed code, since the arguments were already accepted.
    if (!config::WriteFileAtomically(files[1], {output}, 0644, true, &error)) {
        err << name << ": " << error << "\n";
        return 1;
    }
    out << (encrypt ? "enciphered " : "deciphered ") << files[0] << " -> " << files[1] << " ("
        << output.size() << " bytes)\n";
    return 0;
}

}  // namespace

int RunCipher(const Args& args, std::ostream& out, std::ostream& err) {
    return RunMovieCipher("cipher", true, args, out, err);
}

int RunDecipher(const Args& args, std::ostream& out, std::ostream& err) {
    return RunMovieCipher("decipher", false, args, out, err);
}

}  // namespace tools
