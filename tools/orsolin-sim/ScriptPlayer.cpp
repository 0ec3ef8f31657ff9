#include "tools/orsolin-sim/ScriptPlayer.h"

#include "platform/sim/SimNames.h"
#include "platform/sim/SimText.h"
#include "tools/orsolin-sim/DesktopLookup.h"
#include "tools/orsolin-sim/JsonReader.h"
#include "tools/orsolin-sim/RunText.h"

namespace orsolin::simtool {

namespace {

// The UTF-16 offset of a byte offset of a UTF-8 text.
std::int64_t utf16Offset(const std::string& text, std::size_t bytes) {
  std::int64_t n = 0;
  for (std::size_t i = 0; i < bytes && i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if ((c & 0xC0) == 0x80) continue;
    n += c >= 0xF0 ? 2 : 1;
  }
  return n;
}

}  // namespace

using nlohmann::json;
using sim::SimApp;
using sim::SimNode;
using sim::axErrorName;
using sim::modifierWords;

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
  switch (step.action) {
    case Action::Wait:
      return;
    case Action::MouseDown:
    case Action::MouseUp:
    case Action::Click: {
      std::string where;
      Point point = locate(step.location, where);
      std::string mods = modifierWords(step.flags);
      std::string verb = step.action == Action::Click       ? "click"
                         : step.action == Action::MouseDown ? "mouse down"
                                                            : "mouse up";
      std::string text =
          (mods.empty() ? "" : mods + (step.action == Action::Click ? "-" : " ")) + verb + " on " + where;
      std::string hit = underPointer(point);
      if (where.rfind(hit, 0) != 0) text += " (over " + hit + ")";
      user(step,
           step.action == Action::Click       ? "click"
           : step.action == Action::MouseDown ? "down"
                                              : "up",
           text, {{"x", point.x}, {"y", point.y}, {"modifiers", mods}});
      if (step.action != Action::MouseUp) desk_.postMouseDown(point, step.flags);
      // The program's immediate blocks run before the button comes up.
      if (step.action == Action::Click) settle();
      if (step.action != Action::MouseDown) desk_.postMouseUp(point, step.flags);
      return;
    }
    case Action::KeyDown:
    case Action::KeyUp: {
      std::string mods = modifierWords(step.flags);
      std::string key = step.characters ? inQuotes(*step.characters) : std::string("(no characters)");
      user(step, step.action == Action::KeyDown ? "key" : "keyup",
           std::string(step.action == Action::KeyDown ? "key down " : "key up ") + (mods.empty() ? "" : mods + " ") +
               key);
      if (step.action == Action::KeyDown) {
        desk_.postKeyDown(step.flags, step.characters);
      } else {
        desk_.postKeyUp(step.flags, step.characters);
      }
      return;
    }
    case Action::Paste: {
      if (step.setsClipboard) desk_.setClipboard(step.text);
      const auto& clip = desk_.pasteboard().peek();
      std::string text = modifierWords(step.flags) + "-V (paste)";
      text += clip ? " with " + inQuotes(*clip) + " on the clipboard" : " with nothing on the clipboard";
      user(step, "paste", text);
      desk_.postKeyDown(step.flags, step.characters);
      settle();
      desk_.postKeyUp(step.flags, step.characters);
      return;
    }
    case Action::Clipboard:
      user(step, "copy", step.text ? "copies " + inQuotes(*step.text) : std::string("clears the clipboard"));
      desk_.setClipboard(step.text);
      return;
    case Action::Menu: {
      if (!step.menuKey.empty()) {
        user(step, "menu", "types command-" + step.menuKey + " in the status menu");
        std::string error;
        output_.setChoosing(true);
        bool chosen = desk_.application().pressKeyEquivalent(step.menuKey, &error);
        output_.setChoosing(false);
        if (!chosen) user(step, "menu", "nothing happens: " + error);
        return;
      }
      if (step.menuPath.empty()) {
        user(step, "menu", "opens the status menu");
        desk_.openStatusMenu();
        return;
      }
      std::string joined;
      for (const auto& title : step.menuPath) joined += (joined.empty() ? "" : " > ") + title;
      user(step, "menu", "chooses " + joined + " from the status menu");
      std::string error;
      output_.setChoosing(true);
      bool chosen = desk_.chooseMenuItem(step.menuPath, &error);
      output_.setChoosing(false);
      if (!chosen) user(step, "menu", "nothing happens: " + error);
      return;
    }
    case Action::CloseWindow: {
      SimNode& window = resolve(step.target, joinPath(step.path, "window"));
      if (window.role() != "AXWindow" || !window.app())
        throw ScenarioError(joinPath(step.path, "window"), quotedExcerpt(step.target) + " is not a window");
      if (!window.attached())
        throw ScenarioError(joinPath(step.path, "window"), quotedExcerpt(step.target) + " is already closed");
      user(step, "close", "closes " + step.target);
      window.app()->closeWindow(window);
      return;
    }
    case Action::Focus:
      focus(step);
      return;
    case Action::EditNote: {
      auto* note = findNote(step.target, joinPath(step.path, "note"));
      SimNode* root = step.focusRoot.empty() ? nullptr : &resolve(step.focusRoot, joinPath(step.path, "focusRoot"));
      user(step, "edit", "starts editing " + step.target);
      note->startEditing(step.editMode, root);
      return;
    }
    case Action::StopEditing: {
      auto* note = findNote(step.target, joinPath(step.path, "note"));
      user(step, "edit", "stops editing " + step.target);
      note->stopEditing();
      return;
    }
    case Action::Activate: {
      SimApp* app = step.target.empty() ? nullptr : findApp(step.target);
      user(step, "activate", app ? "switches to " + app->name() : std::string("leaves no application frontmost"));
      desk_.setFrontmost(app);
      return;
    }
    case Action::Grant:
      user(step, "grant", "grants the Accessibility permission");
      desk_.setTrusted(true);
      return;
    case Action::Revoke:
      user(step, "revoke", "withdraws the Accessibility permission");
      desk_.setTrusted(false);
      return;
    case Action::Sleep:
      user(step, "sleep", "puts the Mac to sleep and wakes it");
      desk_.eventTaps().disableSilently();
      return;
    case Action::Defaults:
      user(step, "defaults", "writes " + step.key + " = " + step.value.dump() + " from outside the program");
      desk_.defaults().setExternal(step.key, step.value);
      return;
    case Action::Relaunch:
      relaunch(step);
      return;
    case Action::HitTest: {
      std::string where;
      Point point = locate(step.location, where);
      std::optional<platform::Element> element;
      auto error = desk_.accessibility().copyElementAtPosition(
          desk_.accessibility().systemWide(), static_cast<float>(point.x), static_cast<float>(point.y), element);
      std::string result = error != platform::kAXErrorSuccess ? "error " + axErrorName(error)
                           : element                          ? sim::SimAccessibility::nameOf(*element)
                                                              : std::string("nothing");
      user(step, "hitTest", "hit test on " + where + " -> " + result);
      return;
    }
    case Action::Read: {
      SimNode& node = resolve(step.target, joinPath(step.path, "element"));
      std::optional<platform::AXAttributeValue> value;
      auto error = desk_.accessibility().copyAttributeValue(node.element(), step.attribute, value);
      std::string result = error != platform::kAXErrorSuccess ? "error " + axErrorName(error)
                           : value                            ? sim::describeValue(*value)
                                                              : std::string("no value");
      user(step, "read", "reads " + step.target + " " + step.attribute + " -> " + result);
      return;
    }
  }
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
  desk_.record("scenario",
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
    desk_.record("scenario", {{"what", "end"}, {"reason", "until"}, {"stepsNotRun", stepsLeft}}, text);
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
    desk_.record("scenario", {{"what", "end"}, {"reason", "cap"}, {"pending", pending}},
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
  desk_.record("scenario", {{"what", "end"}, {"reason", "idle"}, {"timers", clock_.activeTimers()}}, text);
}

// ------------------------------------------------------------ for the actions

void ScriptPlayer::user(const Step& step, const std::string& action, const std::string& text, json fields) {
  fields["action"] = action;
  fields["step"] = step.path;
  desk_.record("user", std::move(fields), text);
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
    platform::CFRange range{utf16Offset(*text, at), utf16Offset(*where.text, where.text->size())};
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
    if (app) {
      if (SimNode* old = app->focusedElement()) old->setFocused(false);
      app->setFocusedElement(nullptr);
    }
    return;
  }
  SimNode& node = resolve(step.target, joinPath(step.path, "element"));
  SimApp* app = node.app();
  if (!app || !node.attached())
    throw ScenarioError(joinPath(step.path, "element"), quotedExcerpt(step.target) + " is not on screen");
  user(step, "focus", "puts the focus on " + step.target);
  if (SimNode* window = node.window(); window && app->mainWindow() != window) app->setMainWindow(window);
  if (SimNode* old = app->focusedElement(); old && old != &node) old->setFocused(false);
  app->setFocusedElement(&node);
  node.setFocused(true);
}

}  // namespace orsolin::simtool
