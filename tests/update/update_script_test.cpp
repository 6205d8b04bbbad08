// The swap scripts: the Windows batch text, and the sh script run for real.
#include "update/update_script.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/fixtures.h"
#include "tests/update/swap_runner.h"

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// Reads a file as a string so the swapped files and the marker can be compared with the expected
// text.
std::string Text(const std::string& path) {
    const auto bytes = ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// Each backslash of the inputs comes out doubled and the '%' of "100%" as "%%", and every line
// ends in CRLF. The download is renamed to the short name, moved from the folder given last over
// the target, and the target is then started.
TEST(UpdateBatch, FourLinesWithBackslashesAndPercentSignsDoubled) {
    const std::string text = update::BuildUpdateBatch("C:\\res\\1234game.exe", "game.exe",
                                                      "C:\\Games\\100%\\game.exe", "C:\\res\\");
    EXPECT_EQ(text,
              "@ping 127.0.0.1 -n 1 -w 1000 > nul \r\n"
              "rename  \"C:\\\\res\\\\1234game.exe\" \"game.exe\"\r\n"
              "move  \"C:\\\\res\\\\game.exe\" \"C:\\\\Games\\\\100%%\\\\game.exe\"\r\n"
              "\"C:\\\\Games\\\\100%%\\\\game.exe\"\r\n");
}

// One swap in a folder whose name would change a carelessly quoted script.
struct SwapFolder {
    // Declared before the strings, so the folder exists when the initializer list builds base from
    // it.
    TempDir root;
    std::string base, target, backup, download, script, marker;

    // The marker lies in root, outside base; the old or the new program writes its own word there
    // when it starts.
    explicit SwapFolder(const std::string& name) : base(root / name) {
        target = base + "/app/game";
        backup = base + "/app/" + update::kBackupName;
        download = base + "/res/1234game";
        script = base + "/res/" + update::kUpdateScriptName;
        marker = root / "started";
        WriteFile(target, updatetest::ProgramWritingMarker(marker, "old"));
        // A mode other than the default, so the check below can tell the bits were carried onto
        // the new executable.
        chmod(target.c_str(), 0750);
        WriteFile(download, updatetest::ProgramWritingMarker(marker, "new"));
    }

    void WriteScript(long pid) {
        WriteFile(script, update::BuildUpdateScript({download, target, backup}, pid));
    }
};

TEST(UpdateScript, SwapsInTheDownloadKeepingABackupWhateverThePathsHold) {
    for (const std::string name : {"plain", "it's a \"dir\" with spaces", "$HOME `id` $(id) ${x}",
                                   "-n;x|y&z\\w*?", "line\nbreak"}) {
        SCOPED_TRACE(name);
        SwapFolder f(name);
        updatetest::OldProcess old;
        f.WriteScript(old.pid());
        // The script starts while the old process still runs, so it must wait for End before
        // swapping.
        const pid_t script = updatetest::StartScript(f.script);
        old.End();
        ASSERT_EQ(updatetest::WaitExit(script), 0);

        EXPECT_EQ(Text(f.target), updatetest::ProgramWritingMarker(f.marker, "new"));
        EXPECT_EQ(Text(f.backup), updatetest::ProgramWritingMarker(f.marker, "old"));
        struct stat info {};
        ASSERT_EQ(stat(f.target.c_str(), &info), 0);
        // The 07777 mask also keeps the setuid, setgid and sticky bits, so any extra bit fails the
        // check.
        EXPECT_EQ(info.st_mode & 07777, 0750u) << "permission bits of the old executable";
        EXPECT_NE(access(f.download.c_str(), F_OK), 0) << "download removed";
        ASSERT_TRUE(updatetest::WaitForFile(f.marker)) << "new executable started";
        EXPECT_EQ(Text(f.marker), "new\n");
        EXPECT_NE(access((f.root / "id").c_str(), F_OK), 0);
    }
}

// With no download the script must fail without touching the target or making a backup.
TEST(UpdateScript, MissingDownloadLeavesTheExecutableAlone) {
    SwapFolder f("app folder");
    unlink(f.download.c_str());
    f.WriteScript(999999999);  // no such process: nothing to wait for
    EXPECT_NE(updatetest::WaitExit(updatetest::StartScript(f.script)), 0);
    EXPECT_EQ(Text(f.target), updatetest::ProgramWritingMarker(f.marker, "old"));
    EXPECT_NE(access(f.backup.c_str(), F_OK), 0);
}

}  // namespace
