#include "tools/orsolin-sim/Runner.h"

#include <ostream>

#include "app/AppDelegate.h"
#include "app/BuildInfo.h"
#include "app/Main.h"
#include "platform/sim/DefaultsFile.h"
#include "platform/sim/SimDesktop.h"
#include "tools/orsolin-sim/DesktopBuilder.h"
#include "tools/orsolin-sim/JsonReader.h"
#include "tools/orsolin-sim/RunOutput.h"
#include "tools/orsolin-sim/RunText.h"
#include "tools/orsolin-sim/ScriptPlayer.h"

namespace orsolin::simtool {

namespace {

// One run of the program is one process: when it ends (a relaunch), its
// pending blocks and timers go with it. The program's main queue is the
// desktop's, seen through this, so that the blocks of an ended run never run.
class ProgramQueue final : public platform::MainQueue {
 public:
  explicit ProgramQueue(sim::SimMainQueue& queue) : queue_(queue) {}

  void async(std::function<void()> block) override { queue_.async(guard(std::move(block))); }
  void asyncAfter(double seconds, std::function<void()> block) override {
    queue_.asyncAfter(seconds, guard(std::move(block)));
  }
  std::shared_ptr<platform::Timer> scheduledTimer(double interval, bool repeats,
                                                  std::function<void(platform::Timer&)> block) override {
    auto timer =
        queue_.scheduledTimer(interval, repeats, [alive = alive_, block = std::move(block)](platform::Timer& t) {
          if (*alive) block(t);
        });
    timers_.push_back(timer);
    return timer;
  }

  // The process ends: nothing it scheduled runs any more.
  void endRun() {
    *alive_ = false;
    alive_ = std::make_shared<bool>(true);
    for (auto& weak : timers_) {
      if (auto timer = weak.lock(); timer && timer->isValid()) timer->invalidate();
    }
    timers_.clear();
  }

 private:
  std::function<void()> guard(std::function<void()> block) {
    return [alive = alive_, block = std::move(block)] {
      if (*alive) block();
    };
  }

  sim::SimMainQueue& queue_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::vector<std::weak_ptr<platform::Timer>> timers_;
};

// The event taps of one run: when the process ends the system removes its
// tap, so the callback (which points into the ended program) is never
// called again.
class ProgramTaps final : public platform::EventTaps {
 public:
  explicit ProgramTaps(sim::SimEventTaps& taps) : taps_(taps) {}

  std::shared_ptr<platform::EventTapPort> tapCreate(platform::EventTapLocation location,
                                                    platform::EventTapPlacement placement,
                                                    platform::EventTapOptions options, std::uint64_t eventsOfInterest,
                                                    platform::EventTapCallback callback) override {
    auto port = taps_.tapCreate(
        location, placement, options, eventsOfInterest,
        [alive = alive_, callback = std::move(callback)](platform::EventType type, platform::Event* event) {
          return *alive ? callback(type, event) : event;
        });
    if (port) ports_.push_back(port);
    return port;
  }
  void addToMainRunLoop(const std::shared_ptr<platform::EventTapPort>& port) override { taps_.addToMainRunLoop(port); }
  void tapEnable(platform::EventTapPort& port, bool enable) override { taps_.tapEnable(port, enable); }
  bool tapIsEnabled(platform::EventTapPort& port) override { return taps_.tapIsEnabled(port); }
  void tapInvalidate(platform::EventTapPort& port) override { taps_.tapInvalidate(port); }

  void endRun() {
    *alive_ = false;
    alive_ = std::make_shared<bool>(true);
    for (auto& port : ports_) taps_.tapEnable(*port, false);
    ports_.clear();
  }

 private:
  sim::SimEventTaps& taps_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::vector<std::shared_ptr<platform::EventTapPort>> ports_;
};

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
        programQueue_(desk_.mainQueue()),
        taps_(desk_.eventTaps()),
        platform_{desk_.accessibility(), taps_,
                  desk_.workspace(),     desk_.pasteboard(),
                  desk_.screens(),       desk_.defaults(),
                  desk_.loginItems(),    desk_.application(),
                  programQueue_,         desk_.log(),
                  &platform::urlFromString},
        output_(scenario, options, desk_, out, err),
        player_(scenario, options, desk_, output_, [this](const Step& step) { relaunch(step); }) {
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
    // could not be read) comes first.
    for (const auto& record : desk_.recorder().all()) output_.emit(record);
    desk_.recorder().addListener([this](const sim::Record& record) { output_.emit(record); });

    output_.setSettingUp(true);
    desk_.record("scenario", {{"what", "start"}, {"file", scenario_.file.string()}},
                 scenario_.description.empty() ? scenario_.file.filename().string() : scenario_.description);
    DesktopBuilder(scenario_, desk_).build();
    output_.setSettingUp(false);
    output_.describeDesktop();
    output_.draw(true);

    desk_.record("scenario", {{"what", "launch"}}, "the program starts");
    program_ = launchApplication(platform_);
    player_.settle();
    player_.play();
    return output_.writeFailed() ? kExitFailure : kExitOK;
  }

  void user(const Step& step, const std::string& action, const std::string& text) { player_.user(step, action, text); }

  void relaunch(const Step& step) {
    if (desk_.application().terminated())
      throw ScenarioError(step.path, "the program has quit; the simulated desktop cannot start it again");
    user(step, "relaunch", "quits the program and starts it again; the stored settings stay");
    // The old process ends: its tap, timers and pending blocks go with it.
    taps_.endRun();
    programQueue_.endRun();
    program_.reset();
    desk_.defaults().relaunch();
    desk_.record("scenario", {{"what", "launch"}}, "the program starts again");
    program_ = launchApplication(platform_);
  }

  const Scenario& scenario_;
  const RunOptions& options_;
  std::ostream& out_;
  std::ostream& err_;
  sim::SimDesktop desk_;
  ProgramQueue programQueue_;
  ProgramTaps taps_;
  platform::Platform platform_;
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
