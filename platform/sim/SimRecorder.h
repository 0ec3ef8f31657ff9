// The timeline of the simulated desktop: every observable thing, stamped
// with virtual time.
//
// A record has a kind (one of the names below, the table of RecordKinds.h), fields (a JSON object) and
// a one-line human rendering. The kinds and their fields:
//
//   "event"             an input event posted by the user: type, x, y, flags, characters
//                       (key events), delivered (the tap callback saw it), outcome
//                       ("passed" | "dropped"), axCalls (accessibility port calls made
//                       synchronously inside the callback) and calls (their descriptions),
//                       tapTime (seconds the callbacks kept it), waited (seconds it waited
//                       for the main thread), timedOut (the system stopped waiting for a
//                       callback and let it through)
//   "tap"               change: "created" | "refused" | "runLoop" | "enabled" | "disabled" |
//                       "disabledBySystem" | "disabledSilently" | "invalidated"; tap (number),
//                       mask, reason
//   "log"               subsystem, category, level ("info" | "error"), message
//   "open"              Workspace::open: url, valid (a URL), handler ("browser" for http and
//                       https, else "default")
//   "openURLs"          urls, applicationURL, app (bundle identifier or null when no running
//                       application has that bundle URL), window (the window that showed the
//                       URL at once, or null)
//   "show"              an application showed a URL: app, url, window (null: no window)
//   "ax.set"            an accessibility write: element, attribute, value, error (0 = applied)
//   "ax.action"         an accessibility action: element, action, error
//   "ax.call"           every accessibility call, only with SimOptions::traceAccessibility
//   "ax.notification"   notification, element: a notification posted to observers, only with
//                       SimOptions::traceAccessibility
//   "ax.timeout"        change "set": element, timeout, everyElement (the messaging timeout
//                       was set); change "expired": call, app, timeout (a call got no answer)
//   "frame"             a window's frame changed (by a write, by its application, by the
//                       scenario): app, window, x, y, width, height
//   "window"            change: "added" | "removed" | "main" | "raised"; app, window
//   "frontmost"         the frontmost application changed: app (null: none)
//   "app"               change: "launched" | "terminated"; app, pid
//   "reader"            a behaviour of the simulated reader: what ("newWindowPressed",
//                       "newWindowNeverAppears", "editShown", "moreWithoutEdit", "editPressed",
//                       "editingResumed", "editingStarted", "editingEnded"), note, window
//   "menu"              the status menu was opened: lines (see SimApplication::renderMenu),
//                       open; or the program's window was shown or redrawn: lines (see
//                       SimApplication::renderWindow), open, window (its title)
//   "menu.choose"       a menu item was chosen: path, action
//   "statusItem"        change: "created" | "image" | "menu"; length, symbol, description
//   "activationPolicy"  policy ("regular" | "accessory" | "prohibited")
//   "defaults.register" keys (object of the registered values)
//   "defaults.set"      key, value, by ("program" | "scenario")
//   "defaults.error"    message (the persistence backend failed)
//   "loginItem"         call ("register" | "unregister"), error (text or null), status
//   "timer"             change: "scheduled" | "invalidated" | "fired"; timer, interval, repeats
//   "trust"             prompt, trusted (AXIsProcessTrustedWithOptions calls only)
//   "pasteboard"        a read of the general pasteboard that showed the privacy alert:
//                       alert true, answer ("allow" | "deny"), seconds (how long the read
//                       waited for the user), tapsRunning (an event tap was in the events'
//                       path meanwhile)
//   "secureInput"       an application turned secure event input on or off: on, application
//   "sendAction"        action (an action sent to the application other than "terminate:")
//   "quit"              the program terminated
//   "runaway"           the main queue hit its block limit
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/sim/SimTime.h"

namespace orsolin::sim {

struct Record {
  Micros time = 0;
  std::string kind;
  nlohmann::json fields = nlohmann::json::object();
  std::string text;

  double seconds() const { return toSeconds(time); }
  // "   5.100  log         clicks info: ..." (time with three decimals)
  std::string line() const;
  // {"time": 5.1, "kind": ..., "fields": {...}, "text": ...}
  nlohmann::json toJson() const;
};

class Recorder {
 public:
  using Listener = std::function<void(const Record&)>;

  // `clock` stamps each record.
  explicit Recorder(std::function<Micros()> clock);

  // `kind`, here and in the questions below, is one of RecordKinds.h;
  // another throws std::invalid_argument.
  const Record& add(std::string_view kind, nlohmann::json fields, std::string text);

  const std::vector<Record>& all() const { return records_; }
  std::size_t size() const { return records_.size(); }
  std::vector<Record> records(std::string_view kind) const;
  // The records from position `index` of all() on.
  std::vector<Record> since(std::size_t index) const;
  // Null when there is none.
  const Record* lastRecord(std::string_view kind) const;
  std::size_t count(std::string_view kind) const;
  // The messages of "log" records, optionally of one category only.
  std::vector<std::string> logMessages(std::string_view category = {}) const;
  void clear();

  // Called after each record is added, in registration order. A listener
  // may add records itself; they are delivered after the current one.
  std::size_t addListener(Listener listener);
  void removeListener(std::size_t id);

  // Every record's line(), newline-terminated.
  std::string text() const;
  // Every record's toJson(), one per line.
  std::string jsonLines() const;

 private:
  std::function<Micros()> clock_;
  std::vector<Record> records_;
  std::map<std::size_t, Listener> listeners_;
  std::size_t nextListener_ = 1;
  std::vector<std::size_t> pending_;
  bool delivering_ = false;
};

}  // namespace orsolin::sim
