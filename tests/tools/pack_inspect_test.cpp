// launcher-tool pack and inspect, and the launcher reading what pack wrote,
// run as the built programs.
#include <gtest/gtest.h>

#include "tests/support/fixtures.h"

namespace {

using testsupport::BuiltProgram;
using testsupport::Bytes;
using testsupport::Items;
using testsupport::RunCommand;
using testsupport::ShellQuote;
using testsupport::TempDir;

class PackTest : public ::testing::Test {
protected:
    // Writes `items` below root/deploy and packs that folder onto `exe`.
    static testsupport::CommandResult Pack(const TempDir& root, const Items& items,
                                           const std::string& exe, const std::string& out) {
        for (const auto& [name, bytes] : items)
            testsupport::WriteFile(root / ("deploy/" + name), bytes);
        return RunCommand(ShellQuote(BuiltProgram("launcher-tool")) + " pack --exe " +
                          ShellQuote(exe) + " --config " + ShellQuote(root / "deploy") + " -o " +
                          ShellQuote(out));
    }
    testsupport::CommandResult Inspect(const std::string& exe) {
        return RunCommand(ShellQuote(BuiltProgram("launcher-tool")) + " inspect " +
                          ShellQuote(exe));
    }

    // The launcher without a display, so that a failure prints instead of
    // opening a dialog nobody will close.
    testsupport::CommandResult RunLauncher(const std::string& exe, const std::string& args = "") {
        return RunCommand("env -u DISPLAY -u WAYLAND_DISPLAY " + ShellQuote(exe) + args);
    }

    TempDir dir_;
    const std::string launcher_ = BuiltProgram("launcher");
};

TEST_F(PackTest, PackedLauncherReadsItsConfiguration) {
    Items items = testsupport::MinimalDeployment();
    items["config/cg.txt"] = Bytes(
        "\xEF\xBB\xBF[global]\nlinkCount=1\ntitle=游戏\nminGameWidth=1000 ;最小\n"
        "[link1]\ntype=1\nurl=http://127.0.0.1/\n");
    const std::string packed = dir_ / "game";
    const auto pack = Pack(dir_, items, launcher_, packed);
    ASSERT_EQ(pack.exitCode, 0) << pack.err;

    const auto inspect = Inspect(packed);
    ASSERT_EQ(inspect.exitCode, 0) << inspect.err;
    for (const char* expected :
         {"\"title\": \"游戏\"", "\"minGameWidth\": 1000", "\"name\": \"config/cg.txt\"",
          "\"url\": \"http://127.0.0.1/\"", "\"accepted\": true", "\"edgeImages\": ["}) {
        EXPECT_NE(inspect.out.find(expected), std::string::npos) << expected << "\n" << inspect.out;
    }
    const auto size = testsupport::ReadFile(launcher_).size();
    EXPECT_NE(inspect.out.find("\"packageStart\": " + std::to_string(size)), std::string::npos);

    const auto run = RunLauncher(packed, " --log " + ShellQuote(dir_ / "log.txt"));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const auto log = testsupport::ReadFile(dir_ / "log.txt");
    const std::string logText(log.begin(), log.end());
    EXPECT_NE(logText.find("[info] start-up complete"), std::string::npos) << logText;

    // Packing the packed launcher again replaces its package instead of stacking a second one.
    const auto repack = Pack(dir_, items, packed, dir_ / "again");
    ASSERT_EQ(repack.exitCode, 0) << repack.err;
    EXPECT_EQ(testsupport::ReadFile(dir_ / "again"), testsupport::ReadFile(packed));
}

TEST_F(PackTest, RefusesDeploymentsTheLauncherWouldNotStart) {
    const struct {
        const char* what;
        std::string remove;
        std::string name, content;
        std::string expected;
    } cases[] = {
        {"no cg.txt", "config/cg.txt", "", "", "config/cg.txt: 读取ini文件失败"},
        {"no links", "", "config/cg.txt", "[global]\nlinkCount=0\n", "linkCount must be 1 or more"},
        {"short key", "", "config/cg.txt", "[global]\nlinkCount=1\naesKey=short\n", "len error"},
        {"no background", "config/main1.png", "", "", "config/main1.png: missing"},
        {"background not PNG", "", "config/main1.png", "GIF89a", "config/main1.png: not a PNG"},
        {"button image missing", "config/1_d.png", "", "", "config/1_d.png: missing"},
    };
    for (const auto& c : cases) {
        Items items = testsupport::MinimalDeployment();
        if (!c.remove.empty()) items.erase(c.remove);
        if (!c.name.empty()) items[c.name] = Bytes(c.content);
        TempDir root;
        const auto pack = Pack(root, items, launcher_, root / "out");
        EXPECT_EQ(pack.exitCode, 2) << c.what;
        EXPECT_NE(pack.err.find(c.expected), std::string::npos) << c.what << ": " << pack.err;
        EXPECT_TRUE(testsupport::ReadFile(root / "out").empty()) << c.what << ": nothing written";
    }
}

TEST_F(PackTest, UnpackedExecutableIsReportedWithTheLaunchersMessage) {
    const auto inspect = Inspect(launcher_);
    EXPECT_EQ(inspect.exitCode, 2);
    EXPECT_EQ(inspect.err, "没有附加配置文件,请打包配置文件\n");
    EXPECT_TRUE(inspect.out.empty());

    const auto run = RunLauncher(launcher_);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("启动失败: 没有附加配置文件,请打包配置文件"), std::string::npos)
        << run.err;
}

TEST_F(PackTest, UsageErrors) {
    for (const std::string args : {"", "pack", "pack --exe", "inspect", "frobnicate"}) {
        const auto r = RunCommand(ShellQuote(BuiltProgram("launcher-tool")) + " " + args);
        EXPECT_EQ(r.exitCode, 2) << args;
        EXPECT_NE(r.err.find("usage"), std::string::npos) << args;
    }
}

}  // namespace
