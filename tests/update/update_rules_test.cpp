// URLs, version comparison and download names of the self-update.
#include "update/update_rules.h"

#include <gtest/gtest.h>

namespace {

using update::BuildUpdateUrl;
using update::IsNewerVersion;
using update::ParseVersion;

TEST(UpdateRules, UpdateUrl) {
    const struct {
        std::string host;
        int port;
        std::string path, expected;
    } cases[] = {
        {"", 80, "/v.txt", ""},
        {"up.example", 8080, "/v.txt", "http://up.example:8080/v.txt"},
        {"HTTP://Up.example", 80, "/v.txt", "HTTP://Up.example:80/v.txt"},
        {"http://up.example", 81, "", "http://up.example:81"},
        {"http:/x", 80, "/a", "http://http:/x:80/a"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BuildUpdateUrl(c.host, c.port, c.path), c.expected) << c.host;
    }
}

TEST(UpdateRules, NewerVersionComparesMajorThenMinorAsNumbers) {
    const struct {
        const char *local, *remote;
        bool newer;
    } cases[] = {
        {"1.32", "1.33", true},  {"1.32", "1.4", false},     {"1.32", "2.0", true},
        {"1.32", "1.32", false}, {"1.32", "1.33\r\n", true}, {"1.32", "1.32\n", false},
        {"1", "1.1", true},      {"1.5", "1", false},        {"1.32", "", false},
        {"", "0.1", true},       {"2.0.9", "2.0.10", false}, {"1.9", "1.10", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsNewerVersion(ParseVersion(c.local), ParseVersion(c.remote)), c.newer)
            << c.local << " -> " << c.remote;
    }
}

TEST(UpdateRules, DownloadPathJoinsTickAndUrlFileName) {
    EXPECT_EQ(update::DownloadPath("/r/", 1234, "/files/game.bin"), "/r/1234game.bin");
    EXPECT_EQ(update::DownloadPath("/r/", -5, "files\\game.exe"), "/r/-5game.exe");
    EXPECT_EQ(update::DownloadPath("/r/", 7, "game"), "/r/7game");
    EXPECT_NE(update::DownloadPath("/r/", 1, "/g"), update::DownloadPath("/r/", 2, "/g"));
}

}  // namespace
