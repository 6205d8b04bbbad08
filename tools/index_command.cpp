// launcher-tool index: prepares a content folder for the loading stages: the hash
// dictionary of every resource file, the zipped dictionary and the checksum text
// ("movie-check dict-check") that tells a launcher whether its copies are current.
#include <filesystem>
#include <map>
#include <ostream>
#include <system_error>

#include "config/files.h"
#include "config/launcher_config.h"
#include "fileserver/check_value.h"
#include "fileserver/hash_dictionary.h"
#include "tools/commands.h"
#include "tools/deployment_config.h"
#include "tools/zip_writer.h"

namespace tools {
namespace {

namespace fs = std::filesystem;

constexpr char kUsage[] =
    "usage: launcher-tool index --content DIR [--exe EXE] [--suffix LIST] [--movie NAME]\n";

// Defaults used without --exe. --exe replaces all five with the deployment's settings, and
// --suffix and --movie then override on top.
struct IndexNames {
    std::string hashkey = "hashkey.txt";
    std::string hashdicttxt = "hashdict.txt";
    std::string hashdictzip = "hashdict.zip";
    std::string movie = "GameFrame.dat";
    std::string suffixes = fileserver::kDefaultSuffixes;
};

// The check value a launcher computes for a file of that name with these bytes.
uint32_t CheckValueOf(const std::string& name, const std::vector<uint8_t>& bytes,
                      const std::string& suffixes) {
    if (bytes.empty()) return 0;  // CRC-32 and size of nothing alike
    return fileserver::CheckValue(name, bytes.data(), bytes.size(), false, suffixes);
}

// Every regular file below `dir` by its resource name ('/'-separated, relative), except
// the index's own outputs. False with `error` on a name that repeats once normalised.
bool CollectFiles(const std::string& dir, const IndexNames& names,
                  std::map<std::string, std::string>& files, std::string& error) {
    std::error_code ec;
    fs::recursive_directory_iterator it(dir, ec), end;
    if (ec) {
        error = dir + ": " + ec.message();
        return false;
    }
    // increment(ec) reports iteration errors through ec instead of throwing.
    for (; it != end; it.increment(ec)) {
        if (ec) {
            error = dir + ": " + ec.message();
            return false;
        }
        // A failing status check counts as not a regular file, and the entry is skipped.
        if (!it->is_regular_file(ec)) continue;
        std::string name = it->path().lexically_relative(dir).generic_string();
        if (name == names.hashkey || name == names.hashdicttxt || name == names.hashdictzip) {
            continue;
        }
        // A file literally named a\b becomes a/b and collides with file b in folder a; the emplace
        // below catches that and names both paths.
        for (char& c : name) {
            if (c == '\\') c = '/';
        }
        const auto [slot, added] = files.emplace(name, it->path().string());
        if (!added) {
            error =
                it->path().string() + ": the name " + name + " is already used by " + slot->second;
            return false;
        }
    }
    return true;
}

// Any unknown argument, or an option left without a value, fails with the usage; --content is
// required.
bool ParseArgs(const Args& args, std::string& content, IndexNames& names, std::ostream& err) {
    std::string exe, suffix, movie;
    for (size_t i = 0; i < args.size(); ++i) {
        const bool hasValue = i + 1 < args.size();
        if (args[i] == "--content" && hasValue) {
            content = args[++i];
        } else if (args[i] == "--exe" && hasValue) {
            exe = args[++i];
        } else if (args[i] == "--suffix" && hasValue) {
            suffix = args[++i];
        } else if (args[i] == "--movie" && hasValue) {
            movie = args[++i];
        } else {
            err << "index: unexpected argument " << args[i] << "\n" << kUsage;
            return false;
        }
    }
    if (content.empty()) {
        err << kUsage;
        return false;
    }
    if (!exe.empty()) {
        config::LauncherConfig config;
        std::string error;
        if (!ReadDeploymentConfig(exe, config, error)) {
            err << "index: " << error << "\n";
            return false;
        }
        // In aggregate order, the movie name comes from the swf setting and the suffixes from
        // suffix.
        names = {config.hashkey, config.hashdicttxt, config.hashdictzip, config.swf, config.suffix};
    }
    if (!suffix.empty()) names.suffixes = suffix;
    if (!movie.empty()) names.movie = movie;
    return true;
}

bool WriteOutput(const std::string& path, const std::vector<uint8_t>& bytes, std::ostream& err) {
    std::string error;
    if (config::WriteFileAtomically(path, {bytes}, 0644, true, &error)) return true;
    err << "index: " << error << "\n";
    return false;
}

}  // namespace

// Exits 2 for bad arguments and unusable content, and 1 when building or writing the outputs
// fails.
int RunIndex(const Args& args, std::ostream& out, std::ostream& err) {
    std::string content;
    IndexNames names;
    if (!ParseArgs(args, content, names, err)) return 2;

    std::map<std::string, std::string> files;
    std::string error;
    if (!CollectFiles(content, names, files, error)) {
        err << "index: " << error << "\n";
        return 2;
    }
    // The movie's check value is the first number of the checksum text, so the movie must be among
    // the files.
    if (files.find(names.movie) == files.end()) {
        err << "index: the movie " << content << "/" << names.movie << " is missing\n";
        return 2;
    }

    std::vector<fileserver::HashDictEntry> entries;
    uint32_t movieCheck = 0;
    for (const auto& [name, path] : files) {
        if (name.size() > fileserver::kMaxHashDictName) {
            err << "index: " << path << ": the name is " << name.size() << " bytes long ("
                << fileserver::kMaxHashDictName << " at most)\n";
            return 2;
        }
        std::vector<uint8_t> bytes;
        if (!config::ReadWholeFile(path, bytes, &error)) {
            err << "index: " << error << "\n";
            return 2;
        }
        const uint32_t value = CheckValueOf(name, bytes, names.suffixes);
        if (name == names.movie) movieCheck = value;
        entries.push_back({name, value});
    }

    std::vector<uint8_t> dict, zip;
    if (!fileserver::EncodeHashDict(entries, dict, error)) {
        err << "index: " << error << "\n";
        return 2;
    }
    // The zip holds one entry, named like the text dictionary, with the same bytes.
    if (!BuildZip({{names.hashdicttxt, dict}}, zip)) {
        err << "index: cannot build " << names.hashdictzip << "\n";
        return 1;
    }
    // The dictionary's check value is taken on the unzipped bytes, under the text dictionary's
    // name.
    const uint32_t dictCheck = CheckValueOf(names.hashdicttxt, dict, names.suffixes);
    // For example "123 456\n": the movie check, a space, then the dictionary check.
    const std::string checksums =
        std::to_string(movieCheck) + " " + std::to_string(dictCheck) + "\n";
    const std::string dir = content + "/";
    // Writes stop at the first failure, and files already written stay. hashkey is written only
    // after both dictionaries are.
    if (!WriteOutput(dir + names.hashdicttxt, dict, err) ||
        !WriteOutput(dir + names.hashdictzip, zip, err) ||
        !WriteOutput(dir + names.hashkey, std::vector<uint8_t>(checksums.begin(), checksums.end()),
                     err)) {
        return 1;
    }
    out << "indexed " << entries.size() << " files\n" << names.hashkey << ": " << checksums;
    return 0;
}

}  // namespace tools
