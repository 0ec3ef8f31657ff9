/*
 * Compares two outcomes of one planned scenario, simulated and Mac, and turns the result into JSON
 * or log lines. The comparison goes through URL handovers, final window frames, notes, events per
 * input and finally hold times, adding to one result as it goes. A mismatch is recorded and the
 * work goes on, so one run can list many differences. Times are allowed a tolerance, while frames
 * of windows that fit a screen must match exactly.
 */
#include "tools/lane/Comparison.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace orsolin::lane {

using nlohmann::json;

namespace {

// The order is x, y, width, height: a rectangle from (10, 20) to (110, 70) becomes [10, 20, 100,
// 50].
json rectJson(const Rect& r) { return json::array({r.minX(), r.minY(), r.width(), r.height()}); }

// One single screen must contain the whole frame, shared edges included. A window straddling two
// screens does not fit, and with no screens nothing does.
bool fits(const Rect& frame, const std::vector<MeasuredScreen>& screens) {
  return std::any_of(screens.begin(), screens.end(), [&](const MeasuredScreen& s) {
    return frame.minX() >= s.frame.minX() && frame.minY() >= s.frame.minY() && frame.maxX() <= s.frame.maxX() &&
           frame.maxY() <= s.frame.maxY();
  });
}

// A dropped event carries no hold time, so that key is left out instead of being written as zero.
json eventJson(const EventFact& e) {
  return e.passed ? json{{"outcome", "passed"}, {"held", e.held}} : json{{"outcome", "dropped"}};
}

// Keeps a reference to the result it appends to, so that result must outlive it.
class Comparer {
 public:
  Comparer(Comparison& result, double tolerance) : result_(result), tolerance_(tolerance) {}

  // A null on one side means that side has no such fact.
  void differ(std::string kind, std::string what, json simulated, json mac) {
    result_.differences.push_back({std::move(kind), std::move(what), std::move(simulated), std::move(mac)});
  }
  void time(const std::string& what, double simulated, double mac) {
    // The tiny extra term keeps rounding from failing a gap equal to the tolerance. With a
    // tolerance of 0.35, times 1.0 and 1.35 agree, while 1.0 and 1.36 differ.
    if (std::abs(simulated - mac) > tolerance_ + 1e-9) differ("time", what, simulated, mac);
  }

 private:
  Comparison& result_;
  double tolerance_;
};

}  // namespace

