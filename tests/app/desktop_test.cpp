// Desktop integration: browser emulation values, desktop entries, the desktop
// shortcut and start at log-on, all in a private HOME.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>

#include "app/autostart.h"
#include "app/browser_emulation.h"
#include "app/desktop_entry.h"
#include "app/desktop_shortcut.h"
#include "tests/app/private_home.h"

namespace {

using apptest::ReadText;
using testsupport::WriteFile;

// The table pins the mapping: 8 gives 8000, 9 gives 9000, 10 gives 10000, 11 and anything above
// give 10001, and versions below 8, empty or non-numeric give 0; "12abc" shows that characters
// after the leading number are ignored.
TEST(BrowserEmulation, ValueFollowsTheLeadingMajorNumber) {
    const struct {
        const char* version;
        unsigned value;
    } cases[] = {
        {"9.11.9600.18665", 9000},
        {"9.", 9000},
        {"8.0", 8000},
        {"10.0.1", 10000},
        {"11.0.9600", 10001},
        {"7.0", 0},
        {"6", 0},
        {"", 0},
        {"junk", 0},
        {"12abc", 10001},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(app::BrowserEmulationValue(app::BrowserMajorVersion(c.version)), c.value)
            << c.version;
    }
}

// Paths that a careless Exec line would split, expand or take as field codes.
const char* const kAwkwardPaths[] = {
    "/opt/game/launcher",
    "/home/u/My Games/it's \"here\"/game",
    "/tmp/$HOME/`id`/100%/a\\b/%f",
    "/tmp/tab\tand\nline",
};

TEST(DesktopEntry, ExecNamesExactlyTheProgram) {
    // Each awkward path must come back unchanged from the built entry, and the tab and newline
    // path checks that control characters are escaped, leaving no raw tab and exactly six
    // newlines.
    for (const std::string path : kAwkwardPaths) {
        const std::string text = app::BuildDesktopEntry("Game", path, {"/autorun"});
        std::string program;
        ASSERT_TRUE(app::DesktopEntryProgram(text, program)) << text;
        EXPECT_EQ(program, path) << text;
        EXPECT_EQ(text.find('\t'), std::string::npos);
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 6) << "one line per key";
    }
    std::string program;
    // An Exec key outside a [Desktop Entry] group does not count.
    EXPECT_FALSE(app::DesktopEntryProgram("[Other]\nExec=/x\n", program));
    // Comment lines, CRLF endings, spaces around '=' and a trailing field code such as %U are
    // accepted, and only the program word is returned.
    EXPECT_TRUE(
        app::DesktopEntryProgram("# c\n[Desktop Entry]\r\nExec = /usr/bin/x %U\r\n", program));
    EXPECT_EQ(program, "/usr/bin/x");
}

class DesktopTest : public ::testing::Test {
protected:
    apptest::PrivateHome home_;
    // The path has a space and two dots, exercising both quoting and the extension stripping in
    // ShortcutName.
    const std::string exe_ = home_.root() / "games/My Game/game.v2.bin";
};

TEST_F(DesktopTest, FindsAShortcutByItsExecAnywhereWithinTheScanLimit) {
    EXPECT_FALSE(app::FindDesktopShortcut(exe_, home_.desktop()));
    EXPECT_FALSE(app::FindDesktopShortcut("", home_.desktop()));
    WriteFile(home_.desktop() + "/other.desktop", app::BuildDesktopEntry("o", "/usr/bin/o", {}));
    // A matching entry in a file without the .desktop extension is not a shortcut.
    WriteFile(home_.desktop() + "/notes.txt", app::BuildDesktopEntry("g", exe_, {}));
    EXPECT_FALSE(app::FindDesktopShortcut(exe_, home_.desktop()));

    // Decoys sort before the real one: at the last examined position it is
    // found, one further it is not.
    for (int i = 0; i < app::kShortcutScanLimit; ++i) {
        char name[32];
        // Zero-padding to five digits makes the decoys sort in number order and ahead of the "b-"
        // file.
        std::snprintf(name, sizeof name, "/a%05d.desktop", i);
        WriteFile(home_.desktop() + name, "[Desktop Entry]\nExec=/usr/bin/a\n");
    }
    // The file name bears no relation to the program, so a match can only come from its Exec line.
    WriteFile(home_.desktop() + "/b-renamed by user.desktop",
              app::BuildDesktopEntry("g", exe_, {}));
    EXPECT_FALSE(app::FindDesktopShortcut(exe_, home_.desktop())) << "1003rd entry";
    std::remove((home_.desktop() + "/a00000.desktop").c_str());
    EXPECT_TRUE(app::FindDesktopShortcut(exe_, home_.desktop())) << "1002nd entry";
}

