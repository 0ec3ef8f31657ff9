#include "platform/sim/SimContext.h"

#include <algorithm>

#include "platform/AXNames.h"
#include "platform/sim/RecordKinds.h"
#include "platform/sim/SimApp.h"
#include "platform/sim/SimText.h"

namespace orsolin::sim {

SimContext::SimContext(SimOptions options)
    : options_(std::move(options)), recorder_([this] { return queue_.nowMicros(); }), queue_(&recorder_) {
  queue_.setRecordTimerFires(options_.recordTimerFires);
}

SimContext::~SimContext() = default;

void SimContext::nodeMade(const std::string& id, const std::shared_ptr<SimNode>& node) {
  Named& named = namedNodes_[id];
  named.node = node;
  ++named.made;
  allNodes_.push_back(node);
}

void SimContext::nodeRemoved(const std::shared_ptr<SimNode>& node, SimApp* windowOf) {
  removedNodes_.push_back(node);
  postNotification(*node, ax::kUIElementDestroyed.name);
  if (windowOf) windowOf->windowRemoved(*node);
}

SimNote& SimContext::keepNote(std::shared_ptr<SimNote> note) {
  looseNotes_.push_back(std::move(note));
  return *looseNotes_.back();
}

const std::string* SimContext::attributeName(std::string_view name) {
  auto it = attributeNames_.find(name);
  if (it == attributeNames_.end()) it = attributeNames_.emplace(name).first;
  return &*it;
}

SimNode* SimContext::node(std::string_view id) const {
  auto it = namedNodes_.find(id);
  if (it == namedNodes_.end()) return nullptr;
  // The only node ever made under this name is the answer wherever it is;
  // among several, the first in the applications' trees is.
  if (it->second.made > 1) {
    for (const auto& app : apps_) {
      if (SimNode* found = app->find(id)) return found;
    }
  }
  return it->second.node.lock().get();
}

void SimContext::windowFrameChanged(const SimApp* app, const std::string& window, const Rect& f) {
  record(kinds::kFrame,
         {{"app", app ? app->id() : std::string()},
          {"window", window},
          {"x", f.minX()},
          {"y", f.minY()},
          {"width", f.width()},
          {"height", f.height()}},
         window + " frame " + text::rect(f));
}

void SimContext::postNotification(SimNode& node, std::string_view notification) {
  if (poster_) poster_(node, notification);
}

std::int32_t SimContext::nextPid() {
  while (applicationWithPid(nextPid_)) ++nextPid_;
  return nextPid_++;
}

SimApp& SimContext::launch(std::unique_ptr<SimApp> app) {
  SimApp& ref = *app;
  apps_.push_back(std::move(app));
  appsByPid_[ref.pid()] = &ref;
  record(kinds::kApp, {{"change", "launched"}, {"app", ref.id()}, {"pid", ref.pid()}},
         ref.id() + " launched (pid " + std::to_string(ref.pid()) + ")");
  return ref;
}

void SimContext::terminate(SimApp& app) {
  auto it = std::find_if(apps_.begin(), apps_.end(), [&](const auto& a) { return a.get() == &app; });
  if (it == apps_.end()) return;
  app.quit();
  if (frontmost_ == &app) setFrontmost(nullptr);
  record(kinds::kApp, {{"change", "terminated"}, {"app", app.id()}, {"pid", app.pid()}}, app.id() + " quit");
  appsByPid_.erase(app.pid());
  terminated_.push_back(std::move(*it));
  apps_.erase(it);
}

std::vector<SimApp*> SimContext::applications() const {
  std::vector<SimApp*> out;
  for (const auto& app : apps_) out.push_back(app.get());
  return out;
}

SimApp* SimContext::application(std::string_view bundleIdentifier) const {
  for (const auto& app : apps_) {
    if (app->bundleIdentifier() && *app->bundleIdentifier() == bundleIdentifier) return app.get();
  }
  return nullptr;
}

SimApp* SimContext::applicationWithPid(std::int32_t pid) const {
  auto it = appsByPid_.find(pid);
  return it == appsByPid_.end() ? nullptr : it->second;
}

SimApp* SimContext::applicationWithBundleURL(std::string_view url) const {
  for (const auto& app : apps_) {
    if (app->bundleURL() && *app->bundleURL() == url) return app.get();
  }
  return nullptr;
}

void SimContext::setFrontmost(SimApp* app) {
  if (frontmost_ == app) return;
  frontmost_ = app;
  record(kinds::kFrontmost, {{"app", app ? nlohmann::json(app->id()) : nlohmann::json(nullptr)}},
         app ? app->id() + " is frontmost" : "no application is frontmost");
}

bool SimContext::trusted() const { return trustedFrom_ && queue_.nowMicros() >= *trustedFrom_; }

void SimContext::setTrusted(bool trusted) {
  rowDeleted_ = false;
  if (trusted) {
    if (!this->trusted()) trustedFrom_ = queue_.nowMicros();
  } else {
    trustedFrom_.reset();
  }
}

void SimContext::beginProgramRun() {
  *run_ = false;
  run_ = std::make_shared<bool>(true);
}

void SimContext::programQuit() {
  *run_ = false;
  queue_.stopProgram();
}

}  // namespace orsolin::sim
