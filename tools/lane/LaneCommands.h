// What the portable commands of orsolin-lane do, apart from their command
// line: planning (fitting every scenario and playing it on the simulated
// desktop), the two outcomes, and the comparison. Each throws InputError
// for bad input, naming the file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tools/lane/Comparison.h"
#include "tools/lane/Outcome.h"
#include "tools/lane/Plan.h"
#include "tools/lane/ScenarioFit.h"

namespace orsolin::lane {

// The "screens" of a JSON file: a preflight report, a plan, or a file of
// nothing but {"screens": [...]}.
std::vector<MeasuredScreen> screensFromFile(const std::filesystem::path& file);

// Fits one scenario file, writes the fitted document, and plans it.
PlanEntry planScenarioFile(const std::filesystem::path& source, const std::string& name,
                           const std::vector<MeasuredScreen>& screens, const std::filesystem::path& fitted);

// Plans every scenario (named by its file's stem) into `outDir`: one
// fitted scenario each and plan.json.
Plan makePlan(const std::vector<std::filesystem::path>& sources, const std::vector<MeasuredScreen>& screens,
              const std::filesystem::path& outDir);

// Reads a plan file.
Plan readPlan(const std::filesystem::path& file);

// The simulated desktop's outcome of a planned scenario (its fitted file).
Outcome simulatedOutcomeOf(const PlanEntry& entry);

// The Mac's outcome from the two record files.
Outcome macOutcomeOf(const std::filesystem::path& standIn, const std::filesystem::path& runner);

struct CompareRequest {
  std::filesystem::path plan;
  std::string scenario;
  std::filesystem::path standIn, runner;
  std::optional<std::filesystem::path> preflight;
};

// The comparison of one scenario of a plan: "not run" when the preflight
// says so, when the plan skips it or when the runner stopped it.
Comparison compareRun(const CompareRequest& request);

}  // namespace orsolin::lane
