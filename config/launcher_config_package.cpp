// LauncherConfig: opening the package and reading its items.
#include <cerrno>
#include <cstring>

#include "config/image_end.h"
#include "config/launcher_config.h"
#include "orvex/log.h"
#include "platform/executable_path.h"
#include "platform/message_box.h"

namespace config {

// The caption shown by StartupFailure, which LoadIni, LoadImage and the damaged-image cases of
// OpenPackageFile all use.
const char kStartupFailedCaption[] = "启动失败";

namespace {

void StartupFailure(const char* text) {
    platform::ShowMessage(text, kStartupFailedCaption, platform::kMessageOk);
}

}  // namespace

bool LauncherConfig::OpenPackage() { return OpenPackageFile(platform::ExecutablePath()); }

bool LauncherConfig::OpenPackageFile(const std::string& path) {
    // A file that cannot be opened is only logged, while a file that opens but cannot be mapped
    // also shows the start-up message.
    switch (mapping_.Open(path)) {
        case platform::ReadOnlyFileMapping::OpenResult::kOk:
            break;
        case platform::ReadOnlyFileMapping::OpenResult::kCannotOpen:
            orvex::LogError(mapping_.error(), "cannot open %s", path.c_str());
            return false;
        case platform::ReadOnlyFileMapping::OpenResult::kCannotMap:
            orvex::LogError(mapping_.error(), "cannot map %s", path.c_str());
            StartupFailure("CreateMapFile fail");
            return false;
    }
    // The package is whatever follows the executable image. If the image ends at byte 1,500,000 of
    // a 1,600,000-byte file, the package is the last 100,000 bytes.
    const auto end = FindImageEnd(mapping_.data(), mapping_.size());
    const uint64_t size = mapping_.size();
    // An image that ends at or past the end of the file means nothing was appended. That case
    // shows the same message as a file that is not an image, but it is not logged.
    if (!end || end->offset >= size) {
        if (!end) orvex::LogMessage(orvex::kLogError, "%s is not a PE or ELF image", path.c_str());
        StartupFailure("没有附加配置文件,请打包配置文件");
        return false;
    }
    packageStart = end->offset;
    packageLength = size - end->offset;
    // The archive reads straight from the mapping, which is a member of this record, so the bytes
    // stay valid as long as packageHandle does.
    auto archive =
        PackageArchive::Open(mapping_.data() + packageStart, static_cast<size_t>(packageLength));
    if (!archive) {
        StartupFailure("OpenZip失败");
        return false;
    }
    packageHandle = std::move(archive);
    return true;
}

void LauncherConfig::AttachPackage(std::unique_ptr<PackageArchive> archive) {
    packageHandle = std::move(archive);
}

// False when no package has been opened or attached, as well as when the item is missing or
// damaged.
bool LauncherConfig::ReadItem(const std::string& name, std::vector<uint8_t>& bytes) {
    bytes.clear();
    return packageHandle && packageHandle->ReadItem(name, bytes) == PackageArchive::ReadResult::kOk;
}

bool LauncherConfig::LoadIni(const std::string& name) {
    std::vector<uint8_t> bytes;
    if (!ReadItem(name, bytes)) {
        StartupFailure("读取ini文件失败");
        return false;
    }
    if (!ParseIni(bytes.data(), bytes.size())) {
        StartupFailure("装载ini文件失败");
        return false;
    }
    return true;
}

// Reset drops the settings of any earlier parse, so this replaces them rather than merging with
// them.
bool LauncherConfig::ParseIni(const uint8_t* data, size_t size) {
    // UTF-8 mode; the parser skips a leading byte-order mark itself.
    ini.Reset();
    ini.SetUnicode(true);
    return ini.LoadData(reinterpret_cast<const char*>(data), size) >= 0;
}

// A missing item shows a message box, while bytes that do not decode are only logged.
bool LauncherConfig::LoadImage(const std::string& name, Bitmap& image) {
    std::vector<uint8_t> bytes;
    if (!ReadItem(name, bytes)) {
        StartupFailure("读取图片失败");
        return false;
    }
    if (!DecodePng(bytes.data(), bytes.size(), image)) {
        orvex::LogMessage(orvex::kLogError, "package image %s does not decode", name.c_str());
        return false;
    }
    return true;
}

// The image is freed automatically when LoadImage fails, so the caller receives either a decoded
// image or nullptr.
std::unique_ptr<Bitmap> LauncherConfig::LoadImageObject(const std::string& name) {
    auto image = std::make_unique<Bitmap>();
    if (!LoadImage(name, *image)) return nullptr;
    return image;
}

}  // namespace config
