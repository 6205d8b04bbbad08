// LauncherConfig: the deployment's configuration, read once at start-up from
// the package appended to the executable.
//
// The application object owns the one instance. Start-up fills it on the
// user-interface thread (OpenPackage, LoadIni, ReadSettings, in that order)
// before any other thread exists; afterwards every window and service reads
// it from any thread without a lock, and only the user-interface thread reads
// further package items (images, the intro movie).
//
// Every failure is reported through platform::ShowMessage with the caption
// "启动失败" unless noted, and by a false result.
#pragma once

#include <SimpleIni.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "config/bitmap.h"
#include "config/package_archive.h"
#include "platform/file_mapping.h"

namespace config {

// Hot area of the launcher window ("link%d").
struct LinkItem {
    std::string url = "_blank";
    int x = 0, y = 0, width = 0, height = 0;
    int type = 0;  // 1 opens url, 2 minimises, 3 closes, 4 web area
};

// Entry of the game window's settings menu ("menu%d").
struct MenuItem {
    std::string title;
    int type = 0;
};

// Cell of the sprite sheet "config/style.png" ("gamePic%d").
struct GamePic {
    int x = 0, y = 0, width = 0, height = 0;
    int interval = 0, count = 0;
};

// Title-bar button of the game window ("gamebutton%d").
struct GameButton {
    int x = 0, y = 0, type = 0, image = 0;
    int color = 16777215;  // 0x00BBGGRR
    std::string title, url, tips;
};

struct LauncherConfig {
    LauncherConfig();
    ~LauncherConfig();
    LauncherConfig(const LauncherConfig&) = delete;
    LauncherConfig& operator=(const LauncherConfig&) = delete;

    // --- Package -----------------------------------------------------------

    // Maps the running executable and opens the package appended to it.
    bool OpenPackage();
    // The same for the executable at `path` (tools and tests).
    bool OpenPackageFile(const std::string& path);
    // Takes an archive opened elsewhere (tools checking a package before it is
    // appended). The bytes behind it must outlive this record.
    void AttachPackage(std::unique_ptr<PackageArchive> archive);

    // The item's bytes; false when it is missing or damaged (no message).
    bool ReadItem(const std::string& name, std::vector<uint8_t>& bytes);
    // Reads the item and hands it to the INI parser in UTF-8 mode.
    bool LoadIni(const std::string& name);
    // Replaces the parsed settings text by `size` bytes of UTF-8 text; false
    // when the parser refuses it (no message).
    bool ParseIni(const uint8_t* data, size_t size);
    // Reads and decodes a PNG item. A missing item is reported ("读取图片失败");
    // bytes that do not decode give false without a message.
    bool LoadImage(const std::string& name, Bitmap& image);
    // The same into a new image that the caller owns; nullptr on failure.
    std::unique_ptr<Bitmap> LoadImageObject(const std::string& name);

    // --- Settings ----------------------------------------------------------

    // Copies every key of "config/cg.txt" into the fields below.
    bool ReadSettings();
    // The stored text, or `fallback` when the key is absent.
    std::string GetString(const char* section, const char* key, const char* fallback) const;
    // `fallback` when the key is absent, else the value by the atoi rules.
    int GetInt(const char* section, const char* key, int fallback) const;

    // Where the package starts in the executable (after OpenPackageFile).
    uint64_t packageStart = 0;
    uint64_t packageLength = 0;

    CSimpleIniA ini;
    std::unique_ptr<PackageArchive> packageHandle;

    // Start, navigation and desktop.
    std::string gameheader;
    std::string firstUrl;
    int BoPlaySwf = 0;
    int BoRegedit = 0;
    int BoLihk = 0;
    std::string initname;  // locale character set, not UTF-8
    std::string spid;

    // Update and loading.
    std::string server;
    int port = 80;
    std::string version;
    std::string versionUrl;
    std::string exeUrl;
    std::string updateKey;  // base64 Ed25519 public key that signs updates; "" = build's key
    int connectPort = 0;
    std::string hashkey;
    std::string hashdicttxt;
    std::string hashdictzip;
    std::string swf;
    std::string aesKey;
    std::string suffix;

    // Launcher window and intro movie.
    int loginWidth = 800, loginHeight = 600;
    std::string logintexts;
    int loginTextX = 0, loginTextY = 0;
    int linkCount = 0;

    // Game window.
    std::string title;
    int titleColor = 16777215;
    int titlex = 0, titley = 0, titleWidth = 0, titleHeight = 0;
    int logx = 0, logy = 0;
    int htmlHeadHeight = 0;
    int minGameWidth = 800, minGameHeight = 600;
    std::string closeMsg;
    std::string notityTitle;
    std::string notifyCloseTitle;
    std::string clearFlashTitle;
    std::string clearFlashMsg;
    std::string from;
    int menuCount = 0;
    int picCount = 0;
    int gameButtonCount = 0;

    // Lists, in the order of their numbers.
    std::vector<LinkItem> links;
    std::vector<MenuItem> menus;
    std::vector<GamePic> gamePics;
    std::vector<GameButton> gameButtons;
    std::vector<std::string> tipMessages;  // always tipmsg1..tipmsg5
    std::vector<int> edgeImages;           // always edgeImage1..edgeImage8

    // True when the setting switches are on (1 or more).
    static bool IsOn(int value) { return value >= 1; }

private:
    platform::ReadOnlyFileMapping mapping_;
};

// "启动失败", the caption of every start-up failure.
extern const char kStartupFailedCaption[];

}  // namespace config
