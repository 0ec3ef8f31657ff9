/*
 * Turns the fields of one script step into a Step, with a small reader for each kind of action
 * that fills in just what that action uses. The script loader sets the step's time and path first,
 * finds the table row that fits the step's name and calls its reader; it also finishes the object
 * afterwards, so the readers leave that alone. Less common fields are written through
 * editDetails() and read back through details(). The scenario passed along is used only to look up
 * the application to activate.
 */
#include "tools/scenario/ScenarioActions.h"

#include "tools/scenario/JsonReader.h"
#include "tools/scenario/ScenarioFields.h"

namespace orsolin::scenario {

namespace {

// Gives actions without fields of their own a reader too, so that the loader can call any row's
// function without testing for null.
void readNothing(JsonObject&, Step&, const Scenario&) {}

// ------------------------------------------------------------ the pointer

void readPress(JsonObject& object, Step& step, const Scenario&) {
  step.location = readLocation(object);
  step.flags = readModifiers(object);
}

void readHitTest(JsonObject& object, Step& step, const Scenario&) { step.location = readLocation(object); }

// ------------------------------------------------------------ the keyboard

void readKey(JsonObject& object, Step& step, const Scenario&) {
  auto characters = object.required("characters");
  // The field has to be written, but null is accepted and leaves characters as a new Step has it.
  if (!characters.isNull()) step.characters = characters.string();
  step.flags = readModifiers(object);
}

void readPaste(JsonObject& object, Step& step, const Scenario&) {
  // Command is held for every paste; the step's own modifiers are added with OR, so naming command
  // again changes nothing.
  step.flags = platform::kCGEventFlagMaskCommand | readModifiers(object);
  step.characters = "v";
  // Whether the field is given and what it holds are kept apart: null sets setsClipboard but
  // leaves text alone, and a missing field does neither.
  if (auto v = object.optional("clipboard")) {
    step.editDetails().setsClipboard = true;
    if (!v->isNull()) step.editDetails().text = v->string();
  }
}

void readClipboard(JsonObject& object, Step& step, const Scenario&) {
  auto text = object.required("text");
  if (!text.isNull()) step.editDetails().text = text.string();
}

// ------------------------------------------------------------ the status menu

void readMenu(JsonObject& object, Step& step, const Scenario&) {
  if (auto v = object.optional("choose")) {
    step.editDetails().menuPath = v->strings();
    // An empty list is refused here because the checks below take an empty menuPath to mean that
    // "choose" was not given.
    if (step.details().menuPath.empty()) v->fail("expected a title or a path of titles");
  }
  if (auto v = object.optional("key")) {
    step.editDetails().menuKey = v->name();
    if (!step.details().menuPath.empty()) v->fail("\"choose\" and \"key\" exclude each other");
  }
  if (auto v = object.optional("in")) {
    step.editDetails().inWindow = v->oneOf({"statusMenu", "window"}) == "window";
    // This check needs menuPath, so "choose" must be read first. A step with "key" and "in":
    // "window" fails here, as its menuPath is empty.
    if (step.details().inWindow && step.details().menuPath.empty())
      v->fail("in the window, \"choose\" names the control to click");
  }
}

// ------------------------------------------------------------ windows and elements

void readCloseWindow(JsonObject& object, Step& step, const Scenario&) {
  step.target = object.required("window").name();
}

void readFocus(JsonObject& object, Step& step, const Scenario&) {
  auto v = object.required("element");
  if (!v.isNull()) step.target = v.name();
}

void readEditNote(JsonObject& object, Step& step, const Scenario&) {
  step.target = object.required("note").name();
  if (auto v = object.optional("mode")) {
    auto mode = readEditMode(*v);
    // readEditMode gives an empty result for false, which makes no sense for a step that starts
    // editing. The next line takes the value out of mode and relies on fail() not returning.
    if (!mode) v->fail("expected \"textArea\", \"textField\" or \"tagBox\"");
    step.editDetails().editMode = *mode;
  }
  if (auto v = object.optional("focusRoot")) step.editDetails().focusRoot = v->name();
}

void readStopEditing(JsonObject& object, Step& step, const Scenario&) { step.target = object.required("note").name(); }

void readMove(JsonObject& object, Step& step, const Scenario&) {
  step.target = object.required("element").name();
  step.editDetails().destination = object.required("to").name();
  if (auto v = object.optional("index")) {
    const auto index = v->integer();
    // Checked before the cast: -1 turned into std::size_t would become a huge index.
    if (index < 0) v->fail("expected a place from 0 on");
    step.editDetails().index = static_cast<std::size_t>(index);
  }
  if (auto v = object.optional("rebuildNote")) step.editDetails().rebuildsNote = v->boolean();
}

void readRead(JsonObject& object, Step& step, const Scenario&) {
  step.target = object.required("element").name();
  step.editDetails().attribute = object.required("attribute").name();
}

// ------------------------------------------------------------ the system

void readActivate(JsonObject& object, Step& step, const Scenario& scenario) {
  auto v = object.required("app");
  // Null skips the lookup and leaves target as it was. A name must fit the reader or an
  // application already read, so the loader has to read those before the script.
  if (!v.isNull()) {
    step.target = v.name();
    if (!findAppSpec(scenario, step.target))
      v.fail("no application named " + quotedExcerpt(step.target) + " (by name or bundle identifier)");
  }
}

void readSleep(JsonObject& object, Step& step, const Scenario&) {
  if (auto v = object.optional("invalidatesTap")) step.editDetails().invalidatesTap = v->boolean();
}

void readDefaults(JsonObject& object, Step& step, const Scenario&) {
  step.editDetails().key = object.required("key").name();
  auto v = object.required("value");
  // Arrays and objects are refused. The value is kept as JSON, so its type stays with it.
  if (!(v.isBoolean() || v.isString() || v.isNumber() || v.isNull()))
    v.fail("expected a Boolean, a text, a number or null");
  step.editDetails().value = v.json();
}

// Actions that take the same fields share a reader. Each name may have one row only: findAction
// takes the first match, while the loader's own search keeps the last.
constexpr ActionEntry kActions[] = {
    {"mouseDown", readPress},     {"mouseUp", readPress},     {"click", readPress},
    {"keyDown", readKey},         {"keyUp", readKey},         {"paste", readPaste},
    {"clipboard", readClipboard}, {"menu", readMenu},         {"closeWindow", readCloseWindow},
    {"focus", readFocus},         {"editNote", readEditNote}, {"stopEditing", readStopEditing},
    {"move", readMove},           {"activate", readActivate}, {"grant", readNothing},
    {"revoke", readNothing},      {"deleteRow", readNothing}, {"defaults", readDefaults},
    {"relaunch", readNothing},    {"reopen", readNothing},    {"hitTest", readHitTest},
    {"read", readRead},           {"sleep", readSleep},
};

}  // namespace

std::span<const ActionEntry> scenarioActions() { return kActions; }

// Compares whole names, case included. The result points into the static table, so it stays valid
// for the whole run.
const ActionEntry* findAction(std::string_view name) {
  for (const auto& action : kActions)
    if (action.name == name) return &action;
  return nullptr;
}

}  // namespace orsolin::scenario
