// The actions a scenario's script can take, as one table: the name a step
// gives in "do", how the rest of the step's object is read into the Step,
// and how the step is performed on the running desktop. An action is added
// as a row of the table and its two functions in ScenarioActions.cpp.
#pragma once

#include <span>
#include <string_view>

#include "tools/orsolin-sim/Scenario.h"

namespace orsolin::simtool {

class JsonObject;
class ScriptPlayer;

struct ActionEntry {
  std::string_view name;
  // Reads the action's own fields; the scenario so far answers names of
  // applications.
  void (*read)(JsonObject& object, Step& step, const Scenario& scenario);
  void (*perform)(ScriptPlayer& player, const Step& step);
};

// In the order the error for an unknown action lists them.
std::span<const ActionEntry> scenarioActions();

}  // namespace orsolin::simtool
