// Desktop entry files (the freedesktop.org desktop entry format): the text
// of a launcher entry and the program its Exec line names. Used by the
// desktop shortcut and the autostart entry. Stateless; any thread.
#pragma once

#include <string>
#include <vector>

namespace app {

// An application entry named `name` whose Exec line runs `program` with
// `args`; every part is quoted and escaped so the desktop runs exactly them.
std::string BuildDesktopEntry(const std::string& name, const std::string& program,
                              const std::vector<std::string>& args);

// The program (first word of Exec, unquoted and unescaped) of the
// "[Desktop Entry]" group of `text`; false when there is none.
bool DesktopEntryProgram(const std::string& text, std::string& program);

}  // namespace app
