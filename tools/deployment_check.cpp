/*
 * Checks a package archive by running the launcher's own configuration loading over it, while a
 * recording message box captures anything the launcher would report instead of showing it.
 * CheckPackage opens the archive as a ZIP, attaches it to a fresh configuration, loads and reads
 * config/cg.txt, then decodes the background image and the two button images of each image link.
 * The first failure sets problem and ends the check.
 */
#include "tools/deployment_check.h"

#include "config/launcher_config.h"
#include "platform/message_box.h"

namespace tools {
namespace {

// The texts the launcher would have shown, joined for one error line.
std::string Shown(const platform::RecordingMessageBox& box) {
    // Messages are joined with "; " in the order they were recorded; the result is empty when none
    // were recorded.
    std::string text;
    for (const auto& message : box.Messages()) {
        if (!text.empty()) text += "; ";
        text += message.text;
    }
    return text;
}

// `why` says what the image is for, so problem tells the operator which part of the launcher would
// lack it.
bool CheckImage(config::LauncherConfig& configuration, const std::string& name,
                const std::string& why, std::string& problem) {
    std::vector<uint8_t> bytes;
    if (!configuration.ReadItem(name, bytes)) {
        problem = name + ": missing or damaged (" + why + ")";
        return false;
    }
    config::Bitmap image;
    if (!config::DecodePng(bytes.data(), bytes.size(), image)) {
        problem = name + ": not a PNG image that decodes (" + why + ")";
        return false;
    }
    return true;
}

}  // namespace

bool CheckPackage(const std::vector<uint8_t>& archive, std::string& problem) {
    platform::RecordingMessageBox box;
    platform::ScopedMessageBox scoped(&box);

    auto opened = config::PackageArchive::Open(archive.data(), archive.size());
    if (!opened) {
        problem = "package: not a readable ZIP archive";
        return false;
    }
    config::LauncherConfig configuration;
    configuration.AttachPackage(std::move(opened));
    if (!configuration.LoadIni("config/cg.txt")) {
        problem = "config/cg.txt: " + Shown(box);
        return false;
    }
    if (!configuration.ReadSettings()) {
        problem = "config/cg.txt: ";
        // ReadSettings can refuse without showing anything; the linkCount reason is used then.
        problem += box.Messages().empty() ? "linkCount must be 1 or more" : Shown(box);
        return false;
    }
    if (!CheckImage(configuration, "config/main1.png", "the launcher window's background",
                    problem)) {
        return false;
    }
    // Links of type 1 to 3 are image buttons numbered by their place in the list.
    for (size_t i = 0; i < configuration.links.size(); ++i) {
        // For example, a second link of type 2 needs config/2_n.png and config/2_d.png; links of
        // other types need no images.
        const int type = configuration.links[i].type;
        if (type < 1 || type > 3) continue;
        const std::string why = "button of [link" + std::to_string(i + 1) + "]";
        const std::string number = std::to_string(i + 1);
        if (!CheckImage(configuration, "config/" + number + "_n.png", why, problem) ||
            !CheckImage(configuration, "config/" + number + "_d.png", why, problem)) {
            return false;
        }
    }
    return true;
}

}  // namespace tools
