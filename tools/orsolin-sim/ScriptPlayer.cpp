#include "tools/orsolin-sim/ScriptPlayer.h"

#include "platform/UTF8Character.h"
#include "platform/sim/RecordKinds.h"
#include "platform/sim/SimText.h"
#include "tools/orsolin-sim/ActionPerformers.h"
#include "tools/orsolin-sim/DesktopLookup.h"
#include "tools/orsolin-sim/RunText.h"
#include "tools/orsolin-sim/ScenarioModel.h"

namespace orsolin::simtool {

using nlohmann::json;
using sim::SimApp;
using sim::SimNode;

void ScriptPlayer::play() {
  std::size_t done = 0;
  for (const auto& step : scenario_.script) {
    if (options_.until && step.time > *options_.until + 1e-9) break;
    runTo(step.time);
    // The user acts at the step's time; while the program keeps the main
    // thread busy past it, the step's events wait.
    desk_.setInputTime(step.time);
    perform(step);
    settle();
    ++done;
  }
  finish(scenario_.script.size() - done);
}

void ScriptPlayer::perform(const Step& step) {
  if (step.action) performerOf (*step.action)(*this, step);
}

// ------------------------------------------------------------ time

void ScriptPlayer::settle() {
  clock_.runUntilIdle();
  output_.draw(false);
}

// Runs everything due up to `time`, drawing after each instant at which
// a window changed, and leaves the clock at `time`.
void ScriptPlayer::runTo(double time) {
  auto target = sim::toMicros(time);
  for (std::size_t guard = 0; guard < 10000000; ++guard) {
    auto next = clock_.nextDueTime();
    if (!next || sim::toMicros(*next) > target) break;
    if (!clock_.runNext()) break;
    output_.draw(false);
  }
  if (clock_.nowMicros() < target) clock_.advanceToMicros(target);
  output_.draw(false);
}

// How long the program's longest block kept the main thread (and with it
// the user's input) busy; said only when the applications took time.
void ScriptPlayer::reportBusiest() {
  const auto busiest = clock_.longestBlock();
  if (busiest.micros <= 0) return;
  desk_.record(sim::kinds::kScenario,
               {{"what", "busiest"}, {"block", sim::toSeconds(busiest.micros)}, {"at", sim::toSeconds(busiest.at)}},
               "the program's longest main-queue block kept the main thread " +
                   sim::text::seconds(sim::toSeconds(busiest.micros)) + " (from " +
                   secondsText(sim::toSeconds(busiest.at)) + ")");
}

void ScriptPlayer::finish(std::size_t stepsLeft) {
  if (options_.until) {
    runTo(*options_.until);
    std::string text = "stopped at " + secondsText(*options_.until) + " as asked";
    if (stepsLeft > 0) text += "; " + std::to_string(stepsLeft) + " step" + (stepsLeft == 1 ? "" : "s") + " not run";
    reportBusiest();
    desk_.record(sim::kinds::kScenario, {{"what", "end"}, {"reason", "until"}, {"stepsNotRun", stepsLeft}}, text);
    return;
  }
  finishWhenIdle();
}

// The script is done: let the program finish what it started, but not for
// ever (a permission poll ticks as long as it runs).
void ScriptPlayer::finishWhenIdle() {
  double last = desk_.now();
  auto cap = sim::toMicros(last + kIdleCap);
  auto busy = [this] { return clock_.pendingBlocks() + clock_.pendingDesktopTasks() > 0; };
  for (std::size_t guard = 0; busy() && guard < 10000000; ++guard) {
    auto next = clock_.nextDueTime();
    if (!next || sim::toMicros(*next) > cap) break;
    if (!clock_.runNext()) break;
    output_.draw(false);
  }
  if (busy()) {
    runTo(sim::toSeconds(cap));
    std::size_t pending = clock_.pendingBlocks() + clock_.pendingDesktopTasks();
    reportBusiest();
    desk_.record(sim::kinds::kScenario, {{"what", "end"}, {"reason", "cap"}, {"pending", pending}},
                 "stopped at " + secondsText(desk_.now()) + ", " + sim::text::num(kIdleCap) +
                     " s after the last step, with " + std::to_string(pending) + " task" + (pending == 1 ? "" : "s") +
                     " still pending");
    return;
  }
  std::string text = "the script is done and nothing is pending";
  if (clock_.activeTimers() > 0) {
    text += " (" + std::to_string(clock_.activeTimers()) + " timer" + (clock_.activeTimers() == 1 ? "" : "s") +
            " still running)";
  }
  reportBusiest();
  desk_.record(sim::kinds::kScenario, {{"what", "end"}, {"reason", "idle"}, {"timers", clock_.activeTimers()}}, text);
}

// ------------------------------------------------------------ for the actions

void ScriptPlayer::user(const Step& step, const std::string& action, const std::string& text, json fields) {
  fields["action"] = action;
  fields["step"] = step.path;
  desk_.record(sim::kinds::kUser, std::move(fields), text);
}

Point ScriptPlayer::locate(const Location& where, std::string& description) {
  if (where.point) {
    description = "at " + sim::text::point(*where.point);
    return *where.point;
  }
  SimNode& node = resolve(where.element, joinPath(where.path, "on"));
  if (!node.attached())
    throw ScenarioError(joinPath(where.path, "on"), quotedExcerpt(where.element) + " is no longer on screen");
  if (!node.frame())
    throw ScenarioError(joinPath(where.path, "on"), quotedExcerpt(where.element) + " has no frame to point at");
  Point point{node.frame()->midX(), node.frame()->midY()};
  description = node.id();
  if (where.text) {
    auto text = node.layoutText();
    auto at = text ? text->find(*where.text) : std::string::npos;
    if (at == std::string::npos)
      throw ScenarioError(joinPath(where.path, "text"),
                          quotedExcerpt(*where.text) + " does not occur in the text of " + quotedExcerpt(node.id()));
    platform::CFRange range{platform::utf16Offset(*text, at), platform::utf16Length(*where.text)};
    auto bounds = node.boundsForRange(range);
    if (!bounds)
      throw ScenarioError(joinPath(where.path, "text"), "the text of " + quotedExcerpt(node.id()) + " is not laid out");
    point = Point{bounds->midX(), bounds->midY()};
    description += " " + inQuotes(*where.text);
  }
  description += " at " + sim::text::point(point);
  return point;
}

std::string ScriptPlayer::underPointer(Point point) {
  SimNode* hit = desk_.accessibility().hitTest(point);
  return hit ? hit->id() : std::string("nothing");
}

SimNode& ScriptPlayer::resolve(const std::string& name, const std::string& path) {
  return resolveNode(desk_, name, path);
}

SimApp* ScriptPlayer::findApp(const std::string& name) { return simtool::findApp(desk_, name); }

sim::SimNote* ScriptPlayer::findNote(const std::string& name, const std::string& path) {
  return simtool::findNote(desk_, name, path);
}

bool ScriptPlayer::whileChoosing(const std::function<bool()>& choose) {
  output_.setChoosing(true);
  bool chosen = choose();
  output_.setChoosing(false);
  return chosen;
}

void ScriptPlayer::focus(const Step& step) {
  if (step.target.empty()) {
    SimApp* app = desk_.frontmost();
    user(step, "focus", "moves the focus away");
    if (app) app->focus(nullptr);
    return;
  }
  SimNode& node = resolve(step.target, joinPath(step.path, "element"));
  SimApp* app = node.app();
  if (!app || !node.attached())
    throw ScenarioError(joinPath(step.path, "element"), quotedExcerpt(step.target) + " is not on screen");
  user(step, "focus", "puts the focus on " + step.target);
  if (SimNode* window = node.window(); window && app->mainWindow() != window) app->setMainWindow(window);
  app->focus(&node);
}

}  // namespace orsolin::simtool
