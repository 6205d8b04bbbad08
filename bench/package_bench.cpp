// Start-up cost of reading the deployment: OpenPackage + LoadIni +
// ReadSettings on an executable that carries a 50 MiB package. The mapping
// must not read the whole file, so the resident memory it adds is printed
// next to the time.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

#include "config/launcher_config.h"
#include "platform/message_box.h"
#include "tools/zip_writer.h"

namespace {

constexpr size_t kBlobSize = 50u << 20;

long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

// Writes this program followed by a package of cg.txt and 50 MiB of noise.
std::string MakePackedExecutable() {
    std::ifstream self("/proc/self/exe", std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(self)),
                              std::istreambuf_iterator<char>());
    const std::string cg = "[global]\nlinkCount=1\ntitle=bench\n[link1]\ntype=4\n";
    std::vector<uint8_t> blob(kBlobSize);
    std::mt19937 random(7);
    for (size_t i = 0; i + 4 <= blob.size(); i += 4) {
        const uint32_t word = random();
        std::memcpy(&blob[i], &word, 4);
    }
    std::vector<uint8_t> archive;
    tools::BuildZip({{"config/cg.txt", {cg.begin(), cg.end()}}, {"content/blob.bin", blob}},
                    archive);
    file.insert(file.end(), archive.begin(), archive.end());
    char path[] = "/tmp/package-bench-XXXXXX";
    FILE* out = fdopen(mkstemp(path), "wb");
    const bool written = out && std::fwrite(file.data(), 1, file.size(), out) == file.size();
    if (out) std::fclose(out);
    if (!written) std::fprintf(stderr, "cannot write %s\n", path);
    return path;
}

void BM_OpenPackageAndReadSettings(benchmark::State& state) {
    static const std::string path = MakePackedExecutable();
    static const struct Cleanup {
        ~Cleanup() { unlink(path.c_str()); }
    } cleanup;
    platform::RecordingMessageBox box;
    platform::ScopedMessageBox scoped(&box);
    long added = 0;
    for (auto _ : state) {
        const long before = ResidentKiB();
        config::LauncherConfig configuration;
        const bool ok = configuration.OpenPackageFile(path) &&
                        configuration.LoadIni("config/cg.txt") && configuration.ReadSettings();
        if (!ok) state.SkipWithError("the package did not read");
        added = ResidentKiB() - before;
        benchmark::DoNotOptimize(configuration.links.data());
    }
    state.counters["file_MiB"] = static_cast<double>(kBlobSize >> 20);
    state.counters["rss_added_KiB"] = static_cast<double>(added);
}
BENCHMARK(BM_OpenPackageAndReadSettings)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
