// GTK implementation of the message box: a modal GtkMessageDialog run in a
// nested main loop. Install it only after gtk_init_check() succeeded.
// User-interface thread only.
#pragma once

#include "platform/message_box.h"

namespace platform {

class GtkMessageBox : public IMessageBox {
public:
    MessageAnswer Show(const std::string& text, const std::string& caption,
                       unsigned style) override;
};

// Initialises GTK when a display is reachable and installs a GtkMessageBox
// owned by this module; otherwise leaves the stderr printer in place.
// Returns true when GTK is up.
bool InstallGtkMessageBoxIfDisplay(int* argc, char*** argv);

}  // namespace platform
