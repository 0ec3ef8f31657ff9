// orsolin-lane: the end-to-end lane's command line. The portable commands
// plan the run (fit the scenarios to the measured screens and choose their
// inputs), give either side's outcome, and compare the two; on a Mac the
// lane also checks what the runner grants and plays the plan.
#include <CLI/CLI.hpp>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "tools/lane/LaneCommands.h"
#include "tools/lane/LaneFiles.h"
#include "tools/lane/SimulatedRun.h"
#if defined(ORSOLIN_LANE_MAC)
#include "tools/lane/mac/MacLane.h"
#endif

namespace {

using namespace orsolin::lane;
namespace fs = std::filesystem;

constexpr int kExitSame = 0;
constexpr int kExitBadInput = 2;

// Where the measured screens come from: a file, or --screen given once per
// screen.
struct ScreenOptions {
  std::string file;
  std::vector<std::string> screens;

  void add(CLI::App& command) {
    auto* f = command.add_option("--screens", file, "A JSON file with \"screens\" (a preflight report or a plan)")
                  ->type_name("FILE");
    auto* s = command.add_option("--screen", screens, "A screen X,Y,W,H in accessibility coordinates, primary first")
                  ->type_name("X,Y,W,H");
    f->excludes(s);
  }
  std::vector<MeasuredScreen> read() const {
    if (!file.empty()) return screensFromFile(file);
    if (screens.empty()) throw InputError("give the measured screens with --screens FILE or --screen X,Y,W,H");
    std::vector<MeasuredScreen> result;
    for (const auto& text : screens) result.push_back(screenFromText(text));
    if (result.front().frame.origin != Point{0, 0})
      throw InputError("--screen " + screens.front() + ": the primary screen's corner is the origin (0, 0)");
    return result;
  }
};

// An output never takes the place of an input: a fitted scenario written
// over its source, or a comparison over the records it read.
void refuseOverwrite(const std::string& out, const std::vector<fs::path>& inputs) {
  std::error_code ec;
  for (const auto& input : inputs) {
    if (!out.empty() && fs::equivalent(out, input, ec))
      throw InputError(out + ": is also an input; choose another --out");
  }
}

void writeOrPrint(const std::string& out, const nlohmann::json& value) {
  if (out.empty()) {
    std::cout << value.dump(2) << "\n";
  } else {
    writeJson(out, value);
  }
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App cli{
      "The end-to-end lane: plans the scenarios' run on a Mac, and holds its outcome against the simulated "
      "desktop's."};
  cli.require_subcommand(1);

  // plan
  auto* plan = cli.add_subcommand("plan", "Fit the scenarios to the screens and write the plan (DIR/plan.json)");
  ScreenOptions planScreens;
  planScreens.add(*plan);
  std::string planOut;
  std::vector<std::string> planSources;
  plan->add_option("--out", planOut, "The folder of the plan and the fitted scenarios")->type_name("DIR")->required();
  plan->add_option("scenarios", planSources, "Scenario files")->required();

  // fit
  auto* fit = cli.add_subcommand("fit", "Fit one scenario to the screens");
  ScreenOptions fitScreens;
  fitScreens.add(*fit);
  std::string fitOut, fitSource;
  fit->add_option("--out", fitOut, "The fitted scenario (default: standard output)")->type_name("FILE");
  fit->add_option("scenario", fitSource, "The scenario file")->required();

  // outcome
  auto* outcome = cli.add_subcommand("outcome", "One side's outcome of a planned scenario, as JSON");
  std::string outcomePlan, outcomeName, outcomeStandIn, outcomeRunner, outcomeOut;
  bool outcomeSimulated = false;
  outcome->add_option("--plan", outcomePlan, "The plan")->type_name("FILE")->required();
  outcome->add_option("--scenario", outcomeName, "The scenario's name in the plan")->required();
  auto* simulatedFlag = outcome->add_flag("--simulated", outcomeSimulated, "The simulated desktop's outcome");
  auto* standInOption = outcome->add_option("--stand-in", outcomeStandIn, "The stand-in's records (the Mac's outcome)")
                            ->type_name("FILE");
  auto* runnerOption = outcome->add_option("--runner", outcomeRunner, "The runner's records")->type_name("FILE");
  standInOption->needs(runnerOption);
  runnerOption->needs(standInOption);
  simulatedFlag->excludes(standInOption)->excludes(runnerOption);
  outcome->add_option("--out", outcomeOut, "Where to write it (default: standard output)")->type_name("FILE");

  // compare
  auto* comparison = cli.add_subcommand("compare", "Compare the Mac's outcome of a scenario with the simulated one");
  CompareRequest request;
  std::string compareOut, preflightFile;
  comparison->add_option("--plan", request.plan, "The plan")->type_name("FILE")->required();
  comparison->add_option("--scenario", request.scenario, "The scenario's name in the plan")->required();
  comparison->add_option("--stand-in", request.standIn, "The stand-in's records")->type_name("FILE")->required();
  comparison->add_option("--runner", request.runner, "The runner's records")->type_name("FILE")->required();
  comparison->add_option("--preflight", preflightFile, "The preflight report (\"not run\" is reported as such)")
      ->type_name("FILE");
  comparison->add_option("--out", compareOut, "The comparison (JSON)")->type_name("FILE")->required();

#if defined(ORSOLIN_LANE_MAC)
  MacRunOptions macOptions;
  auto* preflight = cli.add_subcommand("preflight", "Report what the runner grants (DIR/preflight.json)");
  preflight->add_option("--out", macOptions.out, "The folder of the report")->type_name("DIR")->required();
  preflight->add_option("--orsolin", macOptions.orsolin, "Orsolin.app, or its executable")
      ->type_name("PATH")
      ->required();
  preflight->add_option("--stand-in", macOptions.standIn, "The stand-in's bundle")->type_name("DIR")->required();
  preflight->add_flag("--ci", macOptions.ci, "On a CI runner: may add a path-based Accessibility row");
  auto* run = cli.add_subcommand("run", "Play the plan's scenarios with real input");
  run->add_option("--plan", macOptions.plan, "The plan")->type_name("FILE")->required();
  run->add_option("--orsolin", macOptions.orsolin, "Orsolin.app, or its executable")->type_name("PATH")->required();
  run->add_option("--stand-in", macOptions.standIn, "The stand-in's bundle")->type_name("DIR")->required();
  run->add_option("--out", macOptions.out, "The folder of the records")->type_name("DIR")->required();
  run->add_option("--scenario", macOptions.scenario, "Only this scenario of the plan");
  run->add_flag("--ci", macOptions.ci, "On a CI runner");
#endif

  try {
    cli.parse(argc, argv);
  } catch (const CLI::Success& e) {
    return cli.exit(e);
  } catch (const CLI::ParseError& e) {
    cli.exit(e);
    return kExitBadInput;
  }

  try {
    if (plan->parsed()) {
      std::vector<fs::path> sources(planSources.begin(), planSources.end());
      Plan made = makePlan(sources, planScreens.read(), planOut);
      for (const auto& entry : made.scenarios) {
        std::cout << entry.name << ": ";
        if (entry.skipped) {
          std::cout << "skipped: " << *entry.skipped << "\n";
        } else {
          std::cout << entry.inputs.size() << " input" << (entry.inputs.size() == 1 ? "" : "s") << ", scale "
                    << entry.scale << "\n";
        }
      }
      std::cout << "fitting: " << kFitRule << "\n";
      return kExitSame;
    }
    if (fit->parsed()) {
      refuseOverwrite(fitOut, {fitSource});
      checkScenarioFile(fitSource);
      FitResult fitted = fitScenario(readJson(fitSource), fitScreens.read());
      writeOrPrint(fitOut, fitted.scenario);
      std::cerr << "scale " << fitted.scale << (fitted.unchanged ? " (fits as it is)" : "") << ": " << kFitRule << "\n";
      return kExitSame;
    }
    if (outcome->parsed()) {
      refuseOverwrite(outcomeOut, {outcomePlan, outcomeStandIn, outcomeRunner});
      const Plan read = readPlan(outcomePlan);
      const PlanEntry& entry = read.scenario(outcomeName, outcomePlan);
      if (!outcomeSimulated && outcomeStandIn.empty())
        throw InputError("give --simulated, or the Mac's records with --stand-in and --runner");
      Outcome result = outcomeSimulated ? simulatedOutcomeOf(entry) : macOutcomeOf(outcomeStandIn, outcomeRunner);
      writeOrPrint(outcomeOut, toJson(result));
      return kExitSame;
    }
    if (comparison->parsed()) {
      if (!preflightFile.empty()) request.preflight = preflightFile;
      refuseOverwrite(compareOut, {request.plan, request.standIn, request.runner, preflightFile});
      Comparison result = compareRun(request);
      writeJson(compareOut, toJson(result));
      for (const auto& line : describe(result)) std::cout << line << "\n";
      return result.exitCode();
    }
#if defined(ORSOLIN_LANE_MAC)
    if (preflight->parsed()) return orsolin::lane::preflight(macOptions);
    if (run->parsed()) return runPlan(macOptions);
#endif
  } catch (const InputError& e) {
    std::cerr << "orsolin-lane: " << e.what() << "\n";
    return kExitBadInput;
  } catch (const std::exception& e) {
    std::cerr << "orsolin-lane: " << e.what() << "\n";
    return kExitBadInput;
  }
  return kExitBadInput;
}
