#include "tools/lane/Outcome.h"

#include <algorithm>
#include <cmath>

namespace orsolin::lane {

using nlohmann::json;

namespace {

const std::vector<std::string> kComparedEvents{"leftMouseDown", "leftMouseUp", "keyDown"};

bool compared(const std::string& event) {
  return std::find(kComparedEvents.begin(), kComparedEvents.end(), event) != kComparedEvents.end();
}

// "note1.more" -> "note1"; empty when the element is no More button.
std::string noteOfMore(const std::string& element) {
  const std::string suffix = ".more";
  if (element.size() <= suffix.size() || element.compare(element.size() - suffix.size(), suffix.size(), suffix) != 0)
    return {};
  return element.substr(0, element.size() - suffix.size());
}

// A Mac record's field, read as its kind needs it.
class Fields {
 public:
  Fields(const Record& record, const std::string& file) : record_(record), file_(file) {}

  template <typename T>
  T get(const char* key) const {
    const json& v = record_.value;
    if (!v.contains(key)) fail(std::string("no \"") + key + "\" in a \"" + kind() + "\" record");
    try {
      return v[key].get<T>();
    } catch (const json::exception&) {
      fail(std::string("\"") + key + "\" of a \"" + kind() + "\" record has the wrong type");
    }
  }
  template <typename T>
  std::optional<T> optional(const char* key) const {
    if (!record_.value.contains(key) || record_.value[key].is_null()) return std::nullopt;
    return get<T>(key);
  }
  Rect rect(const char* key) const {
    auto numbers = get<std::vector<double>>(key);
    if (numbers.size() != 4) fail(std::string("\"") + key + "\" is not [x, y, width, height]");
    return Rect(numbers[0], numbers[1], numbers[2], numbers[3]);
  }
  double t() const { return record_.value["t"].get<double>(); }
  std::string kind() const { return record_.value["kind"].get<std::string>(); }
  [[noreturn]] void fail(const std::string& message) const { failAt(file_, record_.line, message); }

