// Log-only windows of the launcher executable.
#include "app/logged_windows.h"

#include "orvex/log.h"

namespace app {
namespace {

// One class serves every kind of window: it implements ILoadingWindow, which is also an
// IModalWindow, so each factory method below can return it.
class LoggedWindow : public ILoadingWindow {
public:
    explicit LoggedWindow(const char* name) : name_(name) {}
    int RunModal() override {
        orvex::LogMessage(orvex::kLogInfo, "%s would open here (no window toolkit yet)", name_);
        return 0;
    }
    void SetStartUrl(const std::string&) override {}
    void OnResponse(int, bool, const uint8_t*, size_t, const std::string&) override {}

private:
    // Points at the string literal passed by the factory method, which lives for the whole
    // program.
    const char* name_;
};

}  // namespace

std::unique_ptr<ILoadingWindow> LoggedWindows::CreateLoadingWindow() {
    return std::make_unique<LoggedWindow>("loading window");
}

std::unique_ptr<IModalWindow> LoggedWindows::CreateGameWindow() {
    return std::make_unique<LoggedWindow>("game window");
}

std::unique_ptr<IModalWindow> LoggedWindows::CreateLauncherWindow(const config::Bitmap&) {
    return std::make_unique<LoggedWindow>("launcher window");
}

std::unique_ptr<IModalWindow> LoggedWindows::CreateIntroWindow() {
    return std::make_unique<LoggedWindow>("intro movie window");
}

// No logged window ever stays in a modal loop, so there is nothing to end.
void LoggedWindows::QuitModalLoops() {}

}  // namespace app
