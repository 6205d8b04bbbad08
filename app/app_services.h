// What the loading stages and the self-update need from the application
// object: sending requests whose answers come back by kind, and the hand-over
// state between the windows. LauncherApp implements it; tests use fakes.
//
// Every call belongs to the user-interface thread, except that answers to
// SendRequest arrive on whichever thread dispatches the HTTP client's
// responses (the loading window's thread while it is open).
#pragma once

#include <string>

#include "config/launcher_config.h"

namespace app {

class IAppServices {
public:
    virtual ~IAppServices() = default;

    // The configuration read at start-up (read-only).
    virtual const config::LauncherConfig& Config() const = 0;

    // Queues a GET of `url`; the answer comes back to the receiver of `kind`
    // (see request_kinds.h).
    virtual void SendRequest(int kind, const std::string& url) = 0;

    // The content server's base address: made to end with '/' and handed to
    // the resource service. A text of fewer than two bytes is refused with the
    // message "cdn address is nill" and changes nothing.
    virtual void SetCdnAddress(const std::string& address) = 0;
    virtual std::string GetCdnAddress() const = 0;

    // Start parameters for the game movie.
    virtual void SetFlashVars(const std::string& flashVars) = 0;
    virtual std::string GetFlashVars() const = 0;

    // The local resource directory, ending with '/'.
    virtual std::string GetResourceDir() const = 0;

    // The loading stages are done: the game window may open.
    virtual void SetEnterGame() = 0;
    // The self-update has armed a new executable: run the swap at exit.
    virtual void SetRunUpdateOnExit() = 0;
};

}  // namespace app
