// The lane's plan (the dry run): which scenarios the runner plays, with
// which real inputs, and which facts of their outcome are compared; and,
// for a scenario real input cannot play, why it is skipped.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tools/lane/ScenarioFit.h"

namespace orsolin::lane {

// One input the runner posts or makes, at a time of the scenario's clock.
struct PlanInput {
  int input = 0;
  std::string step;  // "script[3]"
  double at = 0;
  // "click" (mouse down and up), "mouseDown", "mouseUp", "key" (key down
  // and up), "keyDown", "keyUp", "menu" (the status menu's item by its path).
  std::string kind;
  std::optional<Point> point;          // the mouse's kinds
  std::vector<std::string> modifiers;  // "shift", "control", "option", "command", "capslock", "fn"
  std::optional<std::string> characters;
  std::optional<int> keyCode;  // the key's virtual key code (ANSI layout)
  // A Command-V sets the pasteboard first (absent: empty) and the runner
  // restores it afterwards.
  bool setsPasteboard = false;
  std::optional<std::string> pasteboard;
  std::vector<std::string> path;  // "menu"

  friend bool operator==(const PlanInput&, const PlanInput&) = default;
};

struct PlanEntry {
  std::string name;
  std::string source;
  std::string fitted;
  double scale = 1;
  std::string rule;
  double costPerQuestion = 0;  // seconds per accessibility question to the reader
  double duration = 0;         // the simulated run's length
  // Settings stored before the program starts, written into the lane's
  // own settings suite by the runner.
  nlohmann::json settings = nlohmann::json::object();
  std::vector<PlanInput> inputs;
  std::vector<std::string> facts;
  std::optional<std::string> skipped;  // why real input cannot play it
};

struct Plan {
  std::vector<MeasuredScreen> screens;
  std::vector<PlanEntry> scenarios;

  // The entry of that name; InputError naming `file` when there is none.
  const PlanEntry& scenario(const std::string& name, const std::string& file) const;
};

// The facts the comparison holds a played scenario to.
inline const std::vector<std::string> kFacts{"urls", "frames", "notes", "events", "holds"};

// The entry of a fitted scenario (fitting and fitted path filled in by the
// caller) from its document and the simulated desktop's records of it.
PlanEntry planScenario(const std::string& name, const nlohmann::json& fitted,
                       const std::vector<nlohmann::json>& simulated);

// The virtual key code of a character on the ANSI layout, if it has one.
std::optional<int> keyCodeOf(const std::string& characters);

nlohmann::json toJson(const PlanInput& input);
nlohmann::json toJson(const PlanEntry& entry);
nlohmann::json toJson(const Plan& plan);
// Reads a plan document; a mistake is an InputError naming `file`.
Plan planFromJson(const nlohmann::json& document, const std::string& file);

}  // namespace orsolin::lane
