// launcher-tool: the operator's command-line tool for deployments.
#include <cstring>
#include <iostream>

#include "tools/commands.h"

namespace {

// run receives only the arguments after the command name, plus stdout and stderr, and returns the
// process exit code.
struct Command {
    const char* name;
    int (*run)(const tools::Args&, std::ostream&, std::ostream&);
    const char* summary;
};

// The help lines are printed in this order. Summaries that contain '\n' continue on a second line,
// indented to the description column. Lookup takes the first entry whose name matches exactly.
const Command kCommands[] = {
    {"pack", tools::RunPack, "pack --exe EXE --config DIR -o OUT   append a deployment package"},
    {"inspect", tools::RunInspect,
     "inspect EXE                          show a packed executable's package as JSON"},
    {"prefetch", tools::RunPrefetch,
     "prefetch --cdn URL --index HASHDICT --dir DIR [--suffix LIST]\n"
     "                                       fill a cache folder from a content server"},
    {"resource-service", tools::RunResourceService,
     "resource-service [--port P] [--dir DIR] [--cdn URL] [--index FILE] [--origin O]...\n"
     "                                       run the local resource service until stopped"},
    {"keygen", tools::RunKeygen,
     "keygen -o KEY                        make an update signing key; prints its updateKey"},
    {"sign", tools::RunSign,
     "sign --key KEY FILE                  sign an update executable (writes FILE.sig)"},
    {"verify", tools::RunVerify,
     "verify (--pubkey BASE64 | --key KEY) [--sig SIG] FILE\n"
     "                                       check an update executable's signature"},
    {"cipher", tools::RunCipher,
     "cipher --key KEY|--exe EXE IN OUT     encipher a game movie for publishing"},
    {"decipher", tools::RunDecipher,
     "decipher --key KEY|--exe EXE IN OUT   decipher a game movie to check it"},
    {"index", tools::RunIndex,
     "index --content DIR [--exe EXE] [--suffix LIST] [--movie NAME]\n"
     "                                       write a content folder's dictionary and checksums"},
    {"serve", tools::RunServe,
     "serve --root DIR [--port P] [--flash-vars TEXT] [--fail PATH:N:STATUS] [--delay PATH:MS]\n"
     "                                       development server for a whole deployment"},
    {"load", tools::RunLoad,
     "load --exe EXE --start-url URL [--dir DIR] [--keep-serving] [--timer-ms MS] [--no-wake]\n"
     "                                       run the loading stages without windows"},
};

// Returning code lets callers write return Usage(...). Help output goes to stdout with 0, and
// misuse goes to stderr with 2.
int Usage(std::ostream& out, int code) {
    out << "usage: launcher-tool COMMAND [ARGS]\n\ncommands:\n";
    for (const Command& c : kCommands) out << "  " << c.summary << "\n";
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    // With no command at all, the usage text goes to stderr.
    if (argc < 2) return Usage(std::cerr, 2);
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "help") == 0) {
        return Usage(std::cout, 0);
    }
    for (const Command& c : kCommands) {
        if (std::strcmp(argv[1], c.name) == 0) {
            // The command sees only its own arguments: "launcher-tool pack --exe a" passes
            // {"--exe", "a"}.
            return c.run(tools::Args(argv + 2, argv + argc), std::cout, std::cerr);
        }
    }
    std::cerr << "launcher-tool: unknown command " << argv[1] << "\n";
    return Usage(std::cerr, 2);
}
