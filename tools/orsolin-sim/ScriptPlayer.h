// Performs a scenario's script on the simulated desktop: each step at its
// time on the virtual clock, the program's work run in between, and the end
// of the run (at --until, when nothing is pending, or at the idle cap). The
// steps' actions (ScenarioActions) are performed through it.
#pragma once

#include <cstddef>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/sim/SimDesktop.h"
#include "tools/orsolin-sim/RunOutput.h"
#include "tools/orsolin-sim/Runner.h"
#include "tools/orsolin-sim/ScenarioModel.h"

namespace orsolin::simtool {

class ScriptPlayer {
 public:
  // What the user does to the program's process: `relaunch` quits it and
  // starts it again, `reopen` opens Orsolin.app again while it runs.
  struct ProgramSteps {
    std::function<void(const Step&)> relaunch;
    std::function<void(const Step&)> reopen;
  };

  ScriptPlayer(const Scenario& scenario, const RunOptions& options, sim::SimDesktop& desk, RunOutput& output,
               ProgramSteps program)
      : scenario_(scenario),
        options_(options),
        desk_(desk),
        clock_(desk.mainQueue()),
        output_(output),
        program_(std::move(program)) {}

  // Every step up to --until, then the end of the run.
  void play();
  // Runs what the program has to do now, and draws what changed.
  void settle();

  // For the actions.
  sim::SimDesktop& desk() { return desk_; }
  // Records what the user does.
  void user(const Step& step, const std::string& action, const std::string& text,
            nlohmann::json fields = nlohmann::json::object());
  // Where the pointer goes, worked out as the user sees the screen now.
  Point locate(const Location& where, std::string& description);
  std::string underPointer(Point point);
  sim::SimNode& resolve(const std::string& name, const std::string& path);
  sim::SimApp* findApp(const std::string& name);
  sim::SimNote* findNote(const std::string& name, const std::string& path);
  // Chooses from the status menu; the menu opened for it is not told.
  bool whileChoosing(const std::function<bool()>& choose);
  void focus(const Step& step);
  void relaunch(const Step& step) { program_.relaunch(step); }
  void reopen(const Step& step) { program_.reopen(step); }

 private:
  void perform(const Step& step);
  void runTo(double time);
  void reportBusiest();
  void finish(std::size_t stepsLeft);
  void finishWhenIdle();

  const Scenario& scenario_;
  const RunOptions& options_;
  sim::SimDesktop& desk_;
  sim::SimMainQueue& clock_;
  RunOutput& output_;
  ProgramSteps program_;
};

}  // namespace orsolin::simtool
