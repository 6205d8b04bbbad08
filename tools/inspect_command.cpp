// launcher-tool inspect: shows what the launcher reads from a packed executable.
#include <ostream>

#include "config/launcher_config.h"
#include "platform/message_box.h"
#include "tools/commands.h"
#include "tools/json_writer.h"

namespace tools {
namespace {

// Writes the settings object, texts first and then numbers, each in the order of these tables; a
// setting appears only if it has a row in one of them. Pointers avoid copying each string.
void WriteSettings(const config::LauncherConfig& c, JsonWriter& json) {
    json.Key("settings").BeginObject();
    const std::pair<const char*, const std::string*> texts[] = {
        {"gameheader", &c.gameheader},
        {"firstUrl", &c.firstUrl},
        {"initname", &c.initname},
        {"spid", &c.spid},
        {"server", &c.server},
        {"version", &c.version},
        {"versionUrl", &c.versionUrl},
        {"exeUrl", &c.exeUrl},
        {"hashkey", &c.hashkey},
        {"hashdicttxt", &c.hashdicttxt},
        {"hashdictzip", &c.hashdictzip},
        {"swf", &c.swf},
        {"aesKey", &c.aesKey},
        {"suffix", &c.suffix},
        {"logintexts", &c.logintexts},
        {"title", &c.title},
        {"closeMsg", &c.closeMsg},
        {"notityTitle", &c.notityTitle},
        {"notifyCloseTitle", &c.notifyCloseTitle},
        {"clearFlashTitle", &c.clearFlashTitle},
        {"clearFlashMsg", &c.clearFlashMsg},
        {"from", &c.from},
    };
    for (const auto& [key, value] : texts) json.Field(key, *value);
    const std::pair<const char*, int> numbers[] = {
        {"BoPlaySwf", c.BoPlaySwf},
        {"BoRegedit", c.BoRegedit},
        {"BoLihk", c.BoLihk},
        {"port", c.port},
        {"connectPort", c.connectPort},
        {"loginWidth", c.loginWidth},
        {"loginHeight", c.loginHeight},
        {"loginTextX", c.loginTextX},
        {"loginTextY", c.loginTextY},
        {"linkCount", c.linkCount},
        {"titleColor", c.titleColor},
        {"titlex", c.titlex},
        {"titley", c.titley},
        {"titleWidth", c.titleWidth},
        {"titleHeight", c.titleHeight},
        {"logx", c.logx},
        {"logy", c.logy},
        {"htmlHeadHeight", c.htmlHeadHeight},
        {"minGameWidth", c.minGameWidth},
        {"minGameHeight", c.minGameHeight},
        {"menuCount", c.menuCount},
        {"picCount", c.picCount},
        {"gameButtonCount", c.gameButtonCount},
    };
    for (const auto& [key, value] : numbers) json.Field(key, value);
    json.EndObject();
}

// Each list of the configuration becomes an array in list order, with one object per element
// holding its fields; tipMessages and edgeImages become plain strings and numbers.
void WriteLists(const config::LauncherConfig& c, JsonWriter& json) {
    json.Key("links").BeginArray();
    for (const auto& l : c.links) {
        json.BeginObject().Field("url", l.url).Field("x", l.x).Field("y", l.y);
        json.Field("width", l.width).Field("height", l.height).Field("type", l.type).EndObject();
    }
    json.EndArray();
    json.Key("menus").BeginArray();
    for (const auto& m : c.menus)
        json.BeginObject().Field("title", m.title).Field("type", m.type).EndObject();
    json.EndArray();
    json.Key("gamePics").BeginArray();
    for (const auto& p : c.gamePics) {
        json.BeginObject().Field("x", p.x).Field("y", p.y).Field("width", p.width);
        json.Field("height", p.height)
            .Field("interval", p.interval)
            .Field("count", p.count)
            .EndObject();
    }
    json.EndArray();
    json.Key("gameButtons").BeginArray();
    for (const auto& b : c.gameButtons) {
        json.BeginObject().Field("x", b.x).Field("y", b.y).Field("type", b.type);
        json.Field("image", b.image).Field("color", b.color).Field("title", b.title);
        json.Field("url", b.url).Field("tips", b.tips).EndObject();
    }
    json.EndArray();
    json.Key("tipMessages").BeginArray();
    for (const auto& t : c.tipMessages) json.String(t);
    json.EndArray();
    json.Key("edgeImages").BeginArray();
    for (int e : c.edgeImages) json.Number(e);
    json.EndArray();
}

}  // namespace

// Takes exactly one argument, the executable. Launcher messages are captured and copied to err. If
// opening or loading cg.txt fails, the command exits 2 without JSON. A refused ReadSettings still
// prints the JSON with accepted false, so the operator sees what was read, and exits 2.
int RunInspect(const Args& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 1) {
        err << "usage: launcher-tool inspect EXE\n";
        return 2;
    }
    // The recording box stands in for the process-wide one while scoped lives, so no dialog
    // appears.
    platform::RecordingMessageBox box;
    platform::ScopedMessageBox scoped(&box);
    const auto printShown = [&] {
        for (const auto& m : box.Messages()) err << m.text << "\n";
    };

    config::LauncherConfig c;
    if (!c.OpenPackageFile(args[0])) {
        // The generic line is written only when the launcher itself reported nothing.
        if (box.Messages().empty()) err << args[0] << ": cannot open the file\n";
        printShown();
        return 2;
    }
    if (!c.LoadIni("config/cg.txt")) {
        printShown();
        return 2;
    }
    const bool accepted = c.ReadSettings();
    if (!accepted) {
        printShown();
        // ReadSettings can refuse without a message; the linkCount reason is printed then.
        if (box.Messages().empty()) err << "config/cg.txt: linkCount must be 1 or more\n";
    }

    JsonWriter json;
    json.BeginObject();
    json.Field("packageStart", c.packageStart).Field("packageLength", c.packageLength);
    json.Key("items").BeginArray();
    // One object per package item, with its size and compressed size.
    for (const auto& item : c.packageHandle->Items()) {
        json.BeginObject().Field("name", item.name).Field("size", item.size);
        json.Field("compressedSize", item.compressedSize).EndObject();
    }
    json.EndArray();
    json.Key("accepted").Bool(accepted);
    WriteSettings(c, json);
    WriteLists(c, json);
    json.EndObject();
    out << json.Text();
    // Exit 2 marks a refused configuration even though the JSON was written.
    return accepted ? 0 : 2;
}

}  // namespace tools
