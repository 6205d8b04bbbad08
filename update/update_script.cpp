// Batch and sh texts of the update swap.
#include "update/update_script.h"

namespace update {
namespace {

// A path for a batch line: backslashes doubled (as the command interpreter
// reads the line) and '%' doubled (so it names no variable).
std::string BatchPath(const std::string& path) {
    std::string out;
    for (char c : path) {
        // Each backslash or '%' is emitted twice, so "C:\a%b" becomes "C:\\a%%b".
        if (c == '\\' || c == '%') out += c;
        out += c;
    }
    return out;
}

std::string BatchQuoted(const std::string& path) { return "\"" + BatchPath(path) + "\""; }

}  // namespace

std::string BuildUpdateBatch(const std::string& download, const std::string& exeName,
                             const std::string& exePath, const std::string& resourceDir) {
    static const char kEnd[] = "\r\n";
    // This ping line is the waiting step, and its output goes to nul.
    std::string text = "@ping 127.0.0.1 -n 1 -w 1000 > nul ";
    text += kEnd;
    // rename takes a bare new name, so the renamed file stays in the resource directory. That is
    // why the move line names resourceDir + exeName.
    text += "rename  " + BatchQuoted(download) + " " + BatchQuoted(exeName) + kEnd;
    text += "move  " + BatchQuoted(resourceDir + exeName) + " " + BatchQuoted(exePath) + kEnd;
    text += BatchQuoted(exePath) + kEnd;
    return text;
}

std::string QuoteForShell(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        // A quote cannot appear inside single quotes, so each one is closed, escaped and reopened:
        // it's becomes 'it'\''s'.
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

std::string BuildUpdateScript(const SwapPaths& paths, long pid) {
    std::string text =
        "#!/bin/sh\n"
        "# Written by the launcher: swaps in the update it downloaded and verified.\n"
        "pid=" +
        std::to_string(pid) +
        "\n"
        "download=" +
        QuoteForShell(paths.download) +
        "\n"
        "target=" +
        QuoteForShell(paths.target) +
        "\n"
        "backup=" +
        QuoteForShell(paths.backup) + "\n";
    // alive takes the state letter after ") " in /proc/PID/stat, so a zombie counts as ended.
    // Where /proc is missing it falls back to kill -0. The backup is a hard link, or a copy when
    // linking fails. staged, named with the script's own $$, is a copy of the target so its
    // permission bits carry over. Its contents are then overwritten with the download, and mv
    // renames it within the same directory. Any failure up to mv removes staged and exits, leaving
    // the target untouched.
    text += R"SH(staged="$target.update-$$"

# The launcher's process, alive and not a zombie waiting to be reaped.
alive() {
    if [ -r /proc/self/stat ]; then
        state=$(sed -n 's/^.*) \(.\).*$/\1/p' "/proc/$1/stat" 2>/dev/null) || return 1
        [ -n "$state" ] && [ "$state" != Z ] && [ "$state" != X ]
    else
        kill -0 "$1" 2>/dev/null
    fi
}
while alive "$pid"; do sleep 0.1; done

[ -f "$download" ] && [ -f "$target" ] || exit 1
rm -f -- "$backup"
ln -- "$target" "$backup" 2>/dev/null || cp -p -- "$target" "$backup" || exit 1
if cp -p -- "$target" "$staged" && cat -- "$download" >"$staged" &&
    chmod u+x -- "$staged" && mv -f -- "$staged" "$target"; then
    rm -f -- "$download"
else
    rm -f -- "$staged"
    exit 1
fi
"$target" </dev/null >/dev/null 2>&1 &
)SH";
    // The script ends by starting the new target in the background with its streams on /dev/null.
    return text;
}

}  // namespace update
