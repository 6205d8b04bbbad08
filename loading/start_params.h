// The start-parameter document the game server answers to the start URL:
//   <root><flashVars>..</flashVars><cdnUrl>..</cdnUrl><asynUrl>..</asynUrl></root>
// Stateless; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace loading {

struct StartParams {
    std::string flashVars;  // start parameters of the game movie
    std::string cdnUrl;     // base address of the content server
    std::string asynUrl;    // notification address, requested once
};

enum class StartParamsResult {
    kOk,
    kNoRoot,        // not XML, or no top-level element `root`
    kMissingValue,  // one of the three values is missing or empty
};

// Parses `length` bytes of XML. Each value is the text that opens the first child
// element of `root` with that name; an element that is missing, empty or does not start
// with text counts as missing. `params` is filled only on kOk.
StartParamsResult ParseStartParams(const uint8_t* text, size_t length, StartParams& params);

}  // namespace loading
