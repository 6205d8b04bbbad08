// Writing and reading the Exec line of desktop entries.
#include "app/desktop_entry.h"

#include <sstream>

namespace app {
namespace {

// The escapes of a value of type string: backslash, line ends and tabs.
std::string EscapeValue(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Reverses EscapeValue and also turns "\s" into a space; a lone trailing backslash is kept, and
// any other escaped character stands for itself, so "\\" gives one backslash.
std::string UnescapeValue(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        switch (text[++i]) {
            case 's':
                out += ' ';
                break;
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            default:
                out += text[i];
        }
    }
    return out;
}

// One Exec argument in double quotes, with '"', '`', '$' and '\' escaped and
// '%' doubled so that it is no field code.
std::string QuoteArgument(const std::string& arg) {
    std::string out = "\"";
    for (char c : arg) {
        // Example: the argument a$b%c becomes "a\$b%%c"; BuildDesktopEntry then passes it through
        // EscapeValue, so that backslash appears doubled in the file.
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
        if (c == '%') out += '%';
        out += c;
    }
    return out + "\"";
}

// Takes the first word of an Exec value. A quoted word runs to the next '"', and each backslash is
// dropped while the character after it is kept; an unquoted word runs to a space or tab. Then "%%"
// becomes "%". For example "\"/opt/a b/run\" /autorun" gives /opt/a b/run.
std::string FirstArgument(const std::string& exec) {
    size_t i = exec.find_first_not_of(" \t");
    std::string arg;
    if (i == std::string::npos) return arg;
    if (exec[i] == '"') {
        for (++i; i < exec.size() && exec[i] != '"'; ++i) {
            if (exec[i] == '\\' && i + 1 < exec.size()) ++i;
            arg += exec[i];
        }
    } else {
        for (; i < exec.size() && exec[i] != ' ' && exec[i] != '\t'; ++i) arg += exec[i];
    }
    std::string program;
    for (size_t k = 0; k < arg.size(); ++k) {
        program += arg[k];
        if (arg[k] == '%' && k + 1 < arg.size() && arg[k + 1] == '%') ++k;
    }
    return program;
}

}  // namespace

std::string BuildDesktopEntry(const std::string& name, const std::string& program,
                              const std::vector<std::string>& args) {
    std::string exec = QuoteArgument(program);
    for (const std::string& arg : args) exec += " " + QuoteArgument(arg);
    // Name and Exec are escaped as string values, so a line end inside a name or path cannot start
    // a new key.
    return "[Desktop Entry]\nType=Application\nVersion=1.0\nName=" + EscapeValue(name) +
           "\nExec=" + EscapeValue(exec) + "\nTerminal=false\n";
}

bool DesktopEntryProgram(const std::string& text, std::string& program) {
    std::istringstream lines(text);
    std::string line;
    bool inGroup = false;
    while (std::getline(lines, line)) {
        // Removes the CR of CRLF line ends so that group and key names still match.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '[') {
            // Only keys inside "[Desktop Entry]" count; an Exec line in any other group is
            // ignored.
            inGroup = line == "[Desktop Entry]";
            continue;
        }
        const size_t equals = line.find('=');
        if (!inGroup || equals == std::string::npos) continue;
        // Spaces before '=' are allowed, so "Exec = x" matches, but the whole key must equal
        // "Exec", so "Exec[de]" or "ExecX" does not.
        const size_t keyEnd = line.find_last_not_of(" \t", equals - 1);
        if (keyEnd == std::string::npos || line.compare(0, keyEnd + 1, "Exec") != 0) continue;
        program = FirstArgument(UnescapeValue(line.substr(equals + 1)));
        // The first matching Exec line decides: if it yields an empty program, the result is false
        // and no later Exec line is looked at.
        return !program.empty();
    }
    return false;
}

}  // namespace app
