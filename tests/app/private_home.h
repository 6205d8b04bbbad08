// A private HOME and XDG folders for the life of the object, so that desktop
// entries, autostart entries and settings land in a temporary folder and
// never among the real user's files. Test thread only.
#pragma once

#include <map>
#include <string>

#include "tests/support/fixtures.h"

namespace apptest {

class PrivateHome {
public:
    PrivateHome();
    ~PrivateHome();
    PrivateHome(const PrivateHome&) = delete;
    PrivateHome& operator=(const PrivateHome&) = delete;

    const std::string& home() const { return home_; }
    std::string desktop() const { return home_ + "/Desktop"; }
    std::string autostart() const { return home_ + "/.config/autostart"; }
    const testsupport::TempDir& root() const { return root_; }

private:
    testsupport::TempDir root_;
    std::string home_;
    std::map<std::string, std::string> saved_;  // variables to put back ("\x01" = unset)
};

std::string ReadText(const std::string& path);

}  // namespace apptest
