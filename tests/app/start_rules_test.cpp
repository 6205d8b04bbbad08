// Start URL and hidden start, and the folder rules of start-up.
#include "app/start_rules.h"

#include <gtest/gtest.h>

namespace {

using app::DecideStart;

// The cases show that /autorun hides the start only when firstUrl is empty and the switch is
// exactly the first argument, in lower case. A firstUrl of "1" takes the first argument that is
// not a switch, so an empty one there gives no URL. Any other firstUrl is used as is, whatever the
// arguments.
TEST(StartRules, StartUrlAndHiddenStart) {
    const std::string url = "http://game.example/start?a=1";
    const struct {
        const char* what;
        std::string firstUrl;
        std::vector<std::string> args;
        std::string startUrl;
        bool hidden;
    } cases[] = {
        {"nothing", "", {"p"}, "", false},
        {"log-on start", "", {"p", "/autorun"}, "", true},
        {"switch in capitals", "", {"p", "/AUTORUN"}, "", false},
        {"switch second", "", {"p", "-x", "/autorun"}, "", false},
        {"no program name", "", {}, "", false},
        {"one byte, URL argument", "1", {"p", url}, url, false},
        {"one byte, switches first", "1", {"p", "/autorun", "-v", url}, url, false},
        {"one byte, no argument", "1", {"p"}, "", false},
        {"one byte, empty first argument", "1", {"p", "", url}, "", false},
        {"configured URL wins", url, {"p", "/autorun"}, url, false},
        {"configured URL ignores arguments", url, {"p", "http://other/"}, url, false},
    };
    for (const auto& c : cases) {
        const auto decision = DecideStart(c.firstUrl, c.args);
        EXPECT_EQ(decision.startUrl, c.startUrl) << c.what;
        EXPECT_EQ(decision.startHidden, c.hidden) << c.what;
    }
}

// When the executable folder is the desktop, with or without a trailing slash, the base becomes
// the home folder passed third. Otherwise it is the executable folder with one slash added. The
// comparison is case-sensitive, and an empty folder gives "/".
TEST(StartRules, DataBaseDirectory) {
    const struct {
        std::string exeDir, desktop, expected;
    } cases[] = {
        {"/opt/game", "/home/u/Desktop", "/opt/game/"},
        {"/home/u/Desktop", "/home/u/Desktop", "/home/u/"},
        {"/home/u/Desktop/", "/home/u/Desktop", "/home/u/"},
        {"/home/u/Desktop/game", "/home/u/Desktop", "/home/u/Desktop/game/"},
        {"/home/u/desktop", "/home/u/Desktop", "/home/u/desktop/"},
        {"", "/home/u/Desktop", "/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(app::DataBaseDirectory(c.exeDir, c.desktop, "/home/u"), c.expected) << c.exeDir;
    }
}

TEST(StartRules, PathParts) {
    // DirectoryOf and FileNameOf split at the last slash. StemOf drops only the last extension, so
    // "game.v2.bin" keeps "game.v2".
    EXPECT_EQ(app::DirectoryOf("/a/b/game.v2.bin"), "/a/b");
    EXPECT_EQ(app::FileNameOf("/a/b/game.v2.bin"), "game.v2.bin");
    EXPECT_EQ(app::StemOf("game.v2.bin"), "game.v2");
    EXPECT_EQ(app::StemOf("game"), "game");
    EXPECT_EQ(app::FileNameOf("game"), "game");
}

}  // namespace
