// Fuzzes the reading of "config/cg.txt": the INI parser and every lookup and
// conversion of the settings.
#include <cstddef>
#include <cstdint>

#include "config/launcher_config.h"
#include "platform/message_box.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static platform::RecordingMessageBox box;
    static platform::ScopedMessageBox scoped(&box);
    box.Clear();
    config::LauncherConfig configuration;
    if (configuration.ParseIni(data, size)) configuration.ReadSettings();
    return 0;
}
