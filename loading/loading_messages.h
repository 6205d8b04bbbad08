// The messages the loading stages show, and the caption they carry. Constants and one
// helper; any thread.
#pragma once

#include <string>

#include "config/launcher_config.h"

namespace loading {

inline constexpr char kBindPortFail[] = "Bind port fail";
inline constexpr char kXmlParamError[] = "xml param error";
inline constexpr char kHashDictOpenZipFail[] = "hashdict OpenZip fail";
inline constexpr char kHashDictNotFound[] = "hashdict not found";
inline constexpr char kCdnAddressNill[] = "cdn address is nill";

// The application's name as the loading messages show it: the game window's title
// when the deployment sets one, else "Launcher".
inline std::string MessageCaption(const config::LauncherConfig& config) {
    return config.title.empty() ? std::string("Launcher") : config.title;
}

}  // namespace loading
