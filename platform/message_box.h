// Message boxes: the one way the core tells the user about a failure or asks a
// yes/no question.
//
// The core never talks to a toolkit directly. It calls ShowMessage(), which
// hands the text to the process-wide IMessageBox: the GTK dialog in the
// launcher (message_box_gtk.h), the stderr printer when there is no display or
// in command-line tools, and RecordingMessageBox in tests so that no test ever
// blocks on a dialog.
//
// Threads: ShowMessage() and SetMessageBox() belong to the user-interface
// thread. The installed object is not owned by this module; whoever installs it
// keeps it alive until it is replaced.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Buttons and icon of a message, combined with '|'. The values are those of
// the Windows message box so that a Win32 front end can pass them through.
enum MessageStyle : unsigned {
    kMessageOk = 0x0,
    kMessageOkCancel = 0x1,
    kMessageYesNoCancel = 0x3,
    kMessageYesNo = 0x4,
    kMessageButtonsMask = 0xF,
    kMessageIconError = 0x10,
    kMessageIconQuestion = 0x20,
    kMessageIconWarning = 0x30,
    kMessageIconInfo = 0x40,
    kMessageIconMask = 0xF0,
};

enum class MessageAnswer { kOk = 1, kCancel = 2, kYes = 6, kNo = 7 };

// The answer a box gives when nobody can choose: the first button.
MessageAnswer DefaultAnswer(unsigned style);

class IMessageBox {
public:
    virtual ~IMessageBox() = default;
    virtual MessageAnswer Show(const std::string& text, const std::string& caption,
                               unsigned style) = 0;
};

// Installs `box` for the whole process (nullptr restores the stderr printer)
// and returns the previous one.
IMessageBox* SetMessageBox(IMessageBox* box);

// Shows a message through the installed box. Texts are UTF-8.
MessageAnswer ShowMessage(const std::string& text, const std::string& caption,
                          unsigned style = kMessageOk);

// Prints "caption: text" on stderr and answers the first button.
class StderrMessageBox : public IMessageBox {
public:
    MessageAnswer Show(const std::string& text, const std::string& caption,
                       unsigned style) override;
};

// Keeps every message it is shown and answers with `answer` (the first button
// when none is set). Tests use it; so do command-line tools that turn the
// launcher's messages into their own error output.
class RecordingMessageBox : public IMessageBox {
public:
    struct Message {
        std::string text;
        std::string caption;
        unsigned style;
    };

    MessageAnswer Show(const std::string& text, const std::string& caption,
                       unsigned style) override;

    void SetAnswer(MessageAnswer answer) {
        answer_ = answer;
        hasAnswer_ = true;
    }
    const std::vector<Message>& Messages() const { return messages_; }
    void Clear() { messages_.clear(); }

private:
    std::vector<Message> messages_;
    MessageAnswer answer_ = MessageAnswer::kOk;
    bool hasAnswer_ = false;
};

// Installs a box for the life of the object and puts the previous one back.
class ScopedMessageBox {
public:
    explicit ScopedMessageBox(IMessageBox* box) : previous_(SetMessageBox(box)) {}
    ~ScopedMessageBox() { SetMessageBox(previous_); }
    ScopedMessageBox(const ScopedMessageBox&) = delete;
    ScopedMessageBox& operator=(const ScopedMessageBox&) = delete;

private:
    IMessageBox* previous_;
};

}  // namespace platform
