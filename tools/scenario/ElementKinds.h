// The kinds of element a scenario's window content may hold, as one table:
// the field that makes an element of the kind (its value is the kind's own
// text, role or children), the kind, and the prefix of the names made up for
// elements without an "id" ("button3"). A kind is added as an ElementKind
// value and a row of the table in ElementKinds.cpp (and, in the simulator,
// its builder).
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "tools/scenario/Scenario.h"

namespace orsolin::scenario {

struct ElementKindEntry {
  std::string_view key;
  ElementKind kind;
  std::string_view namePrefix;
};

// In the order a scenario's error message lists the keys.
std::span<const ElementKindEntry> elementKinds();
const ElementKindEntry& elementKind(ElementKind kind);

// The JSON path of the list of an element's children, from the element's
// own path: its "group", or its "children".
std::string childrenPath(const std::string& elementPath, const ElementSpec& element);

}  // namespace orsolin::scenario