Comparison compare(const PlanEntry& entry, const std::vector<MeasuredScreen>& screens, const Outcome& simulated,
                   const Outcome& mac) {
  Comparison result;
  result.scenario = entry.name;
  result.timeTolerance = entry.costPerQuestion + kTimeSlack;
  if (mac.notRun) {
    result.notRun = mac.notRun;
    return result;
  }
  Comparer c(result, result.timeTolerance);

  // The URLs, in the order they were handed over.
  for (std::size_t i = 0; i < std::max(simulated.urls.size(), mac.urls.size()); ++i) {
    const std::string what = "urls[" + std::to_string(i) + "]";
    if (i >= simulated.urls.size() || i >= mac.urls.size()) {
      const UrlHandover& only = i < simulated.urls.size() ? simulated.urls[i] : mac.urls[i];
      json shown{{"urls", only.urls}, {"window", only.window}};
      c.differ("url", what, i < simulated.urls.size() ? shown : json(nullptr),
               i < mac.urls.size() ? shown : json(nullptr));
      continue;
    }
    const UrlHandover &s = simulated.urls[i], &m = mac.urls[i];
    // The three checks are independent, so one handover can yield a URL, a window and a time
    // difference.
    if (s.urls != m.urls) c.differ("url", what, s.urls, m.urls);
    if (s.window != m.window) c.differ("window", what + " window", s.window, m.window);
    c.time(what + " at", s.at, m.at);
  }

  // The windows' final frames.
  std::set<std::string> windows;
  for (const auto& [w, _] : simulated.frames) windows.insert(w);
  for (const auto& [w, _] : mac.frames) windows.insert(w);
  for (const std::string& window : windows) {
    auto s = simulated.frames.find(window);
    auto m = mac.frames.find(window);
    const std::string what = "frame of " + window;
    if (s == simulated.frames.end() || m == mac.frames.end()) {
      // Absence is settled first, since the branches below dereference both iterators.
      c.differ("frame", what, s == simulated.frames.end() ? json(nullptr) : rectJson(s->second),
               m == mac.frames.end() ? json(nullptr) : rectJson(m->second));
    } else if (!fits(s->second, screens)) {
      result.notCompared.push_back(what + ": the window does not fit the screen");
    } else if (s->second != m->second) {
      c.differ("frame", what, rectJson(s->second), rectJson(m->second));
    }
  }

  // The notes.
  std::set<std::string> notes;
  for (const auto& [n, _] : simulated.notes) notes.insert(n);
  for (const auto& [n, _] : mac.notes) notes.insert(n);
  for (const std::string& note : notes) {
    auto find = [&note](const Outcome& o) {
      auto it = o.notes.find(note);
      // A note missing from one side counts as a default NoteFact, so it differs only if the other
      // side's values depart from those defaults.
      return it == o.notes.end() ? NoteFact{} : it->second;
    };
    NoteFact s = find(simulated), m = find(mac);
    if (s.morePressed != m.morePressed) c.differ("note", "More of " + note + " pressed", s.morePressed, m.morePressed);
    if (s.resumed != m.resumed) c.differ("note", note + " resumed", s.resumed, m.resumed);
  }

  // The events, input by input, and how long each was held.
  for (const PlanInput& input : entry.inputs) {
    auto of = [&input](const Outcome& o) {
      std::vector<EventFact> events;
      for (const auto& e : o.events) {
        if (e.input == input.input) events.push_back(e);
      }
      return events;
    };
    auto s = of(simulated), m = of(mac);
    // Events pair up by position, so one missing early shifts the rest: down, up against up alone
    // gives down against up, then up against null.
    for (std::size_t i = 0; i < std::max(s.size(), m.size()); ++i) {
      const EventFact& any = i < s.size() ? s[i] : m[i];
      const std::string what = "input " + std::to_string(input.input) + " (" + input.step + ") " + any.event;
      // The size checks must come before the indexing, which would otherwise read past the shorter
      // list.
      if (i >= s.size() || i >= m.size() || s[i].event != m[i].event) {
        c.differ("event", what, i < s.size() ? json(s[i].event) : json(nullptr),
                 i < m.size() ? json(m[i].event) : json(nullptr));
        continue;
      }
      if (s[i].passed != m[i].passed) {
        c.differ("event", what, eventJson(s[i]), eventJson(m[i]));
        continue;
      }
      // Both sides passed the event by this point, so both hold times mean something.
      if (s[i].passed) c.time(what + " held", s[i].held, m[i].held);
    }
  }
  // Nothing held beyond the program's bounds on either side.
  const double bound = kHoldBound + entry.costPerQuestion;
  for (const auto* side : {&simulated, &mac}) {
    const double allowed = side == &mac ? bound + kTimeSlack : bound;
    for (const auto& e : side->events) {
      if (e.passed && e.held > allowed + 1e-9) {
        c.differ("hold",
                 "input " + std::to_string(e.input) + " " + e.event + " held beyond " + json(allowed).dump() + " s",
                 side == &simulated ? json(e.held) : json(nullptr), side == &mac ? json(e.held) : json(nullptr));
      }
    }
  }
  return result;
}

Comparison notRun(const PlanEntry& entry, const std::string& why) {
  Comparison result;
  result.scenario = entry.name;
  result.timeTolerance = entry.costPerQuestion + kTimeSlack;
  // The reason must be set because the empty difference list alone would read as the same outcome.
  result.notRun = why;
  return result;
}

json toJson(const Comparison& comparison) {
  json differences = json::array();
  for (const auto& d : comparison.differences) {
    differences.push_back({{"kind", d.kind}, {"what", d.what}, {"simulated", d.simulated}, {"mac", d.mac}});
  }
  // The not-run reason is tested before the differences, and facts left out of the comparison do
  // not change the status.
  const char* status = comparison.notRun ? "not run" : comparison.differences.empty() ? "same" : "different";
  return json{{"scenario", comparison.scenario},
              {"status", status},
              {"notRun", comparison.notRun ? json(*comparison.notRun) : json(nullptr)},
              {"timeTolerance", comparison.timeTolerance},
              {"differences", differences},
              {"notCompared", comparison.notCompared}};
}

std::vector<std::string> describe(const Comparison& comparison) {
  std::vector<std::string> lines;
  if (comparison.notRun) {
    lines.push_back(comparison.scenario + ": not run: " + *comparison.notRun);
    return lines;
  }
  for (const auto& d : comparison.differences) {
    lines.push_back(comparison.scenario + ": " + d.kind + ": " + d.what + ": simulated " + d.simulated.dump() +
                    ", Mac " + d.mac.dump());
  }
  for (const auto& n : comparison.notCompared) lines.push_back(comparison.scenario + ": not compared: " + n);
  // This line can follow "not compared" lines, because facts left out do not count as differences.
  if (comparison.differences.empty())
    lines.push_back(comparison.scenario + ": the same outcome (times within " + json(comparison.timeTolerance).dump() +
                    " s)");
  return lines;
}

}  // namespace orsolin::lane
