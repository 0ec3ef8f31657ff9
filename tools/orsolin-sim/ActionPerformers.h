// How the simulator performs each action of a scenario's script on the
// running desktop, as one table keyed by the names of the scenario's actions
// (tools/scenario/ScenarioActions.h): every action the model reads has its
// performer here, as the tools' tests check.
#pragma once

#include <span>
#include <string_view>

#include "tools/scenario/ScenarioActions.h"

namespace orsolin::simtool {

class ScriptPlayer;

using Perform = void (*)(ScriptPlayer& player, const scenario::Step& step);

struct ActionPerformer {
  std::string_view name;  // the action's name in "do"
  Perform perform;
};

std::span<const ActionPerformer> actionPerformers();
// The performer of one of the scenario's actions; throws std::logic_error
// for an action without one.
Perform performerOf(const scenario::ActionEntry& action);

}  // namespace orsolin::simtool
