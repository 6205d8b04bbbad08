// Which names and directories a game client may use: the rules that keep its
// requests inside the cache.
#include "fileserver/path_rules.h"

#include <gtest/gtest.h>

namespace {

// ".." passes only inside a longer component ("..png", "..b"). An empty name, a leading "/" or
// "\", a "c:" prefix, or any component that is exactly "..", with either separator, fails.
TEST(PathRules, ResourceNames) {
    const struct {
        const char* name;
        bool safe;
    } cases[] = {
        {"a/b.png", true}, {"a\\b.png", true},     {"..png", true},   {"a/..b/c", true},
        {"", false},       {"/etc/passwd", false}, {"\\x", false},    {"c:x.png", false},
        {"..", false},     {"../x", false},        {"a/../x", false}, {"a\\..\\x", false},
        {"a/..", false},   {"a/..\\..\\x", false},
    };
    for (const auto& c : cases) EXPECT_EQ(fileserver::IsSafeResourceName(c.name), c.safe) << c.name;
}

// The root is accepted with or without its trailing slash and in backslash form. "." parts,
// doubled slashes and a ".." that stays below the root pass. The sibling "spid2", a relative path
// and an empty path fail, and an empty root rejects everything.
TEST(PathRules, DirectoriesInsideTheResourceDirectory) {
    const std::string root = "/home/u/.cache/game/spid/";
    const struct {
        std::string dir;
        bool inside;
    } cases[] = {
        {root, true},
        {"/home/u/.cache/game/spid", true},
        {"\\home\\u\\.cache\\game\\spid\\sub\\", true},
        {root + "sub/./deeper//", true},
        {root + "sub/../other", true},
        {root + "..", false},
        {root + "../spid2", false},
        {"/home/u/.cache/game/spid2", false},
        {"/", false},
        {"spid/sub", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fileserver::IsInsideDirectory(c.dir, root), c.inside) << c.dir;
    }
    EXPECT_FALSE(fileserver::IsInsideDirectory(root, ""));
}

}  // namespace
