// GtkMessageDialog behind the platform message box interface.
#include "platform/message_box_gtk.h"

#include <gtk/gtk.h>

namespace platform {
namespace {

// GTK has no preset with yes, no and cancel, so that style starts with no buttons and Show adds
// all three; unknown button values fall back to a single OK.
GtkButtonsType ButtonsFor(unsigned style) {
    switch (style & kMessageButtonsMask) {
        case kMessageOkCancel:
            return GTK_BUTTONS_OK_CANCEL;
        case kMessageYesNo:
            return GTK_BUTTONS_YES_NO;
        case kMessageYesNoCancel:
            return GTK_BUTTONS_NONE;  // buttons added by hand below
        default:
            return GTK_BUTTONS_OK;
    }
}

// Icon bits map one to one; a style with no icon bits or an unknown value gets GTK_MESSAGE_OTHER.
GtkMessageType TypeFor(unsigned style) {
    switch (style & kMessageIconMask) {
        case kMessageIconError:
            return GTK_MESSAGE_ERROR;
        case kMessageIconQuestion:
            return GTK_MESSAGE_QUESTION;
        case kMessageIconWarning:
            return GTK_MESSAGE_WARNING;
        case kMessageIconInfo:
            return GTK_MESSAGE_INFO;
        default:
            return GTK_MESSAGE_OTHER;
    }
}

}  // namespace

MessageAnswer GtkMessageBox::Show(const std::string& text, const std::string& caption,
                                  unsigned style) {
    // The text goes through "%s", so a '%' in the message is printed and never read as a format
    // directive.
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, TypeFor(style),
                                               ButtonsFor(style), "%s", text.c_str());
    if ((style & kMessageButtonsMask) == kMessageYesNoCancel) {
        gtk_dialog_add_buttons(GTK_DIALOG(dialog), "_Yes", GTK_RESPONSE_YES, "_No", GTK_RESPONSE_NO,
                               "_Cancel", GTK_RESPONSE_CANCEL, nullptr);
    }
    gtk_window_set_title(GTK_WINDOW(dialog), caption.c_str());
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    // gtk_dialog_run blocks in a nested main loop until a button is pressed or the window is
    // closed; the dialog is destroyed before the response is mapped, so every return path frees
    // it.
    const int response = gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    switch (response) {
        case GTK_RESPONSE_OK:
            return MessageAnswer::kOk;
        case GTK_RESPONSE_YES:
            return MessageAnswer::kYes;
        case GTK_RESPONSE_NO:
            return MessageAnswer::kNo;
        default:
            // Closing the dialog without a button is a cancel where there is
            // one, and the only answer where there is not.
            switch (style & kMessageButtonsMask) {
                case kMessageOk:
                    return MessageAnswer::kOk;
                case kMessageYesNo:
                    return MessageAnswer::kNo;
                default:
                    return MessageAnswer::kCancel;
            }
    }
}

bool InstallGtkMessageBoxIfDisplay(int* argc, char*** argv) {
    // The box is a function-local static, so it stays alive for every later ShowMessage; it is
    // installed only when gtk_init_check reaches a display, and otherwise the stderr printer stays
    // in place.
    static GtkMessageBox gtkBox;
    if (!gtk_init_check(argc, argv)) return false;
    SetMessageBox(&gtkBox);
    return true;
}

}  // namespace platform
