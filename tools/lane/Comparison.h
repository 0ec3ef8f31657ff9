// Holding the Mac's outcome of a scenario against the simulated desktop's,
// fact by fact, and listing every difference.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tools/lane/Outcome.h"
#include "tools/lane/Plan.h"

namespace orsolin::lane {

// Times agree within the scenario's cost per question plus this much: the
// Mac's scheduling, event delivery and the stand-in's drawing.
inline constexpr double kTimeSlack = 0.25;
// The longest the program may hold an event (a Command-V it cannot settle
// in the tap is decided within half a second), beyond the reader's answers.
inline constexpr double kHoldBound = 0.5;

struct Difference {
  // "url", "window", "time", "frame", "note", "event", "hold"
  std::string kind;
  std::string what;  // which fact: "urls[0]", "frame of win2", "input 1 leftMouseDown"
  nlohmann::json simulated;
  nlohmann::json mac;
};

struct Comparison {
  std::string scenario;
  double timeTolerance = kTimeSlack;
  std::optional<std::string> notRun;
  std::vector<Difference> differences;
  // Facts left out, with the reason (a window that does not fit its screen).
  std::vector<std::string> notCompared;

  // 0 the same, 1 a difference, 3 not run (the exit codes of orsolin-lane).
  int exitCode() const { return notRun ? 3 : differences.empty() ? 0 : 1; }
};

// `screens` decide which windows fit (their frames are compared exactly).
Comparison compare(const PlanEntry& entry, const std::vector<MeasuredScreen>& screens, const Outcome& simulated,
                   const Outcome& mac);

// A comparison that never ran: the preflight or the runner said why.
Comparison notRun(const PlanEntry& entry, const std::string& why);

nlohmann::json toJson(const Comparison& comparison);
// One line per difference (and the not-run reason), for the log.
std::vector<std::string> describe(const Comparison& comparison);

}  // namespace orsolin::lane
