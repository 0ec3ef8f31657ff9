// The actions a scenario's script can take, as one table: the name a step
// gives in "do" and how the rest of the step's object is read into the Step.
// Whatever plays a script performs each action by its entry (the simulator
// keeps its own table of performers, one for every entry here). An action is
// added as a row of the table and its reader in ScenarioActions.cpp.
#pragma once

#include <span>
#include <string_view>

#include "tools/scenario/Scenario.h"

namespace orsolin::scenario {

class JsonObject;

struct ActionEntry {
  std::string_view name;
  // Reads the action's own fields; the scenario so far answers names of
  // applications.
  void (*read)(JsonObject& object, Step& step, const Scenario& scenario);
};

// In the order the error for an unknown action lists them.
std::span<const ActionEntry> scenarioActions();
// The entry of the action with this name; null when there is none.
const ActionEntry* findAction(std::string_view name);

}  // namespace orsolin::scenario
