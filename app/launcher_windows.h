// The four windows of a run as the application object sees them: each one is
// made on first use by an ILauncherWindows factory, run modally, and deleted
// by the exit sequence. The toolkit front end implements them; tests use fakes
// that record what ran; the launcher logs the window it would open until it
// has real ones.
//
// Ownership: the application owns every window the factory returns; it does
// not own the factory, which outlives it. Threads: everything on the
// user-interface thread, except ILoadingWindow::OnResponse (see there).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "config/bitmap.h"

namespace app {

class IModalWindow {
public:
    virtual ~IModalWindow() = default;
    // Shows the window and returns its result once it has ended.
    virtual int RunModal() = 0;
};

// The loading window: takes the start URL and receives the answers to the
// loading requests (kinds 1-5).
class ILoadingWindow : public IModalWindow {
public:
    virtual void SetStartUrl(const std::string& url) = 0;
    // Runs on the thread that dispatches the HTTP client's answers: the window's
    // own timer while it is open, the resource service's worker afterwards.
    virtual void OnResponse(int kind, bool success, const uint8_t* body, size_t length,
                            const std::string& url) = 0;
};

class ILauncherWindows {
public:
    virtual ~ILauncherWindows() = default;
    virtual std::unique_ptr<ILoadingWindow> CreateLoadingWindow() = 0;
    virtual std::unique_ptr<IModalWindow> CreateGameWindow() = 0;
    // `face` (the decoded "config/main1.png") belongs to the application and
    // outlives the window.
    virtual std::unique_ptr<IModalWindow> CreateLauncherWindow(const config::Bitmap& face) = 0;
    virtual std::unique_ptr<IModalWindow> CreateIntroWindow() = 0;
    // Ends every running modal window, innermost first, so that start-up
    // returns and the exit sequence runs (the self-update has armed).
    virtual void QuitModalLoops() = 0;
};

}  // namespace app
