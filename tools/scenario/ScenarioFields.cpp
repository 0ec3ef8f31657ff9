/*
 * Turns JSON values that recur across a scenario into the program's own types and stops with an
 * error at the first one that does not fit. Functions given a JsonValue convert that one value;
 * those given a JsonObject take their fields out of an object the caller is still reading, and
 * leave finishing it to the caller. An optional field that is absent leaves the target's default
 * in place. The application lookup reads no JSON: it searches what has been gathered so far.
 */
#include "tools/scenario/ScenarioFields.h"

#include <cmath>
#include <cstring>

#include "platform/Names.h"
#include "tools/scenario/AttributeValues.h"

namespace orsolin::scenario {

using platform::axErrorFromName;
using platform::modifierFlag;

void allowComment(JsonObject& object) {
  // string() is called for its type check alone; the text itself is dropped.
  if (auto comment = object.optional("comment")) comment->string();
}

Rect readRect(const JsonValue& value) {
  auto n = value.numbers(4);
  // Zero passes here. A caller that needs a real area, as the loader does for screens, has to
  // check for it.
  if (n[2] < 0 || n[3] < 0) value.fail("width and height must not be negative");
  return Rect(n[0], n[1], n[2], n[3]);
}

Point readPoint(const JsonValue& value) {
  auto n = value.numbers(2);
  return Point{n[0], n[1]};
}

platform::AXError readError(const JsonValue& value) {
  // A number is cast as it stands, without a test that it is a known error, so codes without a
  // name can be given too.
  if (value.isNumber()) return static_cast<platform::AXError>(value.integer());
  auto error = axErrorFromName(value.string());
  if (!error)
    value.fail("unknown accessibility error " + quotedExcerpt(value.string()) +
               "; expected a name such as \"cannotComplete\", \"noValue\", \"empty\" or a number");
  return *error;
}

std::map<std::string, platform::AXError> readErrorMap(const JsonValue& value) {
  std::map<std::string, platform::AXError> result;
  if (value.isArray()) {
    // The array form has no room for errors, so each name gets the same one; a name listed twice
    // ends up as one entry.
    for (const auto& item : value.array()) result[item.name()] = platform::kAXErrorCannotComplete;
    return result;
  }
  if (!value.isObject()) value.fail("expected an array of attribute names or an object of attribute: error");
  auto object = value.object();
  for (auto& [name, item] : object.entries()) result[name] = readError(item);
  return result;
}

TextLayout readTextLayout(const JsonValue& value) {
  auto object = value.object();
  allowComment(object);
  TextLayout layout;
  if (auto w = object.optional("charWidth")) {
    layout.charWidth = w->number();
    // Both ends of the range are allowed; the lower one rules out a zero or negative width.
    if (layout.charWidth < 0.01 || layout.charWidth > 1000) w->fail("expected a number from 0.01 to 1000");
  }
  if (auto h = object.optional("lineHeight")) {
    layout.lineHeight = h->number();
    if (layout.lineHeight < 0.01 || layout.lineHeight > 1000) h->fail("expected a number from 0.01 to 1000");
  }
  object.finish();
  return layout;
}

namespace {

// The desktop's message about an attribute value ends with the value it
// could not take, written out in JSON ("malformed attribute value: {...}",
// "...; got [...]"): the words stay, the value is cut to an excerpt.
std::string shortened(const std::string& message) {
  std::size_t at = std::string::npos;
  // The marker that ends first wins. In no pair; got {"a": 1} the "; got " ends at 13 and the ": "
  // inside the value at 19, so the cut is at 13 and the whole value goes to excerpt().
  for (const char* before : {": ", "; got "}) {
    auto found = message.find(before);
    if (found != std::string::npos && (at == std::string::npos || found + std::strlen(before) < at))
      at = found + std::strlen(before);
  }
  if (at == std::string::npos) return excerpt(message);
  return message.substr(0, at) + excerpt(std::string_view(message).substr(at));
}

}  // namespace

void readFaults(JsonObject& object, ElementFaults& faults) {
  if (auto v = object.optional("readErrors")) {
    auto errors = v->object();
    // Added entry by entry to what faults already holds, whereas the two maps below replace theirs
    // as a whole.
    for (auto& [name, item] : errors.entries()) faults.readErrors[name] = readError(item);
  }
  if (auto v = object.optional("refuseWrites")) faults.refusedWrites = readErrorMap(*v);
  if (auto v = object.optional("failActions")) faults.failedActions = readErrorMap(*v);
  if (auto v = object.optional("attributes")) {
    auto attributes = v->object();
    for (auto& [name, item] : attributes.entries()) {
      // Checked now for its form; element names in it are resolved later.
      std::string error;
      auto parsed = attributeValueFromJson(item.json(), nullptr, error);
      // With nullptr there are no elements to look names up in, so a value that refers to one
      // fails with a message that starts this way. rfind at position 0 tests just that start, and
      // this one failure is let through.
      bool onlyUnknownElement = !parsed && error.rfind("no element named", 0) == 0;
      if (!parsed && !onlyUnknownElement) item.fail(error.empty() ? "not an attribute value" : shortened(error));
      // The JSON is kept rather than the parsed result, since names are still open; the path goes
      // with it so that the value's place in the file is still known then.
      faults.attributes.emplace_back(name, item.json(), item.path());
    }
  }
  if (auto v = object.optional("dead")) faults.dead = v->boolean();
}

std::optional<EditMode> readEditMode(const JsonValue& value) {
  // true means the same as "textArea". The result for false is empty, so callers must test it
  // before taking the value out.
  if (value.isBoolean()) return value.boolean() ? std::optional(EditMode::TextArea) : std::nullopt;
  auto mode = value.oneOf({"textArea", "textField", "tagBox"});
  if (mode == "textField") return EditMode::TextField;
  if (mode == "tagBox") return EditMode::TagBox;
  return EditMode::TextArea;
}

void readNoteBehaviour(JsonObject& object, NoteBehaviourSpec& spec) {
  if (auto v = object.optional("moreShowsEdit")) spec.moreShowsEdit = v->boolean();
  if (auto v = object.optional("editDelay")) spec.editDelay = v->seconds();
  if (auto v = object.optional("editPressesToResume")) {
    if (v->isNull() || (v->isString() && v->string() == "never")) {
      // Stores an empty inner optional, so that "never" differs from a field left out; readReader
      // depends on that difference when it copies the value.
      spec.editPressesToResume = std::optional<int>();
    } else {
      auto n = v->integer();
      if (n < 1 || n > 1000) v->fail("expected a number of presses from 1 to 1000, or \"never\"");
      spec.editPressesToResume = static_cast<int>(n);
    }
  }
}

Location readLocation(JsonObject& object) {
  Location location;
  location.path = object.path();
  auto which = object.exactlyOneOf({"point", "on"});
  if (which == "point") {
    location.point = readPoint(object.required("point"));
  } else {
    location.element = object.required("on").name();
    // Asked for only beside "on", since a text is looked for within an element; with "point" this
    // field is not read.
    if (auto v = object.optional("text")) {
      location.text = v->string();
      if (location.text->empty()) v->fail("expected a text that is not empty");
    }
  }
  return location;
}

platform::EventFlags readModifiers(JsonObject& object) {
  auto v = object.optional("modifiers");
  if (!v) return 0;
  platform::EventFlags flags = 0;
  auto names = v->strings();
  for (std::size_t i = 0; i < names.size(); ++i) {
    auto flag = modifierFlag(names[i]);
    if (!flag) {
      // The names come without paths of their own, so the path is rebuilt: with the item's index
      // in a list, or the field's path for a single name.
      std::string path = v->isArray() ? indexPath(v->path(), i) : v->path();
      throw ScenarioError(path, "unknown modifier " + quotedExcerpt(names[i]) +
                                    "; expected shift, control, option, command, capslock or fn");
    }
    flags |= *flag;
  }
  return flags;
}

const AppSpec* findAppSpec(const Scenario& scenario, const std::string& name) {
  // The reader comes first and wins if an application answers to the same name. The pointer leads
  // into scenario, so it holds only until its reader or applications change; adding an application
  // can move the others.
  if (scenario.reader) {
    const auto& reader = scenario.reader->app;
    if (reader.name == name || reader.bundleIdentifier == name) return &reader;
  }
  for (const auto& app : scenario.applications)
    if (app.name == name || app.bundleIdentifier == name) return &app;
  return nullptr;
}

}  // namespace orsolin::scenario
