// The simulator plays the scenario model (tools/scenario) as it is: the
// model's types are the simulator's own words for what a scenario says, and
// a mistake found while the desktop is built or the script played is the
// model's ScenarioError, at the path of the value.
#pragma once

#include "tools/scenario/JsonReader.h"
#include "tools/scenario/Scenario.h"

namespace orsolin::simtool {

using namespace orsolin::scenario;

}  // namespace orsolin::simtool
