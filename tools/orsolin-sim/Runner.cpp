#include "tools/orsolin-sim/Runner.h"

#include <ostream>

#include "app/AppDelegate.h"
#include "app/BuildInfo.h"
#include "app/Main.h"
#include "platform/sim/DefaultsFile.h"
#include "platform/sim/RecordKinds.h"
#include "platform/sim/SimDesktop.h"
#include "tools/orsolin-sim/DesktopBuilder.h"
#include "tools/orsolin-sim/RunOutput.h"
#include "tools/orsolin-sim/RunText.h"
#include "tools/orsolin-sim/ScenarioModel.h"
#include "tools/orsolin-sim/ScriptPlayer.h"

namespace orsolin::simtool {

namespace {

// One run of the program on the desktop a scenario describes: the desktop
// is built, the program launched on it, the script played, and the records
// shown as they come.
class Run {
 public:
  Run(const Scenario& scenario, const RunOptions& options, std::ostream& out, std::ostream& err)
      : scenario_(scenario),
        options_(options),
        out_(out),
        err_(err),
        desk_(simOptions(scenario, options, err)),
        platform_(desk_.platform()),
        output_(scenario, options, desk_, out, err),
        player_(scenario, options, desk_, output_,
                {[this](const Step& step) { relaunch(step); }, [this](const Step& step) { reopen(step); }}) {
    // The program shows the version this build stamped, as it would on the
    // real system.
    desk_.application().setInfoDictionary(buildInfoDictionary());
  }

  int execute() {
    try {
      return executeOrThrow();
    } catch (const ScenarioError& e) {
      out_.flush();
      err_ << "orsolin-sim: " << scenario_.file.string() << ": " << (e.path().empty() ? "" : e.path() + ": ")
           << e.what() << " (at " << secondsText(desk_.now()) << ")\n";
      return kExitScenario;
    }
  }

 private:
  static sim::SimOptions simOptions(const Scenario& scenario, const RunOptions& options, std::ostream& err) {
    sim::SimOptions o;
    o.traceAccessibility = options.traceAccessibility;
    if (scenario.textLayout) o.textLayout = *scenario.textLayout;
    if (scenario.settings.file) o.defaultsStorage = std::make_shared<sim::DefaultsFile>(*scenario.settings.file, err);
    return o;
  }

  int executeOrThrow() {
    if (options_.svgDir) {
      std::error_code ec;
      std::filesystem::create_directories(*options_.svgDir, ec);
      if (ec) {
        err_ << "orsolin-sim: " << options_.svgDir->string() << ": cannot create the folder: " << ec.message() << "\n";
        return kExitFailure;
      }
    }
    // What the desktop recorded while it was made (a settings file that
    // could not be read) comes first. From then on each record is written as
    // it comes and not kept: nothing here reads one back, and a long run
    // holds no more than a short one.
    for (const auto& record : desk_.recorder().all()) output_.emit(record);
    desk_.recorder().addListener([this](const sim::Record& record) { output_.emit(record); });
    desk_.recorder().keepRecords(false);

    output_.setSettingUp(true);
    desk_.record(sim::kinds::kScenario, {{"what", "start"}, {"file", scenario_.file.string()}},
                 scenario_.description.empty() ? scenario_.file.filename().string() : scenario_.description);
    DesktopBuilder(scenario_, desk_).build();
    output_.setSettingUp(false);
    output_.describeDesktop();
    output_.draw(true);

    desk_.record(sim::kinds::kScenario, {{"what", "launch"}}, "the program starts");
    program_ = launchApplication(platform_);
    player_.settle();
    player_.play();
    output_.drawEnd();
    return output_.writeFailed() ? kExitFailure : kExitOK;
  }

  void user(const Step& step, const std::string& action, const std::string& text) { player_.user(step, action, text); }

  void relaunch(const Step& step) {
    if (desk_.application().terminated())
      throw ScenarioError(step.path, "the program has quit; the simulated desktop cannot start it again");
    user(step, "relaunch", "quits the program and starts it again; the stored settings stay");
    // The old process ends: its tap, timers and pending blocks go with it.
    desk_.relaunchProgram();
    program_.reset();
    desk_.record(sim::kinds::kScenario, {{"what", "launch"}}, "the program starts again");
    program_ = launchApplication(platform_);
  }

  void reopen(const Step& step) {
    if (desk_.application().terminated())
      throw ScenarioError(step.path, "the program has quit; the simulated desktop cannot start it again");
    const bool visible = desk_.application().hasVisibleWindows();
    user(step, "reopen",
         std::string("opens Orsolin.app again while it runs") + (visible ? " (its window is open)" : ""));
    program_->applicationShouldHandleReopen(visible);
  }

  const Scenario& scenario_;
  const RunOptions& options_;
  std::ostream& out_;
  std::ostream& err_;
  sim::SimDesktop desk_;
  platform::Platform& platform_;
  RunOutput output_;
  ScriptPlayer player_;
  std::shared_ptr<AppDelegate> program_;
};

}  // namespace

int runScenario(const Scenario& scenario, const RunOptions& options, std::ostream& out, std::ostream& err) {
  try {
    Run run(scenario, options, out, err);
    return run.execute();
  } catch (const std::exception& e) {
    err << "orsolin-sim: " << e.what() << "\n";
    return kExitFailure;
  }
}

}  // namespace orsolin::simtool
