// The simulated desktop's run of a scenario document: checked by the
// scenario loader, played by the simulator in this process, its records
// kept as the simulator's JSON lines give them.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace orsolin::lane {

// Loads the document with the scenario loader, as the simulator and the
// stand-in would; throws InputError with the loader's message. `name`
// stands for the file (relative paths in it are relative to its folder).
void checkScenario(const nlohmann::json& scenario, const std::filesystem::path& name);

// The same for a scenario file, read by the loader itself (which also
// refuses what a JSON document cannot show: a field given twice).
void checkScenarioFile(const std::filesystem::path& file);

// Every record of the simulator's run (the objects of `orsolin-sim --json`).
// Throws InputError when the scenario is refused or stops on a mistake.
std::vector<nlohmann::json> simulate(const nlohmann::json& scenario, const std::filesystem::path& name);

}  // namespace orsolin::lane
