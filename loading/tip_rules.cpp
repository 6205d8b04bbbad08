/*
 * Picks a tip by index from the configured list, passes it through config::ToWide and expands the
 * stage placeholder by hand.
 */
#include "loading/tip_rules.h"

#include "config/text.h"

namespace loading {
namespace {

std::string Tip(const std::vector<std::string>& tips, size_t index) {
    // A short or empty list gives blank tips instead of failing.
    return index < tips.size() ? config::ToWide(tips[index], true) : std::string();
}

}  // namespace

std::string FormatStageText(const std::string& pattern, int stage) {
    std::string text;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
        // Example: "Step %d of 4, 50%%" with stage 2 gives "Step 2 of 4, 50%"; ++i skips the
        // consumed character.
        if (pattern[i] == '%' && next == 'd') {
            text += std::to_string(stage);
            ++i;
        } else if (pattern[i] == '%' && next == '%') {
            text += '%';
            ++i;
        } else {
            text += pattern[i];
        }
    }
    return text;
}

std::string TipText(const std::vector<std::string>& tips, TipCall call, bool success, int stage,
                    const std::string& url) {
    switch (call) {
        case TipCall::kInitial:
            return Tip(tips, 0);
        case TipCall::kProgress:
            // Neither T3 nor the URL is formatted, so a "%d" in either stays literal.
            return success ? FormatStageText(Tip(tips, 1), stage) : Tip(tips, 2) + url;
        case TipCall::kRetry:
            return FormatStageText(Tip(tips, 3), stage);
    }
    return std::string();
}

}  // namespace loading
