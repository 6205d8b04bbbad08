// Opening the package appended to an executable and reading its items.
#include <gtest/gtest.h>

#include "config/launcher_config.h"
#include "platform/message_box.h"
#include "tests/support/fixtures.h"
#include "tools/zip_writer.h"

namespace {

using testsupport::Bytes;
using testsupport::Items;
using testsupport::TempDir;

// Each test gets a temporary folder and a recording message box installed for its life. box_ is
// declared before scoped_, so it exists when scoped_ installs it and outlives it. exe_ holds the
// bytes of the running test program, used as the image part of packed files.
class PackageTest : public ::testing::Test {
protected:
    // The message texts shown so far.
    std::vector<std::string> Shown() const {
        std::vector<std::string> texts;
        for (const auto& m : box_.Messages()) {
            // Every message in these tests must carry this same caption, so only the texts are
            // returned for comparison.
            EXPECT_EQ(m.caption, "启动失败");
            texts.push_back(m.text);
        }
        return texts;
    }

    TempDir dir_;
    platform::RecordingMessageBox box_;
    platform::ScopedMessageBox scoped_{&box_};
    const std::vector<uint8_t> exe_ = testsupport::HostExecutable();
};

using Texts = std::vector<std::string>;

TEST_F(PackageTest, OpensTheArchiveAppendedAfterTheImage) {
    const std::string path = dir_ / "packed";
    const uint64_t start =
        testsupport::WritePackedExecutable(path, exe_, testsupport::MinimalDeployment());
    config::LauncherConfig c;
    ASSERT_TRUE(c.OpenPackageFile(path));
    // packageStart must equal the offset at which WritePackedExecutable placed the archive.
    EXPECT_EQ(c.packageStart, start);
    EXPECT_TRUE(Shown().empty());
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(c.ReadItem("config/main1.png", bytes));
    EXPECT_EQ(bytes, testsupport::MinimalDeployment().at("config/main1.png"));
}

TEST_F(PackageTest, RefusesWhatIsNotAnAppendedArchive) {
    // AppendZip counts offsets from the start of the whole file, which OpenPackageFile refuses.
    // The archive's offsets must count from where the archive itself begins.
    std::vector<uint8_t> absoluteOffsets = exe_;
    ASSERT_TRUE(tools::AppendZip({{"config/cg.txt", Bytes("[global]\n")}}, absoluteOffsets));
    std::vector<uint8_t> garbage = exe_;
    garbage.insert(garbage.end(), 5000, 0x5A);

    // No appended bytes, including an empty file, give one message. Appended bytes that do not
    // open as an archive give another.
    const struct {
        const char* what;
        std::vector<uint8_t> file;
        Texts shown;
    } cases[] = {
        {"nothing appended", exe_, {"没有附加配置文件,请打包配置文件"}},
        {"offsets count from the executable's start", absoluteOffsets, {"OpenZip失败"}},
        {"appended bytes are no archive", garbage, {"OpenZip失败"}},
        {"empty file", {}, {"没有附加配置文件,请打包配置文件"}},
    };
    for (const auto& c : cases) {
        box_.Clear();
        testsupport::WriteFile(dir_ / "exe", c.file);
        config::LauncherConfig configuration;
        EXPECT_FALSE(configuration.OpenPackageFile(dir_ / "exe")) << c.what;
        EXPECT_EQ(Shown(), c.shown) << c.what;
    }
}

TEST_F(PackageTest, MissingExecutableFailsSilently) {
    config::LauncherConfig c;
    // A file that cannot be opened fails with no message at all.
    EXPECT_FALSE(c.OpenPackageFile(dir_ / "missing"));
    EXPECT_TRUE(Shown().empty());
}

TEST_F(PackageTest, LoadIniNeedsTheExactItemName) {
    Items items = testsupport::MinimalDeployment();
    // Item names match case-sensitively. Under Config/ the settings item is not found, and LoadIni
    // shows its read-failure message.
    items["Config/cg.txt"] = items.at("config/cg.txt");
    items.erase("config/cg.txt");
    testsupport::WritePackedExecutable(dir_ / "packed", exe_, items);
    config::LauncherConfig c;
    ASSERT_TRUE(c.OpenPackageFile(dir_ / "packed"));
    EXPECT_FALSE(c.LoadIni("config/cg.txt"));
    EXPECT_EQ(Shown(), Texts{"读取ini文件失败"});
}

TEST_F(PackageTest, ByteOrderMarkReadsTheSame) {
    const std::string text = "[global]\nlinkCount=1\ntitle=游戏\nminGameWidth=1000\n";
    std::string titles[2];
    int widths[2] = {0, 0};
    for (int bom = 0; bom < 2; ++bom) {
        Items items = testsupport::MinimalDeployment();
        // The second round prefixes the UTF-8 byte order mark. Title and width must read the same
        // as without it.
        items["config/cg.txt"] = Bytes((bom ? "\xEF\xBB\xBF" : "") + text);
        testsupport::WritePackedExecutable(dir_ / "packed", exe_, items);
        config::LauncherConfig c;
        ASSERT_TRUE(c.OpenPackageFile(dir_ / "packed"));
        ASSERT_TRUE(c.LoadIni("config/cg.txt"));
        ASSERT_TRUE(c.ReadSettings());
        titles[bom] = c.title;
        widths[bom] = c.minGameWidth;
    }
    EXPECT_EQ(titles[0], "游戏");
    EXPECT_EQ(titles[1], titles[0]);
    EXPECT_EQ(widths[1], 1000);
}

TEST_F(PackageTest, DamagedItemIsNotHandedOn) {
    // Random bytes barely compress, so byte 200 lies inside the item's data.
    std::vector<uint8_t> noise(2000);
    uint32_t seed = 12345;
    // A fixed linear congruential generator, so the noise and the flipped byte are the same on
    // every run.
    for (auto& b : noise) b = static_cast<uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
    std::vector<uint8_t> archive;
    ASSERT_TRUE(tools::BuildZip({{"config/cg.txt", noise}}, archive));
    // Flipping one byte of item data still lets the archive open. The item must then fail to read,
    // leave the output empty and make LoadIni fail.
    archive[200] ^= 0xFF;
    std::vector<uint8_t> file = exe_;
    file.insert(file.end(), archive.begin(), archive.end());
    testsupport::WriteFile(dir_ / "packed", file);

    config::LauncherConfig c;
    ASSERT_TRUE(c.OpenPackageFile(dir_ / "packed"));
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(c.ReadItem("config/cg.txt", bytes));
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(c.LoadIni("config/cg.txt"));
    EXPECT_EQ(Shown(), Texts{"读取ini文件失败"});
}

TEST_F(PackageTest, ImagesDecodeWithTheirAlpha) {
    Items items = testsupport::MinimalDeployment();
    items["config/half.png"] = testsupport::MakePng(3, 2, 0xFF000080);  // red, half transparent
    items["config/broken.png"] = Bytes("not a png");
    testsupport::WritePackedExecutable(dir_ / "packed", exe_, items);
    config::LauncherConfig c;
    ASSERT_TRUE(c.OpenPackageFile(dir_ / "packed"));

    config::Bitmap image;
    ASSERT_TRUE(c.LoadImage("config/half.png", image));
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(image.height, 2);
    // The source is red with alpha 0x80. Premultiplied, red becomes 0xFF × 0x80 / 0xFF = 0x80,
    // giving ARGB 0x80800000.
    EXPECT_EQ(image.Pixel(2, 1), 0x80800000u);  // premultiplied ARGB
    auto object = c.LoadImageObject("config/main1.png");
    ASSERT_TRUE(object);
    EXPECT_EQ(object->width, 40);
    EXPECT_TRUE(Shown().empty());

    EXPECT_FALSE(c.LoadImage("config/broken.png", image));
    EXPECT_TRUE(Shown().empty());  // present but undecodable: no message
    EXPECT_FALSE(c.LoadImage("config/missing.png", image));
    EXPECT_FALSE(c.LoadImageObject("config/missing.png"));
    // Each missing item shows the image message once, so the two calls leave two.
    EXPECT_EQ(Shown(), (Texts{"读取图片失败", "读取图片失败"}));
}

TEST(CropBitmap, CopiesTheRectangleAndLeavesTheOutsideTransparent) {
    config::Bitmap sheet;
    ASSERT_TRUE(config::DecodePng(testsupport::MakePng(4, 4, 0x00FF00FF).data(),
                                  testsupport::MakePng(4, 4, 0x00FF00FF).size(), sheet));
    const auto inside = config::CropBitmap(sheet, 1, 1, 2, 2);
    EXPECT_EQ(inside.width, 2);
    // Opaque green given as 0x00FF00FF reads back as ARGB 0xFF00FF00.
    EXPECT_EQ(inside.Pixel(1, 1), 0xFF00FF00u);
    const auto overhang = config::CropBitmap(sheet, 3, -1, 3, 3);
    // The rectangle starts at x 3, y -1. Pixel (0, 1) maps to source (3, 0), which is inside. Row
    // 0 maps to y -1 and column 1 to x 4, both outside, so they stay 0.
    EXPECT_EQ(overhang.Pixel(0, 1), 0xFF00FF00u);
    EXPECT_EQ(overhang.Pixel(0, 0), 0u);
    EXPECT_EQ(overhang.Pixel(1, 1), 0u);
    // A zero width gives an empty bitmap.
    EXPECT_TRUE(config::CropBitmap(sheet, 0, 0, 0, 5).Empty());
}

}  // namespace