 private:
  const Record& record_;
  const std::string& file_;
};

}  // namespace

// ------------------------------------------------------------ the simulated desktop

Outcome simulatedOutcome(const std::vector<json>& records, const PlanEntry& entry) {
  Outcome outcome;
  int current = -1;  // the input whose events come now (-1: none)
  struct Dropped {
    std::size_t fact;
    std::string event;
    std::optional<std::string> characters;
    double time;
  };
  std::vector<Dropped> dropped;  // events the program kept, which it may give back later
  for (const json& r : records) {
    const std::string kind = r.value("kind", "");
    const json& f = r["fields"];
    const double time = r.value("time", 0.0);
    if (kind == "user") {
      current = -1;
      for (const auto& input : entry.inputs) {
        if (input.step == f.value("step", "")) current = input.input;
      }
    } else if (kind == "openURLs") {
      // No window: the reader shows it later (its open delay), in the main
      // window of that moment.
      const std::string window = f.contains("window") && f["window"].is_string() ? f["window"].get<std::string>() : "";
      outcome.urls.push_back({f["urls"].get<std::vector<std::string>>(), window, time});
    } else if (kind == "frame") {
      outcome.frames[f["window"].get<std::string>()] =
          Rect(f["x"].get<double>(), f["y"].get<double>(), f["width"].get<double>(), f["height"].get<double>());
    } else if (kind == "window" && f.value("change", "") == "removed") {
      outcome.frames.erase(f.value("window", ""));
    } else if (kind == "ax.action" && f.value("action", "") == "AXPress" && f.value("error", 0) == 0) {
      if (auto note = noteOfMore(f.value("element", "")); !note.empty()) outcome.notes[note].morePressed = true;
    } else if (kind == "reader" && f.value("what", "") == "editingResumed") {
      outcome.notes[f.value("note", "")].resumed = true;
    } else if (kind == "event" && compared(f.value("type", ""))) {
      const std::string event = f["type"].get<std::string>();
      std::optional<std::string> characters;
      if (f.contains("characters") && f["characters"].is_string()) characters = f["characters"].get<std::string>();
      if (f.value("posted", false)) {
        // The program gives back an event it kept: the latest one it kept
        // of the same kind passes now. (An option-click it kept long ago
        // opened a link and is never given back; the click that ended a
        // decision just now is.)
        auto it = std::find_if(dropped.rbegin(), dropped.rend(),
                               [&](const Dropped& d) { return d.event == event && d.characters == characters; });
        if (it != dropped.rend()) {
          outcome.events[it->fact].passed = true;
          outcome.events[it->fact].held = time - it->time;
          dropped.erase(std::next(it).base());
        }
        continue;
      }
      if (current < 0) continue;
      EventFact fact;
      fact.input = current;
      fact.event = event;
      fact.passed = f.value("outcome", "") == "passed" || !f.value("delivered", true);
      if (fact.passed) fact.held = f.value("tapTime", 0.0) + f.value("waited", 0.0);
      // The record comes when the tap lets go of the event: after its wait
      // for the main thread and its time in the tap.
      const double made = time - f.value("waited", 0.0) - f.value("tapTime", 0.0);
      if (!fact.passed) dropped.push_back({outcome.events.size(), event, characters, made});
      outcome.events.push_back(fact);
    }
  }
  return outcome;
}

// ------------------------------------------------------------ the Mac

Outcome macOutcome(const std::vector<Record>& standIn, const std::string& standInFile,
                   const std::vector<Record>& runner, const std::string& runnerFile) {
  Outcome outcome;
  std::optional<double> start;
  bool ended = false;
  struct Posted {
    int input;
    std::string event;
    std::optional<std::string> characters;
    double x = 0, y = 0, t = 0;
  };
  std::vector<Posted> posted;
  for (const Record& record : runner) {
    Fields f(record, runnerFile);
    const std::string kind = f.kind();
    if (kind == "stopped") {
      outcome.notRun = f.optional<std::string>("why").value_or("the runner stopped");
      return outcome;
    }
    if (kind == "scriptStart") start = f.t();
    if (kind == "end") ended = true;
    if (kind == "posted") {
      Posted p{f.get<int>("input"), f.get<std::string>("event"), f.optional<std::string>("characters")};
      p.x = f.optional<double>("x").value_or(0);
      p.y = f.optional<double>("y").value_or(0);
      p.t = f.t();
      if (compared(p.event)) posted.push_back(std::move(p));
    }
  }
  if (!start) throw InputError(runnerFile + ": no \"scriptStart\" record");
  // A runner that ended without saying so (killed, crashed) left no outcome
  // to compare, and did not say the run could not be made either.
  if (!ended) throw InputError(runnerFile + ": no \"end\" record: the runner did not finish");

  struct Arrival {
    std::string event;
    std::optional<std::string> characters;
    double x = 0, y = 0, t = 0;
    bool matched = false;
  };
  std::vector<Arrival> arrivals;
  std::map<std::string, bool> leftEditing;  // notes whose editing ended
  for (const Record& record : standIn) {
    Fields f(record, standInFile);
    const std::string kind = f.kind();
    if (kind == "ready") {
      for (const json& w : record.value.value("windows", json::array())) {
        Record window{record.line, w};
        Fields wf(window, standInFile);
        outcome.frames[wf.get<std::string>("window")] = wf.rect("frame");
      }
    } else if (kind == "frame") {
      outcome.frames[f.get<std::string>("window")] = f.rect("frame");
    } else if (kind == "window") {
      if (f.optional<bool>("opened").value_or(true)) {
        outcome.frames[f.get<std::string>("window")] = f.rect("frame");
      } else {
        outcome.frames.erase(f.get<std::string>("window"));
      }
    } else if (kind == "openURLs") {
      outcome.urls.push_back(
          {f.get<std::vector<std::string>>("urls"), f.optional<std::string>("window").value_or(""), f.t() - *start});
    } else if (kind == "press") {
      if (f.get<std::string>("action") != "AXPress") continue;
      if (auto note = noteOfMore(f.get<std::string>("element")); !note.empty()) outcome.notes[note].morePressed = true;
    } else if (kind == "editing") {
      // Resumed: back in editing after its editing had ended.
      const auto note = f.get<std::string>("note");
      if (!f.get<bool>("editing")) {
        leftEditing[note] = true;
      } else if (leftEditing[note]) {
        outcome.notes[note].resumed = true;
      }
    } else if (kind == "event") {
      Arrival a{f.get<std::string>("event"), f.optional<std::string>("characters")};
      a.x = f.optional<double>("x").value_or(0);
      a.y = f.optional<double>("y").value_or(0);
      a.t = f.t();
      arrivals.push_back(std::move(a));
    }
  }

  // Each posted event is the first like it (the same kind and characters,
  // or the same point) that reached the stand-in after it was posted and
  // before the next one like it was posted; none: the event was dropped.
  std::stable_sort(posted.begin(), posted.end(), [](const Posted& a, const Posted& b) { return a.t < b.t; });
  auto alike = [](const std::string& event, const std::optional<std::string>& characters, const Posted& p) {
    return event == p.event && (event == "keyDown" ? characters == p.characters : true);
  };
  for (std::size_t i = 0; i < posted.size(); ++i) {
    const Posted& p = posted[i];
    double until = INFINITY;
    for (std::size_t k = i + 1; k < posted.size(); ++k) {
      if (alike(posted[k].event, posted[k].characters, p)) {
        until = posted[k].t;
        break;
      }
    }
    EventFact fact{p.input, p.event, false, 0};
    for (Arrival& a : arrivals) {
      if (a.matched || !alike(a.event, a.characters, p) || a.t < p.t || a.t >= until) continue;
      if (p.event != "keyDown" && (std::abs(a.x - p.x) > 1 || std::abs(a.y - p.y) > 1)) continue;
      a.matched = true;
      fact.passed = true;
      fact.held = a.t - p.t;
      break;
    }
    outcome.events.push_back(fact);
  }
  std::stable_sort(outcome.events.begin(), outcome.events.end(),
                   [](const EventFact& a, const EventFact& b) { return a.input < b.input; });
  return outcome;
}

json toJson(const Outcome& outcome) {
  json urls = json::array(), frames = json::object(), notes = json::object(), events = json::array();
  for (const auto& u : outcome.urls) urls.push_back({{"urls", u.urls}, {"window", u.window}, {"at", seconds(u.at)}});
  for (const auto& [window, frame] : outcome.frames) frames[window] = rectJson(frame);
  for (const auto& [note, fact] : outcome.notes) notes[note] = {{"more", fact.morePressed}, {"resumed", fact.resumed}};
  for (const auto& e : outcome.events) {
    json event{{"input", e.input}, {"event", e.event}, {"outcome", e.passed ? "passed" : "dropped"}};
    if (e.passed) event["held"] = seconds(e.held);
    events.push_back(event);
  }
  json value{{"urls", urls}, {"frames", frames}, {"notes", notes}, {"events", events}};
  value["notRun"] = outcome.notRun ? json(*outcome.notRun) : json(nullptr);
  return value;
}

}  // namespace orsolin::lane
