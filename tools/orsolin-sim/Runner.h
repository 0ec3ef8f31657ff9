// Runs a scenario: builds the simulated desktop, launches the real program
// on it, performs the script's actions at their times on the virtual clock,
// and writes the timeline (and, when asked, SVG pictures of the windows).
#pragma once

#include <filesystem>
#include <iosfwd>
#include <optional>

#include "tools/orsolin-sim/ScenarioModel.h"

namespace orsolin::simtool {

struct RunOptions {
  // Stop at this virtual time; absent: when the script is done and nothing
  // is pending (at most kIdleCap seconds after the last step).
  std::optional<double> until;
  bool json = false;
  // Every record in the text timeline (the JSON lines always hold all).
  bool verbose = false;
  // Records every accessibility call the program makes.
  bool traceAccessibility = false;
  std::optional<std::filesystem::path> svgDir;
};

inline constexpr double kIdleCap = 10.0;

// Exit codes of the simulator.
inline constexpr int kExitOK = 0;
inline constexpr int kExitFailure = 1;   // an output could not be written
inline constexpr int kExitScenario = 2;  // the scenario or the command line is wrong

// Runs the scenario; the timeline goes to `out`, problems to `err`. Answers
// the exit code. Never throws.
int runScenario(const Scenario& scenario, const RunOptions& options, std::ostream& out, std::ostream& err);

}  // namespace orsolin::simtool
