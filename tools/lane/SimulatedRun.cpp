/*
 * Checks scenario documents and plays them in memory, turning a refusal by the loader or a failed
 * run into InputError. checkScenario and simulate share load, which hands the document to the
 * loader as text; simulate then captures the run's output and parses each line as one record.
 */
#include "tools/lane/SimulatedRun.h"

#include <sstream>
#include <variant>

#include "tools/lane/LaneFiles.h"
#include "tools/orsolin-sim/Runner.h"
#include "tools/scenario/Scenario.h"

namespace orsolin::lane {

namespace {

scenario::Scenario load(const nlohmann::json& document, const std::filesystem::path& name) {
  auto loaded = scenario::parseScenario(document.dump(2), name);
  if (auto* error = std::get_if<scenario::LoadError>(&loaded)) throw InputError(error->message);
  return std::get<scenario::Scenario>(std::move(loaded));
}

}  // namespace

void checkScenario(const nlohmann::json& document, const std::filesystem::path& name) { load(document, name); }

void checkScenarioFile(const std::filesystem::path& file) {
  auto loaded = scenario::loadScenario(file);
  if (auto* error = std::get_if<scenario::LoadError>(&loaded)) throw InputError(error->message);
}

std::vector<nlohmann::json> simulate(const nlohmann::json& document, const std::filesystem::path& name) {
  const scenario::Scenario loaded = load(document, name);
  simtool::RunOptions options;
  options.json = true;
  std::ostringstream out, err;
  // The captured error text becomes the exception's message, without its trailing line breaks; a
  // run that fails silently is reported under the scenario's name.
  if (int code = simtool::runScenario(loaded, options, out, err); code != simtool::kExitOK) {
    std::string message = err.str();
    while (!message.empty() && message.back() == '\n') message.pop_back();
    throw InputError(message.empty() ? name.string() + ": the simulator stopped" : message);
  }
  std::vector<nlohmann::json> records;
  std::istringstream lines(out.str());
  for (std::string line; std::getline(lines, line);) {
    // A line that is not valid JSON makes parse throw its own exception, not an InputError.
    if (!line.empty()) records.push_back(nlohmann::json::parse(line));
  }
  return records;
}

}  // namespace orsolin::lane
