// Windows that only log: the launcher runs its real start-up with these until
// the toolkit front end provides the real windows. Each one logs that it was
// asked to open and ends at once with result 0. User-interface thread.
#pragma once

#include "app/launcher_windows.h"

namespace app {

class LoggedWindows : public ILauncherWindows {
public:
    std::unique_ptr<ILoadingWindow> CreateLoadingWindow() override;
    std::unique_ptr<IModalWindow> CreateGameWindow() override;
    std::unique_ptr<IModalWindow> CreateLauncherWindow(const config::Bitmap& face) override;
    std::unique_ptr<IModalWindow> CreateIntroWindow() override;
    void QuitModalLoops() override;
};

}  // namespace app
