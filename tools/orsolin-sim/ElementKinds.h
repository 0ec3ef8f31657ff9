// The kinds of element a scenario's window content may hold, as one table:
// the field that makes an element of the kind (its value is the kind's own
// text, role or children), the kind, the prefix of the names made up for
// elements without an "id" ("button3"), and how the element is added to the
// simulated desktop. A kind is added as an ElementKind value, a row of the
// table and its builder in ElementKinds.cpp.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/sim/SimDesktop.h"
#include "tools/orsolin-sim/Scenario.h"

namespace orsolin::simtool {

class DesktopBuilder;

struct ElementKindEntry {
  std::string_view key;
  ElementKind kind;
  std::string_view namePrefix;
  // Adds the element under `parent`; answers the node that takes the common
  // fields, faults and children, or null for a kind that takes none.
  sim::SimNode* (*build)(DesktopBuilder& builder, sim::SimNode& parent, const std::string& id, const ElementSpec& e);
};

// In the order a scenario's error message lists the keys.
std::span<const ElementKindEntry> elementKinds();
const ElementKindEntry& elementKind(ElementKind kind);

}  // namespace orsolin::simtool
