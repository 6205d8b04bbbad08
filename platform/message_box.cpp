// Process-wide message box selection and the two display-free implementations.
#include "platform/message_box.h"

#include <cstdio>

namespace platform {
namespace {

// The stderr printer is both the initial box and the fallback for a null argument, so currentBox
// is never null and ShowMessage calls through it without a check.
StderrMessageBox stderrBox;
IMessageBox* currentBox = &stderrBox;

}  // namespace

MessageAnswer DefaultAnswer(unsigned style) {
    // Only the button bits decide: kMessageYesNo | kMessageIconQuestion is 0x24, which masks to
    // 0x4 and answers kYes; OkCancel and unknown button values answer kOk.
    switch (style & kMessageButtonsMask) {
        case kMessageYesNo:
        case kMessageYesNoCancel:
            return MessageAnswer::kYes;
        default:
            return MessageAnswer::kOk;
    }
}

IMessageBox* SetMessageBox(IMessageBox* box) {
    IMessageBox* previous = currentBox;
    currentBox = box ? box : &stderrBox;
    return previous;
}

MessageAnswer ShowMessage(const std::string& text, const std::string& caption, unsigned style) {
    return currentBox->Show(text, caption, style);
}

MessageAnswer StderrMessageBox::Show(const std::string& text, const std::string& caption,
                                     unsigned style) {
    if (caption.empty()) {
        std::fprintf(stderr, "%s\n", text.c_str());
    } else {
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    }
    return DefaultAnswer(style);
}

MessageAnswer RecordingMessageBox::Show(const std::string& text, const std::string& caption,
                                        unsigned style) {
    // The message is recorded before answering, including when a preset answer is returned.
    messages_.push_back({text, caption, style});
    return hasAnswer_ ? answer_ : DefaultAnswer(style);
}

}  // namespace platform
