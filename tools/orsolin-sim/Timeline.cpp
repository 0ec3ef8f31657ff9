#include "tools/orsolin-sim/Timeline.h"

#include <cstdio>
#include <set>
#include <sstream>
#include <string_view>
#include <vector>

#include "platform/AXNames.h"
#include "platform/Names.h"
#include "platform/sim/RecordKinds.h"
#include "platform/sim/SimText.h"
#include "tools/orsolin-sim/ScenarioModel.h"

namespace orsolin::simtool {

namespace {

std::string field(const nlohmann::json& fields, const char* key) {
  auto it = fields.find(key);
  if (it == fields.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

std::string pad(const std::string& text, std::size_t width) {
  if (text.size() >= width) return text + " ";
  return text + std::string(width - text.size(), ' ');
}

std::string eventDetails(const nlohmann::json& f) {
  std::string type = field(f, "type");
  std::string mods = field(f, "modifiers");
  std::string text = type;
  if (!mods.empty()) text += " " + mods;
  if (f.contains("characters")) {
    const auto& c = f["characters"];
    text += c.is_string() ? " \"" + c.get<std::string>() + "\"" : " (no characters)";
  } else if (f.contains("x") && f.contains("y") && f["x"].is_number() && f["y"].is_number()) {
    text += " at " + sim::text::point(platform::Point{f["x"].get<double>(), f["y"].get<double>()});
  }
  // Times show only when they are not zero, so that a desktop whose
  // applications answer at once keeps its timeline as it was.
  const double waited = f.value("waited", 0.0);
  const std::string wait = waited > 0 ? "waited " + sim::text::seconds(waited) : "";
  const std::string posted = f.value("posted", false) ? "posted again by the program; " : "";
  if (!f.value("delivered", false)) {
    return text + " (" + posted + "no tap saw it" + (wait.empty() ? "" : "; " + wait) + ")";
  }
  auto calls = f.value("axCalls", std::size_t{0});
  const double tapTime = f.value("tapTime", 0.0);
  std::vector<std::string> notes;
  if (!posted.empty()) notes.push_back("posted again by the program");
  if (calls > 0 || tapTime > 0) {
    std::string inTap = std::to_string(calls) + " accessibility call" + (calls == 1 ? "" : "s");
    if (tapTime > 0) inTap += ", " + sim::text::seconds(tapTime);
    notes.push_back(inTap + " in the tap");
  }
  if (!wait.empty()) notes.push_back(wait + " for the main thread");
  if (f.value("timedOut", false)) notes.push_back("the system stopped waiting and let it through");
  for (std::size_t i = 0; i < notes.size(); ++i) text += (i == 0 ? " (" : "; ") + notes[i];
  if (!notes.empty()) text += ")";
  return text;
}

}  // namespace

std::string TimelineText::line(double seconds, const std::string& kind, const std::string& tag,
                               const std::string& details) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%8.3fs  ", seconds);
  return std::string(stamp) + pad(escapeControls(kind), 9) + pad(escapeControls(tag), 8) + escapeControls(details);
}

std::optional<std::string> TimelineText::format(const sim::Record& r) {
  const auto& f = r.fields;
  const double t = r.seconds();
  const std::string& k = r.kind;
  auto out = [&](const std::string& kind, const std::string& tag, const std::string& details) {
    return std::optional<std::string>(line(t, kind, tag, details));
  };

  if (k == sim::kinds::kLog) return out(field(f, "category"), field(f, "level"), field(f, "message"));
  if (k == sim::kinds::kEvent)
    return out("event", field(f, "outcome") == "dropped" ? "dropped" : "passed", eventDetails(f));
  if (k == sim::kinds::kUser) return out("user", field(f, "action"), r.text);
  if (k == sim::kinds::kScenario) return out("scenario", field(f, "what"), r.text);
  if (k == sim::kinds::kTap) return tap(r);
  if (k == sim::kinds::kFrame) return frame(r);
  if (k == sim::kinds::kWindow) return out("window", field(f, "change"), r.text);
  if (k == sim::kinds::kFrontmost) return out("app", "front", r.text);
  if (k == sim::kinds::kApp) return out("app", field(f, "change"), r.text);
  if (k == sim::kinds::kReader) return out("reader", "", r.text);
  if (k == sim::kinds::kShow) return show(r);
  if (k == sim::kinds::kOpen) return out("open", f.value("valid", false) ? "url" : "fails", r.text);
  if (k == sim::kinds::kOpenURLs) return openURLs(r);
  if (k.rfind("ax.", 0) == 0) return accessibility(r);
  if (k == sim::kinds::kMenu) return menu(r);
  if (k == sim::kinds::kMenuChoose) return out("menu", "choose", r.text);
  if (k == sim::kinds::kDefaultsSet) return out("defaults", "set", r.text);
  if (k == sim::kinds::kDefaultsError) return out("defaults", "error", r.text);
  if (k == sim::kinds::kTextWindow) return textWindow(r);
  if (k == sim::kinds::kLogFile) return out("file", f.value("written", false) ? "written" : "fails", r.text);
  if (k == sim::kinds::kLoginItem) return out("login", field(f, "call"), r.text);
  if (k == sim::kinds::kTimer) return out("timer", field(f, "change"), r.text);
  if (k == sim::kinds::kTrust) return out("trust", "", r.text);
  if (k == sim::kinds::kPasteboard) return out("paste", "alert", r.text);
  if (k == sim::kinds::kSecureInput) return out("secure", f.value("on", false) ? "on" : "off", r.text);
  if (k == sim::kinds::kSendAction) return out("program", "action", r.text);
  if (k == sim::kinds::kQuit) return out("program", "quit", r.text);
  if (k == sim::kinds::kRunaway) return out("queue", "error", r.text);
  static const std::set<std::string_view> detail{sim::kinds::kStatusItem, sim::kinds::kActivationPolicy,
                                                 sim::kinds::kDefaultsRegister};
  if (detail.count(k) && !verbose_) return std::nullopt;
  return out(k, "", r.text);
}

std::optional<std::string> TimelineText::tap(const sim::Record& r) {
  std::string change = field(r.fields, "change");
  // Enabling a tap is routine when it is made; a tap switched on again
  // after it was switched off is news.
  const auto number = r.fields.value("tap", std::int64_t{0});
  bool onAgain = false;
  if (change == "disabled" || change == "disabledBySystem" || change == "disabledSilently") {
    offTaps_.insert(number);
  } else if (change == "enabled") {
    onAgain = offTaps_.erase(number) > 0;
  }
  if (!verbose_ && (change == "runLoop" || (change == "enabled" && !onAgain))) return std::nullopt;
  // The program makes and removes a probe tap every few seconds to test
  // the permission; only a probe the system refuses is news.
  if (!verbose_ && r.fields.value("probe", false)) return std::nullopt;
  const std::string tag = change == "disabledBySystem"      ? "disabled"
                          : change == "disabledSilently"    ? "off"
                          : change == "invalidated"         ? "removed"
                          : change == "invalidatedBySystem" ? "dead"
                                                            : change;
  return line(r.seconds(), "tap", tag, r.text);
}

std::optional<std::string> TimelineText::frame(const sim::Record& r) {
  const auto& f = r.fields;
  std::string window = field(f, "window");
  std::string rect = sim::text::rect(
      platform::Rect(f.value("x", 0.0), f.value("y", 0.0), f.value("width", 0.0), f.value("height", 0.0)));
  auto [it, inserted] = lastFrame_.try_emplace(window, rect);
  if (!inserted) {
    if (it->second == rect && !verbose_) return std::nullopt;
    it->second = rect;
  }
  return line(r.seconds(), "window", "frame", window + " " + rect);
}

std::optional<std::string> TimelineText::show(const sim::Record& r) const {
  // The hand-over already said where the URL went.
  std::string shown = field(r.fields, "url") + " in " + field(r.fields, "window");
  if (!verbose_ && lastHandOver_ == std::make_pair(r.time, shown)) return std::nullopt;
  return line(r.seconds(), "reader", "shows", r.text);
}

std::optional<std::string> TimelineText::openURLs(const sim::Record& r) {
  const auto& f = r.fields;
  if (f.contains("urls") && f["urls"].is_array() && f["urls"].size() == 1 && f["urls"][0].is_string())
    lastHandOver_ = {r.time, f["urls"][0].get<std::string>() + " in " + field(f, "window")};
  return line(r.seconds(), "open", "reader", r.text);
}

std::optional<std::string> TimelineText::accessibility(const sim::Record& r) const {
  const auto& f = r.fields;
  const std::string& k = r.kind;
  if (k == sim::kinds::kAxSet) {
    if (!verbose_ && f.value("error", 0) == 0) return std::nullopt;
    return line(r.seconds(), "ax", "set", r.text);
  }
  if (k == sim::kinds::kAxAction) {
    std::string action = field(f, "action");
    std::string tag = action == ax::kPress ? "press" : action == ax::kRaise ? "raise" : action;
    int error = f.value("error", 0);
    std::string details = field(f, "element");
    if (error != 0) details += " fails: " + platform::axErrorName(error);
    return line(r.seconds(), "ax", tag, details);
  }
  if (k == sim::kinds::kAxCall) return line(r.seconds(), "ax", "call", r.text);
  if (k == sim::kinds::kAxTimeout) {
    // Setting the timeout is the program's routine at launch; a call that
    // ran into it is news.
    if (field(f, "change") == "set" && !verbose_) return std::nullopt;
    return line(r.seconds(), "ax", "timeout", r.text);
  }
  return line(r.seconds(), k, "", r.text);
}

// The window's text a line a line under its title, as the menu's window is
// drawn, and the note beneath.
std::optional<std::string> TimelineText::textWindow(const sim::Record& r) const {
  const auto& f = r.fields;
  std::string text =
      line(r.seconds(), "window", "text", "window \"" + f.value("title", "") + "\" (fixed-width, Copy button):");
  std::vector<std::string> lines;
  if (f.contains("lines") && f["lines"].is_array()) {
    for (const auto& item : f["lines"]) {
      if (item.is_string()) lines.push_back(item.get<std::string>());
    }
  }
  if (!f.value("note", "").empty()) lines.push_back(f.value("note", ""));
  for (const auto& l : lines) text += "\n" + std::string(29, ' ') + "| " + escapeControls(l);
  return text;
}

std::optional<std::string> TimelineText::menu(const sim::Record& r) const {
  const auto& f = r.fields;
  std::string text;
  if (f.contains("window")) {
    text = line(r.seconds(), "menu", "window", "window \"" + f.value("window", "") + "\":");
  } else {
    text = line(r.seconds(), "menu", "open", f.value("open", false) ? "status menu:" : r.text);
  }
  if (f.contains("lines") && f["lines"].is_array()) {
    for (const auto& item : f["lines"]) {
      if (item.is_string()) text += "\n" + std::string(29, ' ') + "| " + escapeControls(item.get<std::string>());
    }
  }
  return text;
}

}  // namespace orsolin::simtool
