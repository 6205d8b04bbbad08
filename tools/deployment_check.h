// Checks a package the way the launcher will read it, before it ships:
// cg.txt present and accepted, the launcher's background image decodes, and
// every button image that the links need is there and decodes.
// Main thread only (it swaps the process-wide message box while it runs).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

// `problem` names the file and the reason when the check fails.
bool CheckPackage(const std::vector<uint8_t>& archive, std::string& problem);

}  // namespace tools
