// Accessibility attribute values as JSON and as short texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/Accessibility.h"

namespace orsolin::sim {

class SimNode;

using platform::AXAttributeValue;

// Attribute values as JSON, for records and scenarios. The tagged forms:
//   {"element": "win1"}  {"string": "x"}  {"int": 3}  {"bool": true}
//   {"list": [...]}  {"url": "jwpub://..."}  {"point": [x, y]}
//   {"size": [w, h]}  {"rect": [x, y, w, h]}  {"range": [location, length]}
//   {"other": "AXDate"}
// attributeValueFromJson also accepts a plain JSON text, integer or Boolean.
nlohmann::json attributeValueToJson(const AXAttributeValue& value);
// `resolve` finds an element by name (null: unknown); errors go to `error`.
std::optional<AXAttributeValue> attributeValueFromJson(const nlohmann::json& json,
                                                       const std::function<SimNode*(std::string_view)>& resolve,
                                                       std::string& error);
// A short text: "win1", "\"Genesis 1:1\"", "3", "true", "(10, 20)", "[3 items]"...
std::string describeValue(const AXAttributeValue& value);
// The name of an element's node; "?" for an element that holds none.
std::string elementName(const platform::Element& element);

}  // namespace orsolin::sim
