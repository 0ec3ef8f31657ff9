#include "tools/orsolin-sim/ActionPerformers.h"

#include <stdexcept>

#include "platform/AXNames.h"
#include "platform/Names.h"
#include "tools/orsolin-sim/DesktopBuilder.h"
#include "tools/orsolin-sim/RunText.h"
#include "tools/orsolin-sim/ScenarioModel.h"
#include "tools/orsolin-sim/ScriptPlayer.h"

namespace orsolin::simtool {

namespace {

using platform::axErrorName;
using platform::modifierWords;
using sim::SimApp;
using sim::SimNode;

// ------------------------------------------------------------ the pointer

enum class Press { Down, Up, Click };

// "on link1 at (290, 430)" for an element, "at (100, 100)" for a bare point.
std::string onOrAt(const Location& location, const std::string& where) {
  return location.point ? where : "on " + where;
}

void performPress(ScriptPlayer& run, const Step& step, Press press) {
  std::string where;
  Point point = run.locate(step.location, where);
  std::string mods = modifierWords(step.flags);
  std::string verb = press == Press::Click ? "click" : press == Press::Down ? "mouse down" : "mouse up";
  std::string text =
      (mods.empty() ? "" : mods + (press == Press::Click ? "-" : " ")) + verb + " " + onOrAt(step.location, where);
  std::string hit = run.underPointer(point);
  if (where.rfind(hit, 0) != 0) text += " (over " + hit + ")";
  run.user(step,
           press == Press::Click  ? "click"
           : press == Press::Down ? "down"
                                  : "up",
           text, {{"x", point.x}, {"y", point.y}, {"modifiers", mods}});
  if (press != Press::Up) run.desk().postMouseDown(point, step.flags);
  // The program's immediate blocks run before the button comes up.
  if (press == Press::Click) run.settle();
  if (press != Press::Down) run.desk().postMouseUp(point, step.flags);
}

void performMouseDown(ScriptPlayer& run, const Step& step) { performPress(run, step, Press::Down); }
void performMouseUp(ScriptPlayer& run, const Step& step) { performPress(run, step, Press::Up); }
void performClick(ScriptPlayer& run, const Step& step) { performPress(run, step, Press::Click); }

void performHitTest(ScriptPlayer& run, const Step& step) {
  std::string where;
  Point point = run.locate(step.location, where);
  auto& ax = run.desk().accessibility();
  std::optional<platform::Element> element;
  auto error =
      ax.copyElementAtPosition(ax.systemWide(), static_cast<float>(point.x), static_cast<float>(point.y), element);
  std::string result = error != platform::kAXErrorSuccess ? "error " + axErrorName(error)
                       : element                          ? sim::SimAccessibility::nameOf(*element)
                                                          : std::string("nothing");
  run.user(step, "hitTest", "hit test " + onOrAt(step.location, where) + " -> " + result);
}

// ------------------------------------------------------------ the keyboard

void performKey(ScriptPlayer& run, const Step& step, bool down) {
  std::string mods = modifierWords(step.flags);
  std::string key = step.characters ? inQuotes(*step.characters) : std::string("(no characters)");
  run.user(step, down ? "key" : "keyup",
           std::string(down ? "key down " : "key up ") + (mods.empty() ? "" : mods + " ") + key);
  if (down) {
    run.desk().postKeyDown(step.flags, step.characters);
  } else {
    run.desk().postKeyUp(step.flags, step.characters);
  }
}

void performKeyDown(ScriptPlayer& run, const Step& step) { performKey(run, step, true); }
void performKeyUp(ScriptPlayer& run, const Step& step) { performKey(run, step, false); }

void performPaste(ScriptPlayer& run, const Step& step) {
  auto& desk = run.desk();
  if (step.details().setsClipboard) desk.setClipboard(step.details().text);
  const auto& clip = desk.pasteboard().peek();
  std::string text = modifierWords(step.flags) + "-V (paste)";
  text += clip ? " with " + inQuotes(*clip) + " on the clipboard" : " with nothing on the clipboard";
  run.user(step, "paste", text);
  desk.postKeyDown(step.flags, step.characters);
  run.settle();
  desk.postKeyUp(step.flags, step.characters);
}

void performClipboard(ScriptPlayer& run, const Step& step) {
  run.user(step, "copy",
           step.details().text ? "copies " + inQuotes(*step.details().text) : std::string("clears the clipboard"));
  run.desk().setClipboard(step.details().text);
}

// ------------------------------------------------------------ the status menu

void performWindowChoice(ScriptPlayer& run, const Step& step, const std::string& joined) {
  run.user(step, "menu", "clicks " + joined + " in Orsolin's window");
  std::string error;
  if (!run.desk().application().chooseWindowItem(step.details().menuPath, &error))
    run.user(step, "menu", "nothing happens: " + error);
}

void performMenu(ScriptPlayer& run, const Step& step) {
  auto& desk = run.desk();
  if (!step.details().menuKey.empty()) {
    run.user(step, "menu", "types command-" + step.details().menuKey + " in the status menu");
    std::string error;
    bool chosen =
        run.whileChoosing([&] { return desk.application().pressKeyEquivalent(step.details().menuKey, &error); });
    if (!chosen) run.user(step, "menu", "nothing happens: " + error);
    return;
  }
  if (step.details().menuPath.empty()) {
    run.user(step, "menu", "opens the status menu");
    desk.openStatusMenu();
    return;
  }
  std::string joined;
  for (const auto& title : step.details().menuPath) joined += (joined.empty() ? "" : " > ") + title;
  if (step.details().inWindow) return performWindowChoice(run, step, joined);
  run.user(step, "menu", "chooses " + joined + " from the status menu");
  std::string error;
  bool chosen = run.whileChoosing([&] { return desk.chooseMenuItem(step.details().menuPath, &error); });
  if (!chosen) run.user(step, "menu", "nothing happens: " + error);
}

// ------------------------------------------------------------ windows and elements

void performCloseWindow(ScriptPlayer& run, const Step& step) {
  SimNode& window = run.resolve(step.target, joinPath(step.path, "window"));
  if (window.text(ax::kRole.name) != ax::role::kWindow || !window.app())
    throw ScenarioError(joinPath(step.path, "window"), quotedExcerpt(step.target) + " is not a window");
  if (!window.attached())
    throw ScenarioError(joinPath(step.path, "window"), quotedExcerpt(step.target) + " is already closed");
  run.user(step, "close", "closes " + step.target);
  window.app()->closeWindow(window);
}

void performFocus(ScriptPlayer& run, const Step& step) { run.focus(step); }

void performEditNote(ScriptPlayer& run, const Step& step) {
  auto* note = run.findNote(step.target, joinPath(step.path, "note"));
  SimNode* root = step.details().focusRoot.empty()
                      ? nullptr
                      : &run.resolve(step.details().focusRoot, joinPath(step.path, "focusRoot"));
  run.user(step, "edit", "starts editing " + step.target);
  note->startEditing(simEditMode(step.details().editMode), root);
}

void performStopEditing(ScriptPlayer& run, const Step& step) {
  auto* note = run.findNote(step.target, joinPath(step.path, "note"));
  run.user(step, "edit", "stops editing " + step.target);
  note->stopEditing();
}

// The reader shows an element elsewhere: it moves with everything below it.
// With "rebuildNote" the element is a note's More button, and the note gets
// a new one in its place (the reader rebuilt its note list).
void performMove(ScriptPlayer& run, const Step& step) {
  SimNode& node = run.resolve(step.target, joinPath(step.path, "element"));
  SimNode& parent = run.resolve(step.details().destination, joinPath(step.path, "to"));
  if (auto refusal = node.moveRefusal(parent); !refusal.empty()) {
    throw ScenarioError(joinPath(step.path, "to"), "cannot move " + quotedExcerpt(step.target) + ": " + refusal);
  }
  sim::SimNote* note = nullptr;
  if (step.details().rebuildsNote && node.app()) {
    for (const auto& candidate : node.app()->notes()) {
      if (candidate->more == &node) note = candidate.get();
    }
    if (!note) {
      throw ScenarioError(joinPath(step.path, "rebuildNote"),
                          quotedExcerpt(step.target) + " is not the More button of a note");
    }
  }
  SimNode* window = parent.window();
  std::string where = step.details().destination + (window && window != &parent ? " (" + window->id() + ")" : "");
  const std::size_t index = step.details().index.value_or(parent.children().size());
  if (note) {
    run.user(step, "move", "the reader rebuilds " + note->id + ": a new More button, the old one moved into " + where);
    note->rebuildButton(parent, index);
  } else {
    run.user(step, "move", "the reader moves " + step.target + " into " + where);
    node.moveTo(parent, index);
  }
}

void performRead(ScriptPlayer& run, const Step& step) {
  SimNode& node = run.resolve(step.target, joinPath(step.path, "element"));
  std::optional<platform::AXAttributeValue> value;
  auto error = run.desk().accessibility().copyAttributeValue(node.element(), step.details().attribute, value);
  std::string result = error != platform::kAXErrorSuccess ? "error " + axErrorName(error)
                       : value                            ? sim::describeValue(*value)
                                                          : std::string("no value");
  run.user(step, "read", "reads " + step.target + " " + step.details().attribute + " -> " + result);
}

// ------------------------------------------------------------ the system

void performActivate(ScriptPlayer& run, const Step& step) {
  SimApp* app = step.target.empty() ? nullptr : run.findApp(step.target);
  run.user(step, "activate", app ? "switches to " + app->name() : std::string("leaves no application frontmost"));
  run.desk().setFrontmost(app);
}

void performGrant(ScriptPlayer& run, const Step& step) {
  run.user(step, "grant", "grants the Accessibility permission");
  run.desk().setTrusted(true);
}

void performRevoke(ScriptPlayer& run, const Step& step) {
  run.user(step, "revoke", "withdraws the Accessibility permission");
  run.desk().setTrusted(false);
}

void performDeleteRow(ScriptPlayer& run, const Step& step) {
  run.user(step, "deleteRow", "removes Orsolin from the Accessibility list with \u2212 (the trust flag stays true)");
  run.desk().deleteAccessibilityRow();
}

void performSleep(ScriptPlayer& run, const Step& step) {
  run.user(step, "sleep",
           step.details().invalidatesTap ? "puts the Mac to sleep and wakes it; the system invalidates the tap's port"
                                         : "puts the Mac to sleep and wakes it");
  run.desk().sleepAndWake(step.details().invalidatesTap);
}

void performDefaults(ScriptPlayer& run, const Step& step) {
  run.user(step, "defaults",
           "writes " + step.details().key + " = " + step.details().value.dump() + " from outside the program");
  run.desk().defaults().setExternal(step.details().key, step.details().value);
}

void performRelaunch(ScriptPlayer& run, const Step& step) { run.relaunch(step); }

void performReopen(ScriptPlayer& run, const Step& step) { run.reopen(step); }

constexpr ActionPerformer kPerformers[] = {
    {"mouseDown", performMouseDown}, {"mouseUp", performMouseUp},     {"click", performClick},
    {"keyDown", performKeyDown},     {"keyUp", performKeyUp},         {"paste", performPaste},
    {"clipboard", performClipboard}, {"menu", performMenu},           {"closeWindow", performCloseWindow},
    {"focus", performFocus},         {"editNote", performEditNote},   {"stopEditing", performStopEditing},
    {"move", performMove},           {"activate", performActivate},   {"grant", performGrant},
    {"revoke", performRevoke},       {"deleteRow", performDeleteRow}, {"defaults", performDefaults},
    {"relaunch", performRelaunch},   {"reopen", performReopen},       {"hitTest", performHitTest},
    {"read", performRead},           {"sleep", performSleep},
};

}  // namespace

std::span<const ActionPerformer> actionPerformers() { return kPerformers; }

Perform performerOf(const scenario::ActionEntry& action) {
  for (const auto& performer : kPerformers)
    if (performer.name == action.name) return performer.perform;
  throw std::logic_error("the action \"" + std::string(action.name) + "\" has no performer");
}

}  // namespace orsolin::simtool
