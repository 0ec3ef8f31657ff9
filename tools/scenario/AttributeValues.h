// Accessibility attribute values as a scenario writes them: a plain JSON
// text, integer or Boolean, or one of the tagged forms
//   {"element": "win1"}  {"string": "x"}  {"int": 3}  {"bool": true}
//   {"list": [...]}  {"url": "jwpub://..."}  {"point": [x, y]}
//   {"size": [w, h]}  {"rect": [x, y, w, h]}  {"range": [location, length]}
//   {"other": "AXDate"}
// (the forms the simulator's records write values in).
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Accessibility.h"

namespace orsolin::scenario {

using platform::AXAttributeValue;
using platform::Element;

// The element a scenario's name stands for; absent when there is none.
using ElementResolver = std::function<std::optional<Element>(std::string_view name)>;

// The value the JSON stands for; absent, with the reason in `error`, when it
// is not an attribute value or names an element `resolve` does not know (an
// empty `resolve` knows none, for checking a value's form alone).
std::optional<AXAttributeValue> attributeValueFromJson(const nlohmann::json& json, const ElementResolver& resolve,
                                                       std::string& error);

}  // namespace orsolin::scenario