TEST_F(DesktopTest, CreatedShortcutIsAnExecutableEntryRunningTheProgram) {
    // The given name wins; with none, the last extension of the file name is dropped
    // ("game.v2.bin" becomes "game.v2").
    EXPECT_EQ(app::ShortcutName("", "game.v2.bin"), "game.v2");
    EXPECT_EQ(app::ShortcutName("My/Game", "game.bin"), "My/Game");
    const std::string link = app::ShortcutPath(home_.desktop(), "My/Game");
    // A '/' in the name becomes '_' in the file name, while Name= keeps the '/'.
    EXPECT_EQ(link, home_.desktop() + "/My_Game.desktop");

    app::CreateShortcut(exe_, link, "My/Game");
    struct stat info {};
    ASSERT_EQ(stat(link.c_str(), &info), 0);
    // The created entry must have exactly mode 0755.
    EXPECT_EQ(info.st_mode & 0777, 0755u);
    const std::string text = ReadText(link);
    EXPECT_NE(text.find("Name=My/Game\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Type=Application\n"), std::string::npos) << text;
    EXPECT_TRUE(app::FindDesktopShortcut(exe_, home_.desktop()));
}

TEST_F(DesktopTest, StartAtLogOnWritesTheEntryAndItsMirror) {
    // The autostart entry is named after the executable file, not after any shortcut name.
    const std::string entry = home_.autostart() + "/game.v2.desktop";
    EXPECT_EQ(app::AutostartEntryPath(exe_), entry);
    const std::string ini = home_.root() / "games/My Game/config.ini";
    // A settings file with an unrelated section is planted to check that the mirror keeps its
    // keys.
    WriteFile(ini, "[Other]\nkept=yes\n");
    EXPECT_FALSE(app::ReadAutoBoot(exe_));

    bool flag = false;
    // ToggleAutoBoot flips the caller's flag and writes or removes the entry; Exec quotes both the
    // program and the /autorun argument.
    app::ToggleAutoBoot(flag, exe_);
    EXPECT_TRUE(flag);
    EXPECT_TRUE(app::ReadAutoBoot(exe_));
    const std::string text = ReadText(entry);
    EXPECT_NE(text.find("Exec=\"" + exe_ + "\" \"/autorun\"\n"), std::string::npos) << text;

    app::ToggleAutoBoot(flag, exe_);
    EXPECT_FALSE(flag);
    EXPECT_FALSE(app::ReadAutoBoot(exe_));
    struct stat info {};
    EXPECT_NE(stat(entry.c_str(), &info), 0) << "entry removed";
    const std::string mirror = ReadText(ini);
    // Turning off writes AutoBoot = 0 into the ini beside the executable, and the rewritten file
    // uses spaces around '=' for the kept keys too.
    EXPECT_NE(mirror.find("AutoBoot = 0"), std::string::npos) << mirror;
    EXPECT_NE(mirror.find("kept = yes"), std::string::npos) << mirror;
}

TEST_F(DesktopTest, SettingsOfAProgramOnTheDesktopLiveInHome) {
    const std::string onDesktop = home_.desktop() + "/game";
    // A program directly in the desktop folder keeps config.ini in HOME; one in a subfolder of the
    // desktop keeps it beside itself.
    EXPECT_EQ(app::SettingsFilePath(onDesktop), home_.home() + "/config.ini");
    EXPECT_EQ(app::SettingsFilePath(home_.desktop() + "/sub/game"),
              home_.desktop() + "/sub/config.ini");
    WriteFile(home_.home() + "/config.ini", "[Setup]\nAutoBoot=2\n");
    // A stored value of 2 still reads as on.
    EXPECT_TRUE(app::ReadAutoBoot(onDesktop));
}

}  // namespace
