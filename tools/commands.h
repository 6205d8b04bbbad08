// The subcommands of launcher-tool. Each takes its own arguments (after the
// subcommand's name), writes its report to `out` and its errors to `err`, and
// returns the process exit code: 0 done, 1 failed, 2 refused or misused.
// Main thread only.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace tools {

using Args = std::vector<std::string>;

int RunPack(const Args& args, std::ostream& out, std::ostream& err);
int RunInspect(const Args& args, std::ostream& out, std::ostream& err);
int RunPrefetch(const Args& args, std::ostream& out, std::ostream& err);
int RunResourceService(const Args& args, std::ostream& out, std::ostream& err);
int RunKeygen(const Args& args, std::ostream& out, std::ostream& err);
int RunSign(const Args& args, std::ostream& out, std::ostream& err);
int RunVerify(const Args& args, std::ostream& out, std::ostream& err);
int RunCipher(const Args& args, std::ostream& out, std::ostream& err);
int RunDecipher(const Args& args, std::ostream& out, std::ostream& err);
int RunIndex(const Args& args, std::ostream& out, std::ostream& err);
int RunServe(const Args& args, std::ostream& out, std::ostream& err);
int RunLoad(const Args& args, std::ostream& out, std::ostream& err);

}  // namespace tools
