/*
 * Parses the start-parameter XML with tinyxml2 into a scratch StartParams and moves it to the
 * caller only when all three values are found, so any failure leaves the caller's values
 * untouched.
 */
#include "loading/start_params.h"

#include <tinyxml2.h>

namespace loading {
namespace {

bool ChildText(const tinyxml2::XMLElement& root, const char* name, std::string& value) {
    const tinyxml2::XMLElement* child = root.FirstChildElement(name);
    const char* text = child != nullptr ? child->GetText() : nullptr;
    if (text == nullptr || *text == '\0') return false;
    value = text;
    return true;
}

}  // namespace

StartParamsResult ParseStartParams(const uint8_t* text, size_t length, StartParams& params) {
    // Null or empty input is reported as kNoRoot, the same as unparsable XML.
    if (text == nullptr || length == 0) return StartParamsResult::kNoRoot;
    tinyxml2::XMLDocument document;
    if (document.Parse(reinterpret_cast<const char*>(text), length) != tinyxml2::XML_SUCCESS) {
        return StartParamsResult::kNoRoot;
    }
    const tinyxml2::XMLElement* root = document.FirstChildElement("root");
    if (root == nullptr) return StartParamsResult::kNoRoot;
    StartParams found;
    // The checks stop at the first missing value, in the order flashVars, cdnUrl, asynUrl.
    if (!ChildText(*root, "flashVars", found.flashVars) ||
        !ChildText(*root, "cdnUrl", found.cdnUrl) || !ChildText(*root, "asynUrl", found.asynUrl)) {
        return StartParamsResult::kMissingValue;
    }
    params = std::move(found);
    return StartParamsResult::kOk;
}

}  // namespace loading
