/*
 * Decides whether a fitted scenario can be replayed with real input, lists that input, and
 * converts plans to and from JSON. planScenario takes what to do from the script, and when and
 * where it happened from the simulated run's records. Rules about the whole scenario come first,
 * then the steps in order, and the first obstacle turns the entry into a skipped one without
 * inputs. The toJson functions and planFromJson have to agree on keys and on what a missing or
 * null value means, because a plan is written at one time and read back at another.
 */
#include "tools/lane/Plan.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>

#include "tools/lane/LaneFiles.h"

namespace orsolin::lane {

using nlohmann::json;

namespace {

// What the runner cannot make on a Mac, scenario by scenario: the first
// rule that holds names why the scenario is skipped.
struct SkipRule {
  const char* reason;
  // Gets the whole fitted scenario. The rules run in list order, and later ones index s["reader"]
  // on a const document, where a missing key is not allowed; they can do so because the first rule
  // has already caught a scenario without a reader. Keep that rule first.
  std::function<bool(const json&)> holds;
};

// Gives false for a value that is no object, so nested questions need no test of their own. A key
// whose value is null counts as present, which the main screen rule relies on.
bool has(const json& object, const char* key) { return object.is_object() && object.contains(key); }

// A fault field anywhere in the reader's tree or the application element.
bool hasElementFaults(const json& node) {
  if (node.is_array()) return std::any_of(node.begin(), node.end(), hasElementFaults);
  if (!node.is_object()) return false;
  for (const char* field : {"readErrors", "attributes", "refuseWrites", "failActions", "dead"}) {
    // The key alone counts, whatever its value: {"children": [{"dead": false}]} gives true.
    if (node.contains(field)) return true;
  }
  // Iterating a JSON object yields its values, so the search goes down through nested objects and
  // lists until it meets plain values.
  return std::any_of(node.begin(), node.end(), hasElementFaults);
}

const std::vector<SkipRule>& skipRules() {
  static const std::vector<SkipRule> rules{
      {"no reader runs in it", [](const json& s) { return !has(s, "reader"); }},
      {"the Accessibility permission is not granted from the start, and the runner cannot change it",
       [](const json& s) { return has(s, "permission") && s["permission"] != "granted"; }},
      {"other applications, which the runner does not start",
       [](const json& s) { return has(s, "applications") && !s["applications"].empty(); }},
      {"another application, or none, is frontmost at the start",
       [](const json& s) {
         // Without the key the reader is taken to be frontmost. A null is present but equals
         // neither the name nor the bundle identifier, so the rule holds for it.
         if (!has(s, "frontmost")) return false;
         const json& reader = s["reader"];
         return s["frontmost"] != reader.value("name", "JW Library") &&
                s["frontmost"] != reader.value("bundleIdentifier", "org.jw.jwlibrary");
       }},
      {"no main screen, which a Mac always has",
       [](const json& s) { return has(s, "mainScreen") && s["mainScreen"].is_null(); }},
      {"faults of the system, which a Mac cannot be made to show", [](const json& s) { return has(s, "faults"); }},
      {"the pasteboard's privacy, which depends on the runner's macOS",
       [](const json& s) { return has(s, "pasteboard"); }},
      {"secure keyboard entry held by another application", [](const json& s) { return has(s, "secureInput"); }},
      {"the Mac's preferred languages, which the runner does not set",
       [](const json& s) { return has(s, "preferredLanguages"); }},
      {"a settings file; the lane keeps the settings in a suite of its own",
       [](const json& s) { return has(s, "settings") && has(s["settings"], "file"); }},
      {"busy or unresponsive periods of the reader; the comparison's tolerance stands on one cost per question",
       [](const json& s) { return has(s["reader"], "busy") || has(s["reader"], "unresponsive"); }},
      {"a reader that refuses registrations for its notifications",
       [](const json& s) { return has(s["reader"], "notifications") && s["reader"]["notifications"] != "posted"; }},
      {"a reader without a menu bar", [](const json& s) { return s["reader"].value("menuBar", true) == false; }},
      {"faults of the reader's elements, which the stand-in does not make",
       [](const json& s) { return hasElementFaults(s["reader"]); }},
  };
  return rules;
}

// Steps that real input cannot make; absent: the step is input, or posts
// nothing (a check, a copy folded into the next paste).
const std::map<std::string, std::string>& stepSkips() {
  // An action that is neither listed here nor handled in planScenario still ends in a skip there,
  // with a less exact reason.
  static const std::map<std::string, std::string> skips{
      {"grant", "a permission change"},
      {"revoke", "a permission change"},
      {"deleteRow", "a permission change"},
      {"sleep", "a sleep of the Mac"},
      {"defaults", "a settings edit from outside the program"},
      {"move", "an element moved by the reader"},
      {"relaunch", "a relaunch of the program"},
      {"reopen", "Orsolin.app opened again while it runs"},
      {"closeWindow", "a window closed without input"},
      {"focus", "a focus moved without input"},
      {"editNote", "a note put into editing without input"},
      {"stopEditing", "a note's editing ended without input"},
      {"activate", "a switch of application without input"},
  };
  return skips;
}

// Brings the spellings of a modifier to one name, so that duplicates can be found by comparing
// text: "Cmd" becomes "cmd" and then "command". A name without an alias is returned in lower case,
// not refused.
std::string modifierName(std::string name) {
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  static const std::map<std::string, std::string> aliases{
      {"ctrl", "control"}, {"alt", "option"}, {"cmd", "command"}, {"caps lock", "capslock"}};
  if (auto it = aliases.find(name); it != aliases.end()) return it->second;
  return name;
}

// Collects a step's modifiers in the order given, each once, with command in front when the action
// implies it. A paste with ["Cmd", "shift"] gives command, shift.
std::vector<std::string> modifiersOf(const json& step, bool command) {
  std::vector<std::string> names;
  if (command) names.push_back("command");
  json given = step.value("modifiers", json::array());
  // A single name may stand without a list around it.
  if (given.is_string()) given = json::array({given});
  for (const json& name : given) {
    std::string m = modifierName(name.get<std::string>());
    if (std::find(names.begin(), names.end(), m) == names.end()) names.push_back(m);
  }
  return names;
}

// The simulated run's record of what the user did at a step.
const json* userRecord(const std::vector<json>& records, const std::string& step) {
  for (const json& r : records) {
    if (r.value("kind", "") == "user" && r["fields"].value("step", "") == step) return &r;
  }
  return nullptr;
}

// Gives the reason for a skip if the simulated run opened a link in the browser, and nothing
// otherwise. The time is printed through JSON, so 2.5 reads "2.5" and not "2.500000".
std::optional<std::string> browserOpened(const std::vector<json>& records) {
  for (const json& r : records) {
    if (r.value("kind", "") == "open" && r["fields"].value("handler", "") == "browser")
      return "a link handed to the browser at " + json(r["time"]).dump() +
             " s, which would open the runner's default browser";
  }
  return std::nullopt;
}

// Searches from the back for the scenario's end record. Without one the last record's time stands
// in, and an empty run lasts 0 seconds.
double endTime(const std::vector<json>& records) {
  for (auto it = records.rbegin(); it != records.rend(); ++it) {
    if (it->value("kind", "") == "scenario" && (*it)["fields"].value("what", "") == "end")
      return (*it)["time"].get<double>();
  }
  return records.empty() ? 0 : records.back().value("time", 0.0);
}

}  // namespace

std::optional<int> keyCodeOf(const std::string& characters) {
  // The virtual key codes of the ANSI keyboard's letters and digits.
  static const std::map<char, int> codes{
      {'a', 0},  {'s', 1},  {'d', 2},  {'f', 3},  {'h', 4},  {'g', 5},  {'z', 6},  {'x', 7},  {'c', 8},  {'v', 9},
      {'b', 11}, {'q', 12}, {'w', 13}, {'e', 14}, {'r', 15}, {'y', 16}, {'t', 17}, {'1', 18}, {'2', 19}, {'3', 20},
      {'4', 21}, {'6', 22}, {'5', 23}, {'9', 25}, {'7', 26}, {'8', 28}, {'0', 29}, {'o', 31}, {'u', 32}, {'i', 34},
      {'p', 35}, {'l', 37}, {'j', 38}, {'k', 40}, {'n', 45}, {'m', 46}, {' ', 49}};
  // Only one byte can match, so a letter such as é, two bytes in UTF-8, has no code. Upper and
  // lower case share a key: "V" and "v" both give 9, and a shift has to come from the modifiers.
  // The code of "a" is 0, so callers must test the optional and not the number.
  if (characters.size() != 1) return std::nullopt;
  auto it = codes.find(static_cast<char>(std::tolower(static_cast<unsigned char>(characters[0]))));
  if (it == codes.end()) return std::nullopt;
  return it->second;
}

// Leaves source, fitted, scale and rule to planScenarioFile, which sets them on the returned entry
// whether it was skipped or not. Duration, cost and settings are filled in before the first rule,
// so a skipped entry has them too.
PlanEntry planScenario(const std::string& name, const json& fitted, const std::vector<json>& simulated) {
  PlanEntry entry;
  entry.name = name;
  entry.duration = endTime(simulated);
  if (has(fitted, "reader")) entry.costPerQuestion = fitted["reader"].value("accessibilityCost", 0.0);
  if (has(fitted, "settings") && has(fitted["settings"], "values")) entry.settings = fitted["settings"]["values"];

  // Works on the entry itself and returns a copy of it. Inputs gathered from earlier steps are
  // dropped, so a skipped scenario is never left with half a script.
  auto skip = [&entry](std::string why) {
    entry.skipped = std::move(why);
    entry.inputs.clear();
    return entry;
  };
  for (const SkipRule& rule : skipRules()) {
    if (rule.holds(fitted)) return skip(rule.reason);
  }

  // The text on the clipboard at the current point of the script; nullopt when there is none.
  // After a clipboard step with "a", a paste carries "a", and so does a later paste that brings no
  // text of its own.
  std::optional<std::string> clipboard;
  if (has(fitted, "clipboard") && fitted["clipboard"].is_string()) clipboard = fitted["clipboard"].get<std::string>();
  const json script = fitted.value("script", json::array());
  for (std::size_t i = 0; i < script.size(); ++i) {
    const json& step = script[i];
    // Built from the index in the script, not from the count of inputs, because the simulated
    // run's records name their steps this way.
    const std::string path = "script[" + std::to_string(i) + "]";
    if (!has(step, "do")) continue;
    const std::string action = step["do"].get<std::string>();
    if (auto it = stepSkips().find(action); it != stepSkips().end()) return skip(it->second + " (" + path + ")");
    if (action == "clipboard") {
      clipboard = step["text"].is_string() ? std::optional(step["text"].get<std::string>()) : std::nullopt;
      continue;
    }
    if (action == "hitTest" || action == "read") continue;

    PlanInput input;
    // Numbers follow the list of inputs without gaps: for click, read, click they are 0 and 1,
    // with the steps script[0] and script[2]. The outcomes use this number to tie an event to its
    // input, so a step that adds no input must not use one up.
    input.input = static_cast<int>(entry.inputs.size());
    input.step = path;
    const json* user = userRecord(simulated, path);
    if (!user) return skip("a step the simulated run did not reach (" + path + ")");
    // The time is the one at which the simulated user acted, which need not be written in the step
    // itself.
    input.at = (*user)["time"].get<double>();
    if (action == "click" || action == "mouseDown" || action == "mouseUp") {
      input.kind = action;
      // The point also comes from the record, so the step's own way of naming its target does not
      // matter here.
      input.point = Point{(*user)["fields"]["x"].get<double>(), (*user)["fields"]["y"].get<double>()};
      input.modifiers = modifiersOf(step, false);
    } else if (action == "keyDown" || action == "keyUp" || action == "paste") {
      // A paste turns into a whole key press: kind "key", characters "v", key code 9, and command
      // as the first modifier.
      input.kind = action == "paste" ? "key" : action;
      input.characters = action == "paste"                ? std::optional<std::string>("v")
                         : step["characters"].is_string() ? std::optional(step["characters"].get<std::string>())
                                                          : std::nullopt;
      if (!input.characters) return skip("a key without characters (" + path + ")");
      input.keyCode = keyCodeOf(*input.characters);
      if (!input.keyCode) return skip("a key the ANSI layout has no key code for (" + path + ")");
      input.modifiers = modifiersOf(step, action == "paste");
      if (action == "paste") {
        if (has(step, "clipboard"))
          clipboard =
              step["clipboard"].is_string() ? std::optional(step["clipboard"].get<std::string>()) : std::nullopt;
        // An input that sets the pasteboard to no text differs from one that does not mention it.
        // The flag keeps the two apart, as pasteboard is empty in both.
        input.setsPasteboard = true;
        input.pasteboard = clipboard;
      }
    } else if (action == "menu") {
      // These two refusals stand before the test for "choose", so a step in the window or with a
      // key skips the scenario even if it chooses nothing.
      if (step.value("in", "statusMenu") == "window") return skip("a control of Orsolin's window (" + path + ")");
      if (has(step, "key")) return skip("a key equivalent typed in the status menu (" + path + ")");
      if (!has(step, "choose")) continue;  // the menu only looked at
      input.kind = "menu";
      const json& choose = step["choose"];
      // One title may stand for a path of one element; a list gives the titles in order.
      if (choose.is_string()) {
        input.path = {choose.get<std::string>()};
      } else {
        input.path = choose.get<std::vector<std::string>>();
      }
    } else {
      return skip("an action the runner does not know (" + path + ")");
    }
    entry.inputs.push_back(std::move(input));
  }
  // Comes after the script, so a step's own reason is reported ahead of this one.
  if (auto browser = browserOpened(simulated)) return skip(*browser);
  entry.facts = kFacts;
  return entry;
}

// ------------------------------------------------------------ JSON

namespace {

// Reads a required value and turns both a missing key and the library's type error into an
// InputError that says where. A missing time reads like: plan.json: scenarios[0].inputs[2]: no
// "at".
template <typename T>
T field(const json& object, const char* key, const std::string& where) {
  if (!object.is_object() || !object.contains(key)) throw InputError(where + ": no \"" + key + "\"");
  try {
    return object[key].get<T>();
  } catch (const json::exception&) {
    throw InputError(where + "." + key + ": a value of the wrong type");
  }
}

PlanInput inputFromJson(const json& value, const std::string& where) {
  PlanInput input;
  input.input = field<int>(value, "input", where);
  input.step = field<std::string>(value, "step", where);
  input.at = field<double>(value, "at", where);
  input.kind = field<std::string>(value, "kind", where);
  // One coordinate calls for the other, so an input with only "x" is refused for its missing "y"
  // and no half point gets through.
  if (value.contains("x") || value.contains("y"))
    input.point = Point{field<double>(value, "x", where), field<double>(value, "y", where)};
  if (value.contains("modifiers")) input.modifiers = field<std::vector<std::string>>(value, "modifiers", where);
  if (value.contains("characters")) input.characters = field<std::string>(value, "characters", where);
  if (value.contains("keyCode")) input.keyCode = field<int>(value, "keyCode", where);
  if (value.contains("pasteboard")) {
    // The key alone sets the flag, and a null leaves the text empty: the reverse of what toJson
    // writes.
    input.setsPasteboard = true;
    if (!value["pasteboard"].is_null()) input.pasteboard = field<std::string>(value, "pasteboard", where);
  }
  if (value.contains("path")) input.path = field<std::vector<std::string>>(value, "path", where);
  return input;
}

}  // namespace

// Optional values that are absent are left out, not written as null, because inputFromJson takes a
// present "characters" or "keyCode" as one to read. Only "pasteboard" may be null, where it means
// no text. A menu input has a path and no modifiers; the other kinds have modifiers, even if the
// list is empty.
json toJson(const PlanInput& input) {
  json value{{"input", input.input}, {"step", input.step}, {"at", input.at}, {"kind", input.kind}};
  if (input.point) {
    value["x"] = input.point->x;
    value["y"] = input.point->y;
  }
  if (input.characters) value["characters"] = *input.characters;
  if (input.keyCode) value["keyCode"] = *input.keyCode;
  if (input.kind != "menu") value["modifiers"] = input.modifiers;
  if (input.setsPasteboard) value["pasteboard"] = input.pasteboard ? json(*input.pasteboard) : json(nullptr);
  if (input.kind == "menu") value["path"] = input.path;
  return value;
}

json toJson(const PlanEntry& entry) {
  json inputs = json::array();
  for (const auto& input : entry.inputs) inputs.push_back(toJson(input));
  return json{{"name", entry.name},
              {"source", entry.source},
              {"fitted", entry.fitted},
              {"fit", {{"scale", entry.scale}, {"rule", entry.rule}}},
              {"costPerQuestion", entry.costPerQuestion},
              {"duration", entry.duration},
              {"settings", entry.settings},
              {"inputs", inputs},
              {"facts", entry.facts},
              {"skipped", entry.skipped ? json(*entry.skipped) : json(nullptr)}};
}

json toJson(const Plan& plan) {
  json scenarios = json::array();
  for (const auto& entry : plan.scenarios) scenarios.push_back(toJson(entry));
  return json{{"screens", screensToJson(plan.screens)}, {"scenarios", scenarios}};
}

Plan planFromJson(const json& document, const std::string& file) {
  if (!document.is_object()) throw InputError(file + ": a plan is a JSON object");
  Plan plan;
  plan.screens = screensFromJson(document.value("screens", json()), file + ": screens");
  // A missing list becomes null here and fails the same test as a value of the wrong type.
  const json scenarios = document.value("scenarios", json());
  if (!scenarios.is_array()) throw InputError(file + ": scenarios: expected a list");
  for (std::size_t i = 0; i < scenarios.size(); ++i) {
    const std::string where = file + ": scenarios[" + std::to_string(i) + "]";
    const json& value = scenarios[i];
    PlanEntry entry;
    // This first read also proves that value is an object, which the calls to value() further down
    // need, as they throw on anything else.
    entry.name = field<std::string>(value, "name", where);
    entry.source = field<std::string>(value, "source", where);
    entry.fitted = field<std::string>(value, "fitted", where);
    // Without "fit" the entry keeps its default scale and rule; if it is there, both parts are
    // required.
    if (value.contains("fit")) {
      entry.scale = field<double>(value["fit"], "scale", where + ".fit");
      entry.rule = field<std::string>(value["fit"], "rule", where + ".fit");
    }
    entry.costPerQuestion = value.value("costPerQuestion", 0.0);
    entry.duration = value.value("duration", 0.0);
    if (value.contains("settings")) entry.settings = value["settings"];
    const json inputs = value.value("inputs", json::array());
    if (!inputs.is_array()) throw InputError(where + ".inputs: expected a list");
    for (std::size_t k = 0; k < inputs.size(); ++k)
      entry.inputs.push_back(inputFromJson(inputs[k], where + ".inputs[" + std::to_string(k) + "]"));
    if (value.contains("facts")) entry.facts = field<std::vector<std::string>>(value, "facts", where);
    // Null and a missing key both mean that the scenario was planned, not skipped.
    if (value.contains("skipped") && !value["skipped"].is_null())
      entry.skipped = field<std::string>(value, "skipped", where);
    plan.scenarios.push_back(std::move(entry));
  }
  return plan;
}

// The file serves only the message. The result is a reference into this plan, so the plan must
// outlive it, as the local one in compareRun does. The first entry of that name is taken; makePlan
// refuses two alike, but planFromJson does not check for them.
const PlanEntry& Plan::scenario(const std::string& name, const std::string& file) const {
  for (const auto& entry : scenarios) {
    if (entry.name == name) return entry;
  }
  throw InputError(file + ": no scenario named \"" + name + "\" in the plan");
}

}  // namespace orsolin::lane
