// Reading the values a scenario uses in many places: rectangles, points,
// accessibility errors, text layouts, the faults of an element, note
// behaviour, where the user points and which modifier keys are down. Each
// checks its value and fails with the value's path.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "tools/scenario/JsonReader.h"
#include "tools/scenario/Scenario.h"

namespace orsolin::scenario {

// Every object may carry a "comment" for the people who read the file.
void allowComment(JsonObject& object);

Rect readRect(const JsonValue& value);
Point readPoint(const JsonValue& value);
// A name such as "cannotComplete", or a number.
platform::AXError readError(const JsonValue& value);
// {"AXPosition": "cannotComplete"} or ["AXPosition", "AXSize"] (the default error).
std::map<std::string, platform::AXError> readErrorMap(const JsonValue& value);
TextLayout readTextLayout(const JsonValue& value);
// The fault fields any element, window or application may carry.
void readFaults(JsonObject& object, ElementFaults& faults);
// true, false (not edited) or the kind of editor.
std::optional<EditMode> readEditMode(const JsonValue& value);
void readNoteBehaviour(JsonObject& object, NoteBehaviourSpec& spec);
// "point", or "on" an element (and "text" in it).
Location readLocation(JsonObject& object);
// "modifiers": a name or a list of names; none when absent.
platform::EventFlags readModifiers(JsonObject& object);

// The application named so (by name or bundle identifier), among those read so far.
const AppSpec* findAppSpec(const Scenario& scenario, const std::string& name);

}  // namespace orsolin::scenario
