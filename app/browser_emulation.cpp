// Browser emulation value table, and the backend of this platform.
#include "app/browser_emulation.h"

#include <cstdlib>

#include "orvex/log.h"

namespace app {

// atoi stops at the first non-digit, so "11.0.9600" gives 11, which BrowserEmulationValue maps to
// 10001; a non-numeric text gives 0, which maps to 0.
int BrowserMajorVersion(const std::string& versionText) { return std::atoi(versionText.c_str()); }

unsigned BrowserEmulationValue(int major) {
    switch (major) {
        case 8:
            return 8000;
        case 9:
            return 9000;
        case 10:
            return 10000;
        default:
            return major > 7 ? 10001 : 0;
    }
}

void SetBrowserEmulation(const std::string& valueName) {
    orvex::LogMessage(orvex::kLogInfo,
                      "browser emulation: nothing written for %s (WebKit has no emulation level)",
                      valueName.c_str());
}

}  // namespace app
