/*
 * Points HOME, the three XDG base folders and GIO_USE_VFS at a folder under a fresh temporary root
 * for the object's life. The destructor puts back every variable it changed, and unsets those that
 * were unset before.
 */
#include "tests/app/private_home.h"

#include <stdlib.h>

#include <filesystem>

namespace apptest {
namespace {

const char kUnset[] = "\x01";

}  // namespace

// home_ is built from root_, which works only because root_ is declared before home_ in the class.
PrivateHome::PrivateHome() : home_(root_ / "home") {
    std::filesystem::create_directories(home_ + "/Desktop");
    const std::map<std::string, std::string> values = {
        {"HOME", home_},
        {"XDG_CONFIG_HOME", home_ + "/.config"},
        {"XDG_DATA_HOME", home_ + "/.local/share"},
        {"XDG_CACHE_HOME", home_ + "/.cache"},
        {"GIO_USE_VFS", "local"},  // no desktop session services from tests
    };
    for (const auto& [name, value] : values) {
        const char* old = getenv(name.c_str());
        saved_[name] = old ? old : kUnset;
        setenv(name.c_str(), value.c_str(), 1);
    }
}

PrivateHome::~PrivateHome() {
    for (const auto& [name, value] : saved_) {
        if (value == kUnset)
            unsetenv(name.c_str());
        else
            setenv(name.c_str(), value.c_str(), 1);
    }
}

std::string ReadText(const std::string& path) {
    const auto bytes = testsupport::ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace apptest
