// LauncherConfig: the settings of "config/cg.txt" and their lookups.
#include "config/launcher_config.h"

#include <cstdio>
#include <cstdlib>

#include "config/build_defaults.h"
#include "config/text.h"
#include "platform/message_box.h"

namespace config {
namespace {

// Section that holds every single-valued setting; the numbered lists each read their own "link%d",
// "menu%d", "gamePic%d" or "gamebutton%d" section instead.
constexpr char kGlobal[] = "global";

// Numbered sections beyond what any skin uses. A count above it is refused:
// trusting it would build millions of default records from one typo.
constexpr int kMaxNumberedSections = 1024;

// Refuses a count above kMaxNumberedSections and shows why, for example "picCount is 5000, at most
// 1024 sections are read" under the caption "load fail". Zero and negative counts pass, and the
// loops that use them then read no sections.
bool CountFits(const char* key, int count) {
    if (count <= kMaxNumberedSections) return true;
    const std::string text = std::string(key) + " is " + std::to_string(count) + ", at most " +
                             std::to_string(kMaxNumberedSections) + " sections are read";
    platform::ShowMessage(text, "load fail", platform::kMessageOk);
    return false;
}

}  // namespace

LauncherConfig::LauncherConfig() = default;
LauncherConfig::~LauncherConfig() = default;

// Asks the parser with a null default so that a missing key can be told apart from an empty value.
// A null `fallback` yields "".
std::string LauncherConfig::GetString(const char* section, const char* key,
                                      const char* fallback) const {
    const char* value = ini.GetValue(section, key, nullptr);
    return value ? value : (fallback ? fallback : "");
}

// A present but non-numeric value such as "abc" gives 0 by atoi, not `fallback`; only an absent
// key gives `fallback`.
int LauncherConfig::GetInt(const char* section, const char* key, int fallback) const {
    const char* value = ini.GetValue(section, key, nullptr);
    return value ? std::atoi(value) : fallback;
}

// Reads in a fixed order and can stop early. A false result leaves every field after the failing
// step with its earlier value. For example, when the aesKey check fails, port and everything after
// it are not read.
bool LauncherConfig::ReadSettings() {
    // A text field of width w holds w - 1 bytes; a longer value is cut at a
    // character boundary so that the field never ends inside a character.
    const auto text = [this](const char* section, const char* key, size_t width,
                             const char* fallback) {
        return CutUtf8(GetString(section, key, fallback), width - 1);
    };
    // The width is the field size in bytes, so `global("title", 128)` keeps at most 127 bytes of
    // the title.
    const auto global = [&](const char* key, size_t width, const char* fallback = "") {
        return text(kGlobal, key, width, fallback);
    };
    const auto number = [this](const char* key, int fallback) {
        return GetInt(kGlobal, key, fallback);
    };

    gameheader = global("gameheader", 64);
    links.clear();
    linkCount = number("linkCount", 0);

    htmlHeadHeight = number("htmlHeadHeight", 0);
    minGameWidth = number("minGameWidth", 800);
    minGameHeight = number("minGameHeight", 600);
    loginWidth = number("loginWidth", 800);
    loginHeight = number("loginHeight", 600);

    edgeImages.clear();
    for (int n = 1; n <= 8; ++n) {
        const std::string key = "edgeImage" + std::to_string(n);
        // Every one of the eight entries is always pushed, with 9 when its key is absent, so
        // edgeImages always has eight elements.
        edgeImages.push_back(number(key.c_str(), 9));
    }

    // 16777215 is 0x00FFFFFF, every colour channel full.
    titleColor = number("titleColor", 16777215);
    title = global("title", 128);
    firstUrl = global("firstUrl", 128);
    BoRegedit = number("BoRegedit", 0);
    BoLihk = number("BoLihk", 0);
    notityTitle = global("notityTitle", 64);
    notifyCloseTitle = global("notifyCloseTitle", 64);
    initname = global("initname", 64);
    suffix = global("suffix", 48, "cbp,swf,zip,txt,dat");
    from = global("from", 64);
    clearFlashTitle = global("clearFlashTitle", 64);
    clearFlashMsg = global("clearFlashMsg", 128);
    closeMsg = global("closeMsg", 64);
    versionUrl = global("versionUrl", 128);
    exeUrl = global("exeUrl", 128);
    updateKey = global("updateKey", 128);
    server = global("server", 64);
    version = global("version", 64);
    spid = global("spid", 20, kDefaultSpid);
    hashkey = global("hashkey", 32, "hashkey.txt");
    hashdicttxt = global("hashdicttxt", 32, "hashdict.txt");
    hashdictzip = global("hashdictzip", 32, "hashdict.zip");
    BoPlaySwf = number("BoPlaySwf", 0);
    swf = global("swf", 32, "GameFrame.dat");

    // The key is first cut to 31 bytes and must then be exactly 16 bytes. A 17-byte key fails
    // here, and so does a value of 32 or more bytes, because it is cut to 31.
    aesKey = global("aesKey", 32, kDefaultAesKey);
    if (aesKey.size() != 16) {
        platform::ShowMessage("len error", "load fail", platform::kMessageOk);
        return false;
    }

    port = number("port", 80);
    menuCount = number("menuCount", 0);
    logintexts = global("logintexts", 64);
    loginTextX = number("loginTextX", 0);
    loginTextY = number("loginTextY", 0);
    logx = number("logx", 0);
    logy = number("logy", 0);
    titlex = number("titlex", 0);
    titley = number("titley", 0);
    titleWidth = number("titleWidth", 0);
    titleHeight = number("titleHeight", 0);
    connectPort = number("connectPort", 0);

    // The loading window's texts are kept whole, whatever their length.
    tipMessages.clear();
    for (int n = 1; n <= 5; ++n) {
        const std::string key = "tipmsg" + std::to_string(n);
        tipMessages.push_back(GetString(kGlobal, key.c_str(), ""));
    }

    // A configuration without links fails here with no message of its own, after every single
    // setting above has already been stored.
    if (linkCount < 1) return false;
    // The counts are checked before any section is read, so an oversized count builds no records.
    if (!CountFits("linkCount", linkCount) || !CountFits("menuCount", menuCount)) return false;

    char section[32];
    // Every call writes into the one `section` buffer and returns it, so each loop uses the name
    // before the next call replaces it. "gamebutton1024", the longest name the limit allows, fits
    // easily in 32 bytes.
    const auto sectionName = [&section](const char* prefix, int n) {
        std::snprintf(section, sizeof section, "%s%d", prefix, n);
        return section;
    };

    for (int n = 1; n <= linkCount; ++n) {
        const char* s = sectionName("link", n);
        LinkItem item;
        // An absent url becomes "_blank", the same as the LinkItem default.
        item.url = text(s, "url", 256, "_blank");
        item.x = GetInt(s, "x", 0);
        item.y = GetInt(s, "y", 0);
        item.width = GetInt(s, "width", 0);
        item.height = GetInt(s, "height", 0);
        item.type = GetInt(s, "type", 0);
        links.push_back(std::move(item));
    }

    menus.clear();
    for (int n = 1; n <= menuCount; ++n) {
        const char* s = sectionName("menu", n);
        MenuItem item;
        item.title = text(s, "title", 32, "");
        item.type = GetInt(s, "type", 0);
        menus.push_back(std::move(item));
    }

    gamePics.clear();
    // picCount and gameButtonCount are read and checked only here, after the links and menus have
    // already been filled.
    picCount = number("picCount", 0);
    if (!CountFits("picCount", picCount)) return false;
    for (int n = 1; n <= picCount; ++n) {
        const char* s = sectionName("gamePic", n);
        GamePic pic;
        pic.x = GetInt(s, "x", 0);
        pic.y = GetInt(s, "y", 0);
        pic.width = GetInt(s, "width", 0);
        pic.height = GetInt(s, "height", 0);
        pic.interval = GetInt(s, "interval", 0);
        pic.count = GetInt(s, "count", 0);
        gamePics.push_back(pic);
    }

    gameButtons.clear();
    gameButtonCount = number("gameButtonCount", 0);
    if (!CountFits("gameButtonCount", gameButtonCount)) return false;
    for (int n = 1; n <= gameButtonCount; ++n) {
        const char* s = sectionName("gamebutton", n);
        GameButton button;
        button.x = GetInt(s, "x", 0);
        button.y = GetInt(s, "y", 0);
        button.type = GetInt(s, "type", 0);
        button.image = GetInt(s, "image", 0);
        // Buttons without a color key get 0x00FFFFFF, the same default as GameButton.
        button.color = GetInt(s, "color", 16777215);
        button.title = text(s, "title", 32, "");
        button.url = text(s, "url", 256, "");
        button.tips = text(s, "tips", 32, "");
        gameButtons.push_back(std::move(button));
    }
    return true;
}

}  // namespace config
