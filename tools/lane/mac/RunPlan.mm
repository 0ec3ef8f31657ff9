// One scenario of a plan on the real system: the stand-in reader with the
// fitted scenario, Orsolin started directly with the lane's options, and
// the plan's inputs played as real input at their times on the uptime
// clock, each only while the stand-in is frontmost. The records it writes
// are compared with the simulated desktop's outcome afterwards
// (`orsolin-lane compare`).
#include <csignal>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tools/lane/mac/LaneSupport.h"
#include "tools/lane/mac/MacLane.h"
#include "tools/lane/mac/StatusMenu.h"
#include "tools/lane/mac/Tap.h"

namespace orsolin::lane {

namespace {

using nlohmann::json;
using namespace mac;

// Orsolin's settings for the lane: a suite of its own, emptied before and
// after each run.
constexpr const char* kSettingsSuite = "org.orsolin.lane";
constexpr double kStandInStart = 20.0;
// Orsolin's tap is up within a second or two where the permission holds;
// past this the run goes on and the comparison shows what the tap missed.
constexpr double kTapUp = 10.0;
// Between Orsolin's tap being up and the scenario's time 0.
constexpr double kLead = 0.5;
// After the scenario's duration, for the last consequences to land.
constexpr double kSettle = 2.0;
// For the stand-in to come to the front before the script's time 0.
constexpr double kFront = 5.0;
// Between a posted button's down and up.
constexpr double kClickHold = 0.05;
constexpr double kProcessEnd = 5.0;

int cannotUse(const std::string& why) {
  std::fprintf(stderr, "orsolin-lane: %s\n", why.c_str());
  return kCannotUse;
}

std::vector<std::string> strings(const json& value) {
  std::vector<std::string> out;
  if (value.is_array()) {
    for (const json& item : value) {
      if (item.is_string()) out.push_back(item.get<std::string>());
    }
  }
  return out;
}

// The general pasteboard's text, set for a Command-V and restored at the
// end of the run (its text only: the lane's pasteboards hold nothing else).
class Pasteboard {
 public:
  // The text, or nothing (an empty pasteboard).
  void set(const std::optional<std::string>& text) {
    NSPasteboard* board = NSPasteboard.generalPasteboard;
    if (!saved_) saved_ = utf8([board stringForType:NSPasteboardTypeString]);
    [board clearContents];
    if (text) [board setString:nsString(*text) forType:NSPasteboardTypeString];
  }
  // Whether there was anything to restore.
  bool restore() {
    if (!saved_) return false;
    NSPasteboard* board = NSPasteboard.generalPasteboard;
    [board clearContents];
    if (!saved_->empty()) [board setString:nsString(*saved_) forType:NSPasteboardTypeString];
    saved_.reset();
    return true;
  }

