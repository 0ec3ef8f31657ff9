// How the simulator adds each kind of a scenario's elements
// (tools/scenario/ElementKinds.h) to the simulated desktop, as one table
// keyed by the kind: every kind has its builder here, as the tools' tests
// check.
#pragma once

#include <span>
#include <string>

#include "platform/sim/SimDesktop.h"
#include "tools/scenario/ElementKinds.h"

namespace orsolin::simtool {

class DesktopBuilder;

// Adds the element (at `path` in the scenario) under `parent`; answers the
// node that takes the common fields, faults and children, or null for a kind
// that takes none.
using BuildElement = sim::SimNode* (*)(DesktopBuilder& builder, sim::SimNode& parent, const std::string& id,
                                       const scenario::ElementSpec& e, const std::string& path);

struct ElementBuilder {
  scenario::ElementKind kind;
  BuildElement build;
};

std::span<const ElementBuilder> elementBuilders();
// Throws std::logic_error for a kind without a builder.
BuildElement builderOf(scenario::ElementKind kind);

}  // namespace orsolin::simtool
