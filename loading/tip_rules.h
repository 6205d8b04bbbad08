// The one line of text the loading window shows, chosen from the deployment's
// tipmsg1..tipmsg4 (T1..T4) by what just happened. Stateless; any thread.
#pragma once

#include <string>
#include <vector>

namespace loading {

enum class TipCall {
    kInitial,   // T1
    kProgress,  // T2 with the stage number on success, T3 followed by the URL on failure
    kRetry,     // T4 with the stage number
};

// The text for `call`. `tips` holds tipmsg1.. in order (UTF-8); a missing entry counts
// as empty. Bytes that are not UTF-8 are shown as U+FFFD.
std::string TipText(const std::vector<std::string>& tips, TipCall call, bool success, int stage,
                    const std::string& url);

// `pattern` with every "%d" replaced by `stage` and "%%" by "%"; any other '%' stays as
// it is. The configured text is never used as a printf format.
std::string FormatStageText(const std::string& pattern, int stage);

}  // namespace loading