 private:
  std::optional<std::string> saved_;
};

void forgetSettings() { [NSUserDefaults.standardUserDefaults removePersistentDomainForName:nsString(kSettingsSuite)]; }

// The scenario's stored settings ("settings": {"values": ...}) written into
// the lane's suite, as the simulated desktop stores them before the launch;
// a null value is a setting not stored.
void storeSettings(const json& scenario) {
  const json values =
      scenario.contains("settings") ? scenario["settings"].value("values", json::object()) : json::object();
  NSUserDefaults* suite = [[NSUserDefaults alloc] initWithSuiteName:nsString(kSettingsSuite)];
  for (const auto& [key, value] : values.items()) {
    NSString* name = nsString(key);
    if (value.is_boolean()) {
      [suite setBool:value.get<bool>() forKey:name];
    } else if (value.is_string()) {
      [suite setObject:nsString(value.get<std::string>()) forKey:name];
    } else if (value.is_number_integer()) {
      [suite setObject:[NSNumber numberWithInt:value.get<int>()] forKey:name];
    } else if (value.is_number()) {
      [suite setObject:[NSNumber numberWithDouble:value.get<double>()] forKey:name];
    }
  }
}

// The Mac's preferred languages for Orsolin alone, through the argument
// domain: the scenario's ("preferredLanguages"), or where it gives none a
// language that is no Bible language, so that the first launch stores
// none, as on the simulated desktop.
std::vector<std::string> languageArguments(const json& scenario) {
  std::vector<std::string> languages = strings(scenario.value("preferredLanguages", json::array()));
  if (languages.empty()) languages.push_back("zu");
  std::string list;
  for (const std::string& language : languages) list += (list.empty() ? "(\"" : ", \"") + language + "\"";
  return {"-AppleLanguages", list + ")"};
}

// The fields of a "posted" record.
json posted(const json& input, const char* event) {
  json fields = {{"input", input["input"]}, {"step", input.value("step", "")}, {"event", event}};
  if (input.contains("x")) {
    fields["x"] = input["x"];
    fields["y"] = input["y"];
  }
  if (input.contains("characters")) fields["characters"] = input["characters"];
  fields["modifiers"] = input.value("modifiers", json::array());
  return fields;
}

}  // namespace

int runPlan(const MacRunOptions& options) {
  becomeBackgroundClient();
  std::ifstream planFile(options.plan);
  const json plan = json::parse(planFile, nullptr, false);
  if (!plan.is_object() || !plan.contains("scenarios")) return cannotUse(options.plan.string() + " is no plan");
  const json* entry = nullptr;
  for (const json& scenario : plan["scenarios"]) {
    if (scenario.value("name", "") == options.scenario) entry = &scenario;
  }
  if (!entry) return cannotUse("the plan has no scenario \"" + options.scenario + "\"");
  if (entry->contains("skipped") && !(*entry)["skipped"].is_null()) {
    return cannotUse("the plan skips \"" + options.scenario + "\": " + (*entry)["skipped"].dump());
  }
  const json inputs = entry->value("inputs", json::array());
  // Every input checked before anything starts.
  for (const json& input : inputs) {
    std::string error;
    if (!flagsOf(strings(input.value("modifiers", json::array())), error)) return cannotUse(error);
    const std::string kind = input.value("kind", "");
    if (kind != "click" && kind != "mouseDown" && kind != "mouseUp" && kind != "key" && kind != "menu") {
      return cannotUse("input " + input.value("step", "?") + ": the runner cannot play \"" + kind + "\"");
    }
  }

  if (!AXIsProcessTrusted() || !CGPreflightPostEventAccess()) {
    std::printf("not run: the runner is not trusted or may not post events (run `orsolin-lane preflight`)\n");
    return kNotRun;
  }

  std::ifstream fittedFile(entry->value("fitted", ""));
  const json fitted = json::parse(fittedFile, nullptr, false);
  if (!fitted.is_object()) return cannotUse("the fitted scenario " + entry->value("fitted", "") + " cannot be read");

  std::error_code failed;
  fs::create_directories(options.out, failed);
  const std::string& name = options.scenario;
  const fs::path standInRecords = options.out / (name + ".stand-in.jsonl");
  fs::remove(standInRecords, failed);
  RecordWriter records(options.out / (name + ".runner.jsonl"));
  if (!records.good()) return cannotUse("cannot write in " + options.out.string());

  // Before the stand-in starts: the settings are Orsolin's to read the
  // moment it launches.
  forgetSettings();
  storeSettings(fitted);
  Pasteboard pasteboard;
  if (fitted.contains("clipboard") && fitted["clipboard"].is_string()) {
    pasteboard.set(fitted["clipboard"].get<std::string>());
  }
  // Whatever ends the run puts the pasteboard and the settings back.
  auto leave = [&] {
    pasteboard.restore();
    forgetSettings();
  };

  std::string error;
  auto standIn = Child::start({executableOf(options.standIn, "orsolin-stand-in").string(), "--scenario",
                               entry->value("fitted", ""), "--records", standInRecords.string()},
                              options.out / (name + ".stand-in.log"), error);
  if (!standIn) {
    leave();
    return cannotUse(error);
  }
  if (!waitForRecord(standInRecords, "ready", kStandInStart, [&] { return !standIn->ended(); })) {
    const auto code = standIn->ended();
    standIn->end(kProcessEnd);
    leave();
    if (code == 3) {
      std::printf("not run: JW Library is running: quit it (the stand-in refuses to start beside it)\n");
      return kNotRun;
    }
    return cannotUse("the stand-in did not get ready (see " + name + ".stand-in.log)");
  }

  std::vector<std::string> arguments = {
      executableOf(options.orsolin, "Orsolin").string(), "--settings-suite", kSettingsSuite,     "--log-file",
      (options.out / (name + ".orsolin.log")).string(),  "--no-login-item",  "--no-trust-prompt"};
  for (std::string& argument : languageArguments(fitted)) arguments.push_back(std::move(argument));
  auto orsolin = Child::start(arguments, options.out / (name + ".orsolin.out"), error);
  if (!orsolin) {
    standIn->end(kProcessEnd);
    leave();
    return cannotUse(error);
  }
  records.write("start", {{"scenario", name}, {"standInPid", standIn->pid()}, {"orsolinPid", orsolin->pid()}});
  const pid_t orsolinPid = orsolin->pid();
  if (!turnRunLoopUntil(uptimeSeconds() + kTapUp, [&] { return hasEnabledTap(orsolinPid, kOrsolinMask); })) {
    std::printf("warning: Orsolin's event tap was not up after %.0f s; the run goes on\n", kTapUp);
  }

  turnRunLoopUntil(uptimeSeconds() + kLead);
  // The stand-in brings itself to the front when it is ready; a moment is
  // allowed for that before the first input checks it.
  turnRunLoopUntil(uptimeSeconds() + kFront, [&] { return frontApplication().pid == standIn->pid(); });
  const double zero = records.write("scriptStart");
  // The stand-in counts the scenario's busy and unresponsive periods from
  // here, the scenario's time 0.
  standIn->signal(SIGUSR1);
  std::optional<json> lastPaste;
  bool stopped = false;
  std::string whyStopped;
  for (const json& input : inputs) {
    turnRunLoopUntil(zero + input.value("at", 0.0));
    const FrontApplication front = frontApplication();
    if (front.pid != standIn->pid()) {
      whyStopped = "JW Library Stand-in is not frontmost (" +
                   (front.name.empty() ? std::string("no application") : front.name) + " is)";
      records.write("stopped", {{"input", input["input"]}, {"why", whyStopped}});
      stopped = true;
      break;
    }
    const std::string kind = input.value("kind", "");
    const CGEventFlags flags = *flagsOf(strings(input.value("modifiers", json::array())), error);
    if (kind == "click" || kind == "mouseDown" || kind == "mouseUp") {
      const CGPoint point = CGPointMake(input.value("x", 0.0), input.value("y", 0.0));
      if (kind != "mouseUp") {
        postMouse(kCGEventLeftMouseDown, point, flags, 0);
        records.write("posted", posted(input, "leftMouseDown"));
      }
      if (kind == "click") turnRunLoopUntil(uptimeSeconds() + kClickHold);
      if (kind != "mouseDown") {
        postMouse(kCGEventLeftMouseUp, point, flags, 0);
        records.write("posted", posted(input, "leftMouseUp"));
      }
    } else if (kind == "key" || kind == "keyDown" || kind == "keyUp") {
      // A Command-V's pasteboard: its text, or null for an empty one.
      if (input.contains("pasteboard")) {
        pasteboard.set(input["pasteboard"].is_string() ? std::optional(input["pasteboard"].get<std::string>())
                                                       : std::nullopt);
        records.write("pasteboard", {{"input", input["input"]}, {"set", true}});
        lastPaste = input["input"];
      }
      const auto keyCode = static_cast<CGKeyCode>(input.value("keyCode", 0));
      if (kind != "keyUp") {
        postKey(keyCode, true, flags, 0);
        records.write("posted", posted(input, "keyDown"));
      }
      if (kind != "keyDown") postKey(keyCode, false, flags, 0);
    } else if (kind == "menu") {
      const std::vector<std::string> path = strings(input.value("path", json::array()));
      std::string why;
      const bool ok = chooseStatusMenuItem(orsolinPid, path, why);
      json fields = {{"input", input["input"]}, {"path", path}, {"ok", ok}};
      if (!ok) fields["why"] = why;
      records.write("menu", fields);
    } else {
      whyStopped = "an input of a kind the runner does not know: " + kind;
      records.write("stopped", {{"input", input["input"]}, {"why", whyStopped}});
      stopped = true;
      break;
    }
  }
  if (!stopped) turnRunLoopUntil(zero + entry->value("duration", 0.0) + kSettle);
  if (pasteboard.restore() && lastPaste) records.write("pasteboard", {{"input", *lastPaste}, {"restored", true}});
  records.write("end");
  orsolin->end(kProcessEnd);
  standIn->end(kProcessEnd);
  leave();
  if (stopped) {
    std::printf("%snot run to the end: %s (%s)\n", options.ci ? "::warning title=Mac lane stopped::" : "",
                whyStopped.c_str(), name.c_str());
    return kNotRun;
  }
  return kDone;
}

}  // namespace orsolin::lane
