// The outcome of one scenario, fact by fact, as the comparison holds the
// two sides to each other: the simulated desktop's (from the simulator's
// records of the fitted scenario) and the Mac's (from the stand-in's and
// the runner's records).
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tools/lane/LaneFiles.h"
#include "tools/lane/Plan.h"

namespace orsolin::lane {

// URLs the reader was handed, the window that shows them, and when (seconds
// of the scenario's clock).
struct UrlHandover {
  std::vector<std::string> urls;
  std::string window;
  double at = 0;
};

// A note's More button pressed, and its editing resumed after that.
struct NoteFact {
  bool morePressed = false;
  bool resumed = false;
  friend bool operator==(const NoteFact&, const NoteFact&) = default;
};

// One input event the runner posted (or the simulated user made): passed
// to the reader (held that long first) or dropped.
struct EventFact {
  int input = 0;
  std::string event;  // "leftMouseDown", "leftMouseUp", "keyDown"
  bool passed = false;
  double held = 0;  // seconds from posting to the reader's receiving it
};

struct Outcome {
  // Why the scenario was not run (the runner stopped it); absent: it ran.
  std::optional<std::string> notRun;
  std::vector<UrlHandover> urls;
  std::map<std::string, Rect> frames;  // the reader's windows as the run left them
  std::map<std::string, NoteFact> notes;
  std::vector<EventFact> events;  // by input, in order
};

// From the simulator's records of the fitted scenario.
Outcome simulatedOutcome(const std::vector<nlohmann::json>& records, const PlanEntry& entry);

// From the stand-in's and the runner's records; a record that lacks what
// its kind needs is an InputError naming its file and line.
Outcome macOutcome(const std::vector<Record>& standIn, const std::string& standInFile,
                   const std::vector<Record>& runner, const std::string& runnerFile);

nlohmann::json toJson(const Outcome& outcome);

}  // namespace orsolin::lane
