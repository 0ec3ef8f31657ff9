// What the parts of the simulated desktop share, and nothing more: the clock
// and main queue, the timeline, the registry of accessibility nodes, the
// running applications and the frontmost one, the Accessibility permission,
// the program's current run, and the options the parts read.
//
// The desktop (SimDesktop) builds one context and hands each part a
// reference to it, or to just the piece the part needs (the recorder, the
// queue); no part knows the desktop. The accessibility interface registers
// itself as the poster of notifications, so that the tree and the
// applications can post them without knowing it.
//
// Includes: the parts include this header and it names them only. One of
// them is included back by SimContext.cpp, as the shared state cannot do
// without: the applications (SimApp.h), because the context launches, finds
// and ends them. The nodes it names only: each node tells the context what
// it keeps (SimNode::make, a removal, a window's frame).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/Geometry.h"
#include "platform/sim/SimMainQueue.h"
#include "platform/sim/SimOptions.h"
#include "platform/sim/SimRecorder.h"
#include "platform/sim/SimTime.h"

namespace orsolin::sim {

using platform::Rect;

class SimApp;
class SimNode;
struct SimNote;

class SimContext {
 public:
  // Posts an accessibility notification about a node (see
  // SimAccessibility::postNotification).
  using NotificationPoster = std::function<void(SimNode& node, std::string_view notification)>;

  explicit SimContext(SimOptions options);
  ~SimContext();
  SimContext(const SimContext&) = delete;
  SimContext& operator=(const SimContext&) = delete;

  const SimOptions& options() const { return options_; }

  // --- time and timeline
  SimMainQueue& queue() { return queue_; }
  const SimMainQueue& queue() const { return queue_; }
  Micros nowMicros() const { return queue_.nowMicros(); }
  Recorder& recorder() { return recorder_; }
  const Recorder& recorder() const { return recorder_; }
  const Record& record(std::string_view kind, nlohmann::json fields, std::string text) {
    return recorder_.add(kind, std::move(fields), std::move(text));
  }

  // --- accessibility nodes (the nodes tell the context; it never looks
  // into one)
  // A node was made under the name `id` (SimNode::make).
  void nodeMade(const std::string& id, const std::shared_ptr<SimNode>& node);
  // Every node made, to break the cycles that stored element values can form
  // (a node holding an element of its ancestor): the desktop does it when it
  // goes (SimNode::releaseReferences).
  const std::vector<std::weak_ptr<SimNode>>& madeNodes() const { return allNodes_; }
  // A node left its tree: it is kept (its elements stay valid values) and
  // "AXUIElementDestroyed" is posted. `windowOf`: the application whose
  // window it was, which closes it (null for any other node).
  void nodeRemoved(const std::shared_ptr<SimNode>& node, SimApp* windowOf);
  // Keeps a note made outside any application (it has no behaviours).
  SimNote& keepNote(std::shared_ptr<SimNote> note);
  // A node of any running application (or a removed one) by name.
  SimNode* node(std::string_view id) const;
  // The one copy of an attribute's name that every node storing a value
  // under it refers to: a desktop may have a great many nodes, and few names.
  const std::string* attributeName(std::string_view name);
  // Records a window frame change ("frame"); `app` null: no application.
  void windowFrameChanged(const SimApp* app, const std::string& window, const Rect& frame);
  void setNotificationPoster(NotificationPoster poster) { poster_ = std::move(poster); }
  void postNotification(SimNode& node, std::string_view notification);

  // --- running applications
  std::int32_t nextPid();
  // Runs the application from now on (recorded as "app" launched).
  SimApp& launch(std::unique_ptr<SimApp> app);
  // The application quits (see SimDesktop::terminateApplication).
  void terminate(SimApp& app);
  std::vector<SimApp*> applications() const;
  SimApp* application(std::string_view bundleIdentifier) const;
  SimApp* applicationWithPid(std::int32_t pid) const;
  SimApp* applicationWithBundleURL(std::string_view url) const;
  SimApp* frontmost() const { return frontmost_; }
  // Null: no frontmost application. Recorded as "frontmost" when it changes.
  void setFrontmost(SimApp* app);

  // --- the Accessibility permission
  // What AXIsProcessTrusted answers.
  bool trusted() const;
  // Granted (a new row, or the row switched on) or switched off; either ends
  // a deleted row's stale state.
  void setTrusted(bool trusted);
  // The user deleted the program's row from the Accessibility list (or
  // replaced the program by a build with another signature): the trust flag
  // goes on answering as before, while the system refuses new taps, fails
  // accessibility calls and holds the events an installed active tap sees.
  void deleteRow() { rowDeleted_ = true; }
  bool rowDeleted() const { return rowDeleted_; }
  // What the system actually allows: trusted and the row not deleted.
  bool permitted() const { return trusted() && !rowDeleted_; }
  void grantTrustAt(Micros time) { trustedFrom_ = time; }

  // --- the program's lifetime: one run at a time, until it quits
  // Whether it has not quit: the main queue keeps that, as it is the queue
  // that lets nothing of the program run after it (SimMainQueue::stopProgram).
  bool programRunning() const { return !queue_.programStopped(); }
  // The current run: true while it lasts. What the program schedules or
  // registers holds the run it belongs to (SimProgramQueue, SimProgramTaps).
  std::shared_ptr<const bool> programRun() const { return run_; }
  // The current run ends and the next one begins (a relaunch).
  void beginProgramRun();
  // The program quit: its run ends for good and nothing of it runs any more.
  void programQuit();

 private:
  SimOptions options_;
  Recorder recorder_;
  SimMainQueue queue_;
  NotificationPoster poster_;
  // The last node made under each name, and how many were made under it.
  struct Named {
    std::weak_ptr<SimNode> node;
    std::size_t made = 0;
  };
  std::map<std::string, Named, std::less<>> namedNodes_;
  std::set<std::string, std::less<>> attributeNames_;
  std::vector<std::shared_ptr<SimNode>> removedNodes_;
  std::vector<std::shared_ptr<SimNote>> looseNotes_;
  std::vector<std::weak_ptr<SimNode>> allNodes_;
  std::vector<std::unique_ptr<SimApp>> apps_;
  std::vector<std::unique_ptr<SimApp>> terminated_;
  std::unordered_map<std::int32_t, SimApp*> appsByPid_;
  SimApp* frontmost_ = nullptr;
  std::int32_t nextPid_ = 500;
  std::optional<Micros> trustedFrom_ = Micros{0};
  bool rowDeleted_ = false;
  std::shared_ptr<bool> run_ = std::make_shared<bool>(true);
};

}  // namespace orsolin::sim
