/*
 * Turns scenario files into a plan on disk, and later compares one planned scenario with the
 * records of a Mac run. makePlan sends each source through planScenarioFile, which fits, checks,
 * simulates and writes it, and then writes plan.json. compareRun reads that plan back and
 * simulates the fitted file again, so the two stages share nothing but files. The fitted files
 * must therefore still be where the plan names them when the comparison runs.
 */
#include "tools/lane/LaneCommands.h"

#include <set>

#include "tools/lane/LaneFiles.h"
#include "tools/lane/SimulatedRun.h"

namespace orsolin::lane {

using nlohmann::json;

std::vector<MeasuredScreen> screensFromFile(const std::filesystem::path& file) {
  json document = readJson(file);
  if (!document.is_object() || !document.contains("screens")) throw InputError(file.string() + ": no \"screens\"");
  return screensFromJson(document["screens"], file.string() + ": screens");
}

PlanEntry planScenarioFile(const std::filesystem::path& source, const std::string& name,
                           const std::vector<MeasuredScreen>& screens, const std::filesystem::path& fitted) {
  checkScenarioFile(source);
  FitResult fit = fitScenario(readJson(source), screens);
  // A settings file is named relative to its scenario, which the fitted
  // copy no longer sits beside.
  if (auto& settings = fit.scenario["settings"]; settings.is_object() && settings.contains("file")) {
    std::filesystem::path file = settings["file"].get<std::string>();
    // For a source /lane/a/one.json, the name ../set.json becomes /lane/a/../set.json; an absolute
    // name stays as it is.
    if (file.is_relative()) settings["file"] = (std::filesystem::absolute(source).parent_path() / file).string();
  } else if (settings.is_null()) {
    // Asking for a missing "settings" with [] put a null there, which is taken out again before
    // the document is checked and written.
    fit.scenario.erase("settings");
  }
  // The file is written only after the check and the simulation have returned, so an exception
  // from either leaves no new fitted file.
  checkScenario(fit.scenario, fitted);
  std::vector<json> records = simulate(fit.scenario, fitted);
  writeJson(fitted, fit.scenario);

  PlanEntry entry = planScenario(name, fit.scenario, records);
  entry.source = source.string();
  entry.fitted = fitted.string();
  entry.scale = fit.scale;
  entry.rule = fit.unchanged ? "fits as it is: " + std::string(kFitRule) : kFitRule;
  return entry;
}

Plan makePlan(const std::vector<std::filesystem::path>& sources, const std::vector<MeasuredScreen>& screens,
              const std::filesystem::path& outDir) {
  std::error_code ec;
  std::filesystem::create_directories(outDir, ec);
  if (ec) throw InputError(outDir.string() + ": cannot create the folder: " + ec.message());
  Plan plan;
  plan.screens = screens;
  std::set<std::string> names;
  for (const auto& source : sources) {
    const std::string name = source.stem().string();
    // a/x.json and b/x.json would both be written to x.fitted.json, and a lookup by name could not
    // tell them apart.
    if (!names.insert(name).second) throw InputError(source.string() + ": a second scenario named \"" + name + "\"");
    plan.scenarios.push_back(planScenarioFile(source, name, screens, outDir / (name + ".fitted.json")));
  }
  writeJson(outDir / "plan.json", toJson(plan));
  return plan;
}

Plan readPlan(const std::filesystem::path& file) { return planFromJson(readJson(file), file.string()); }

Outcome simulatedOutcomeOf(const PlanEntry& entry) {
  return simulatedOutcome(simulate(readJson(entry.fitted), entry.fitted), entry);
}

Outcome macOutcomeOf(const std::filesystem::path& standIn, const std::filesystem::path& runner) {
  return macOutcome(readRecords(standIn), standIn.string(), readRecords(runner), runner.string());
}

Comparison compareRun(const CompareRequest& request) {
  const Plan plan = readPlan(request.plan);
  const PlanEntry& entry = plan.scenario(request.scenario, request.plan.string());
  if (request.preflight) {
    json preflight = readJson(*request.preflight);
    if (!preflight.is_object() || !preflight.contains("status") || !preflight["status"].is_string())
      throw InputError(request.preflight->string() + ": no \"status\"");
    if (preflight["status"] == "not run") {
      std::string why = "the runner grants too little";
      // With "missing" as ["a", "b"] the reason ends in ": a; b"; the last semicolon is popped.
      if (auto missing = preflight.value("missing", json::array()); missing.is_array() && !missing.empty()) {
        why += ":";
        for (const auto& m : missing) why += " " + (m.is_string() ? m.get<std::string>() : m.dump()) + ";";
        why.pop_back();
      }
      return notRun(entry, why);
    }
  }
  // The record files are opened only below this point, so a scenario already known as not run
  // needs none.
  if (entry.skipped) return notRun(entry, "skipped: " + *entry.skipped);
  Outcome mac = macOutcomeOf(request.standIn, request.runner);
  if (mac.notRun) return notRun(entry, *mac.notRun);
  return compare(entry, plan.screens, simulatedOutcomeOf(entry), mac);
}

}  // namespace orsolin::lane
