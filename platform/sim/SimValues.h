// Accessibility attribute values as JSON and as short texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/Accessibility.h"

namespace orsolin::sim {

using platform::AXAttributeValue;

// Attribute values as JSON, for records, in the tagged forms scenarios
// write them in:
//   {"element": "win1"}  {"string": "x"}  {"int": 3}  {"bool": true}
//   {"list": [...]}  {"url": "jwpub://..."}  {"point": [x, y]}
//   {"size": [w, h]}  {"rect": [x, y, w, h]}  {"range": [location, length]}
//   {"other": "AXDate"}
nlohmann::json attributeValueToJson(const AXAttributeValue& value);
// A short text: "win1", "\"Genesis 1:1\"", "3", "true", "(10, 20)", "[3 items]"...
std::string describeValue(const AXAttributeValue& value);
// The name of an element's node; "?" for an element that holds none.
std::string elementName(const platform::Element& element);

}  // namespace orsolin::sim
