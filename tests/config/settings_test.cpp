// Reading "config/cg.txt" into LauncherConfig.
#include <gtest/gtest.h>

#include "config/build_defaults.h"
#include "config/launcher_config.h"
#include "platform/message_box.h"
#include "tests/support/fixtures.h"
#include "tools/zip_writer.h"

namespace {

// Loads `text` as cg.txt from an in-memory package and reads the settings.
class SettingsTest : public ::testing::Test {
protected:
    // Builds a zip holding only config/cg.txt, opens it in memory and attaches it, so no
    // executable is needed, then loads and parses it. A new LauncherConfig on each call keeps
    // earlier cases from leaking in.
    bool Read(const std::string& text) {
        std::vector<uint8_t> bytes(text.begin(), text.end());
        EXPECT_TRUE(tools::BuildZip({{"config/cg.txt", bytes}}, archive_));
        config_ = std::make_unique<config::LauncherConfig>();
        config_->AttachPackage(config::PackageArchive::Open(archive_.data(), archive_.size()));
        EXPECT_TRUE(config_->LoadIni("config/cg.txt"));
        return config_->ReadSettings();
    }
    const config::LauncherConfig& c() const { return *config_; }

    platform::RecordingMessageBox box_;
    platform::ScopedMessageBox scoped_{&box_};
    std::vector<uint8_t> archive_;
    // config_ is declared after archive_, so it is destroyed first while the bytes it was opened
    // on still exist.
    std::unique_ptr<config::LauncherConfig> config_;
};

TEST_F(SettingsTest, DefaultsWhenOnlyLinkCountIsGiven) {
    ASSERT_TRUE(Read("[global]\nlinkCount=1\n"));
    EXPECT_EQ(c().port, 80);
    EXPECT_EQ(c().minGameWidth, 800);
    EXPECT_EQ(c().minGameHeight, 600);
    EXPECT_EQ(c().loginWidth, 800);
    EXPECT_EQ(c().loginHeight, 600);
    EXPECT_EQ(c().titleColor, 16777215);
    EXPECT_EQ(c().hashkey, "hashkey.txt");
    EXPECT_EQ(c().hashdicttxt, "hashdict.txt");
    EXPECT_EQ(c().hashdictzip, "hashdict.zip");
    EXPECT_EQ(c().swf, "GameFrame.dat");
    EXPECT_EQ(c().suffix, "cbp,swf,zip,txt,dat");
    EXPECT_EQ(c().spid, config::kDefaultSpid);
    EXPECT_EQ(c().aesKey, config::kDefaultAesKey);
    // Five empty tip texts and eight edge images, each 9, are the defaults.
    EXPECT_EQ(c().tipMessages, std::vector<std::string>(5));
    EXPECT_EQ(c().edgeImages, std::vector<int>(8, 9));
    ASSERT_EQ(c().links.size(), 1u);  // no [link1] section: a record of defaults
    EXPECT_EQ(c().links[0].url, "_blank");
    EXPECT_EQ(c().links[0].type, 0);
    EXPECT_TRUE(c().menus.empty());
    EXPECT_TRUE(box_.Messages().empty());
}

// Values go through atoi: leading blanks and a sign are read, and reading stops at the first
// non-digit. So "0x3E8" gives 0 and an empty value gives 0.
TEST_F(SettingsTest, IntegersFollowTheAtoiRules) {
    const struct {
        const char* line;
        int expected;
    } cases[] = {
        {"minGameWidth=1000 ;游戏界面的最小宽度", 1000},
        {"minGameWidth=", 0},
        {"minGameWidth=0x3E8", 0},
        {"minGameWidth=  -42px", -42},
        {"minGameWidth=+7", 7},
        {"MINGAMEWIDTH = 1024", 1024},  // key case and blanks around '=' do not matter
        {"; minGameWidth=5", 800},      // a comment line
        {"minGameWidth", 800},          // no '=': ignored
    };
    for (const auto& tc : cases) {
        // Each line is read after the one required linkCount. A comment line or a line without '='
        // leaves the default 800.
        ASSERT_TRUE(Read(std::string("[global]\nlinkCount=1\n") + tc.line + "\n")) << tc.line;
        EXPECT_EQ(c().minGameWidth, tc.expected) << tc.line;
    }
}

TEST_F(SettingsTest, ColoursSwitchesAndRepeatedKeys) {
    ASSERT_TRUE(
        Read("[global]\nlinkCount=1\ntitleColor=0xFFFFFF\nBoPlaySwf=2\nBoLihk=-1\n"
             "port=81\nport=8080\n[ global ]\nversion=1.32\n"));
    // atoi reads "0xFFFFFF" as 0, so a hex colour comes out 0.
    EXPECT_EQ(c().titleColor, 0);
    EXPECT_TRUE(config::LauncherConfig::IsOn(c().BoPlaySwf));
    // IsOn counts 2 as on and -1 as off.
    EXPECT_FALSE(config::LauncherConfig::IsOn(c().BoLihk));
    EXPECT_EQ(c().port, 8080);       // the later value wins
    EXPECT_EQ(c().version, "1.32");  // a repeated header adds to the section
}

// Section and key names match without regard to case, and blanks before '=' are allowed. A counted
// section that is absent, such as link2, gamePic1 or gamebutton2, gives a record of defaults.
TEST_F(SettingsTest, NumberedSectionsInTheirOrder) {
    ASSERT_TRUE(Read(
        "[global]\nlinkCount=3\nmenuCount=1\npicCount=2\ngameButtonCount =2\n"
        "tipmsg2=第%d步\ntipmsg5=" +
        std::string(300, 'x') +
        "\nedgeImage3=4\n"
        "[LINK1]\nURL=http://127.0.0.1/a\nTYPE=1\nx=5\ny=6\nwidth=7\nheight=8\n"
        "[link3]\ntype=4\n"
        "[menu1]\ntitle=设置\ntype=2\n"
        "[gamePic2]\nx=1\ny=2\nwidth=3\nheight=4\ninterval=5\ncount=6\n"
        "[gamebutton1]\ntype=13\nimage=3\ncolor=255\ntitle=全屏\nurl=http://127.0.0.1/\ntips=t\n"));
    ASSERT_EQ(c().links.size(), 3u);
    EXPECT_EQ(c().links[0].url, "http://127.0.0.1/a");
    EXPECT_EQ(c().links[0].type, 1);
    EXPECT_EQ(c().links[0].height, 8);
    EXPECT_EQ(c().links[1].url, "_blank");
    EXPECT_EQ(c().links[2].type, 4);
    ASSERT_EQ(c().menus.size(), 1u);
    EXPECT_EQ(c().menus[0].title, "设置");
    ASSERT_EQ(c().gamePics.size(), 2u);
    EXPECT_EQ(c().gamePics[0].count, 0);
    EXPECT_EQ(c().gamePics[1].count, 6);
    ASSERT_EQ(c().gameButtons.size(), 2u);
    EXPECT_EQ(c().gameButtons[0].type, 13);
    EXPECT_EQ(c().gameButtons[0].color, 255);
    EXPECT_EQ(c().gameButtons[0].title, "全屏");
    EXPECT_EQ(c().gameButtons[1].color, 16777215);
    // Numbered keys are 1-based: tipmsg2 fills index 1 and edgeImage3 index 2.
    EXPECT_EQ(c().tipMessages[1], "第%d步");
    EXPECT_EQ(c().tipMessages[4].size(), 300u);  // tip texts are kept whole
    EXPECT_EQ(c().edgeImages[2], 4);
}

TEST_F(SettingsTest, LongTextsAreCutAtACharacterBoundary) {
    std::string title;
    for (int i = 0; i < 50; ++i) title += "游";  // 150 bytes for a 128-byte field
    ASSERT_TRUE(Read("[global]\nlinkCount=1\ntitle=" + title + "\nspid=" + std::string(25, 's') +
                     "\n[link1]\nurl=" + std::string(300, 'u') + "\n"));
    // Fifty three-byte characters make 150 bytes. The cut keeps 42 whole characters, 126 bytes,
    // rather than split the 43rd.
    EXPECT_EQ(c().title.size(), 126u);  // 42 whole characters
    EXPECT_EQ(c().title, title.substr(0, 126));
    // spid and the link URL are cut to 19 and 255 bytes.
    EXPECT_EQ(c().spid.size(), 19u);
    EXPECT_EQ(c().links[0].url.size(), 255u);
}

// A missing, zero or negative linkCount is refused without a message. An aesKey that is not
// exactly 16 bytes, and any count above 1024, are refused with a message under the caption checked
// below.
TEST_F(SettingsTest, RefusalsAndTheirMessages) {
    using Texts = std::vector<std::string>;
    const struct {
        const char* what;
        std::string text;
        Texts shown;
    } cases[] = {
        {"no linkCount", "[global]\ntitle=x\n", {}},
        {"linkCount 0", "[global]\nlinkCount=0\n", {}},
        {"linkCount negative", "[global]\nlinkCount=-3\n", {}},
        {"key of 15 bytes", "[global]\nlinkCount=1\naesKey=123456789012345\n", {"len error"}},
        {"key of 17 bytes", "[global]\nlinkCount=1\naesKey=12345678901234567\n", {"len error"}},
        {"empty key", "[global]\nlinkCount=1\naesKey=\n", {"len error"}},
        {"runaway count",
         "[global]\nlinkCount=2000000000\n",
         {"linkCount is 2000000000, at most 1024 sections are read"}},
        {"runaway button count",
         "[global]\nlinkCount=1\ngameButtonCount=5000\n",
         {"gameButtonCount is 5000, at most 1024 sections are read"}},
    };
    for (const auto& tc : cases) {
        box_.Clear();
        EXPECT_FALSE(Read(tc.text)) << tc.what;
        Texts shown;
        for (const auto& m : box_.Messages()) {
            EXPECT_EQ(m.caption, "load fail") << tc.what;
            shown.push_back(m.text);
        }
        EXPECT_EQ(shown, tc.shown) << tc.what;
    }
}

// A key of exactly 16 bytes is accepted and kept as given.
TEST_F(SettingsTest, KeyOfSixteenBytesIsAccepted) {
    ASSERT_TRUE(Read("[global]\nlinkCount=1\naesKey=0123456789abcdef\n"));
    EXPECT_EQ(c().aesKey, "0123456789abcdef");
}

}  // namespace
