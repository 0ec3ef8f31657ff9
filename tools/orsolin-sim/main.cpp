// orsolin-sim: runs the program on the simulated desktop, driven by a
// scenario file, and prints what happened on the virtual clock.
#include <CLI/CLI.hpp>
#include <iostream>
#include <optional>
#include <string>

#include "app/BuildInfo.h"
#include "tools/orsolin-sim/Runner.h"
#include "tools/orsolin-sim/Scenario.h"

namespace {

std::string versionText() {
  auto info = orsolin::buildInfoDictionary();
  auto text = [&info](const char* key) -> std::string {
    auto it = info.find(key);
    if (it == info.end()) return {};
    if (const auto* s = std::get_if<std::string>(&it->second)) return *s;
    return {};
  };
  std::string line = "orsolin-sim " + text("CFBundleShortVersionString");
  std::string build = text("CFBundleVersion");
  std::string commit = text("OrsolinGitCommit");
  if (!build.empty()) line += " (build " + build;
  if (!commit.empty()) line += (build.empty() ? " (" : ", ") + std::string("revision ") + commit;
  if (!build.empty() || !commit.empty()) line += ")";
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace orsolin::simtool;

  CLI::App cli{
      "Runs Orsolin on a simulated desktop, driven by a scenario file (see docs/simulator.md),\n"
      "and prints the timeline of what happened."};
  cli.set_version_flag("--version", versionText(), "Print the version and the source revision, then exit");
  std::string file;
  RunOptions options;
  std::string svgDir;
  std::optional<double> until;
  cli.add_option("scenario", file, "The scenario file (JSON)")->required();
  cli.add_flag("--json", options.json, "Print the timeline as JSON lines, every record of the desktop");
  cli.add_option("--svg", svgDir, "Also draw the screens and the reader's windows as SVG pictures in DIR")
      ->type_name("DIR");
  cli.add_option("--until", until, "Stop at this virtual time instead of when the script is done")
      ->type_name("SECONDS")
      ->check(CLI::Range(0.0, 1.0e6));
  cli.add_flag("-v,--verbose", options.verbose, "Show every record in the text timeline");
  cli.add_flag("--trace-ax", options.traceAccessibility, "Record every accessibility call of the program");

  try {
    cli.parse(argc, argv);
  } catch (const CLI::Success& e) {
    return cli.exit(e);
  } catch (const CLI::ParseError& e) {
    cli.exit(e);
    return kExitScenario;
  }
  if (!svgDir.empty()) options.svgDir = svgDir;
  options.until = until;

  auto loaded = loadScenario(file);
  if (const auto* error = std::get_if<LoadError>(&loaded)) {
    std::cerr << "orsolin-sim: " << error->message << "\n";
    return kExitScenario;
  }
  int code = runScenario(std::get<Scenario>(loaded), options, std::cout, std::cerr);
  std::cout.flush();
  if (!std::cout) {
    std::cerr << "orsolin-sim: cannot write the timeline\n";
    return kExitFailure;
  }
  return code;
}
