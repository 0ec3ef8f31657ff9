#include "platform/sim/SimContext.h"

#include <algorithm>

#include "platform/AXNames.h"
#include "platform/sim/RecordKinds.h"
#include "platform/sim/SimApp.h"
#include "platform/sim/SimNode.h"
#include "platform/sim/SimText.h"

namespace orsolin::sim {

SimContext::SimContext(SimOptions options)
    : options_(std::move(options)), recorder_([this] { return queue_.nowMicros(); }), queue_(&recorder_) {
  queue_.setRecordTimerFires(options_.recordTimerFires);
}

SimContext::~SimContext() {
  for (auto& weak : allNodes_) {
    if (auto node = weak.lock()) node->releaseReferences();
  }
}

std::shared_ptr<SimNode> SimContext::makeNode(SimApp* app, std::string id) {
  auto node = std::make_shared<SimNode>(*this, app, id);
  Named& named = namedNodes_[std::move(id)];
  named.node = node;
  ++named.made;
  allNodes_.push_back(node);
  return node;
}

void SimContext::nodeRemoved(const std::shared_ptr<SimNode>& node, SimNode& parent) {
  removedNodes_.push_back(node);
  postNotification(*node, ax::kUIElementDestroyed.name);
  SimApp* app = node->app();
  if (node->isWindow() && app && &parent == &app->node()) app->windowRemoved(*node);
}

SimNote& SimContext::keepNote(std::shared_ptr<SimNote> note) {
  looseNotes_.push_back(std::move(note));
  return *looseNotes_.back();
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

void SimContext::windowFrameChanged(SimNode& window) {
  if (!window.frame()) return;
  const Rect& f = *window.frame();
  std::string app = window.app() ? window.app()->node().id() : std::string();
  record(kinds::kFrame,
         {{"app", app},
          {"window", window.id()},
          {"x", f.minX()},
          {"y", f.minY()},
          {"width", f.width()},
          {"height", f.height()}},
         window.id() + " frame " + text::rect(f));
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
  record(kinds::kApp, {{"change", "launched"}, {"app", ref.node().id()}, {"pid", ref.pid()}},
         ref.node().id() + " launched (pid " + std::to_string(ref.pid()) + ")");
  return ref;
}

void SimContext::terminate(SimApp& app) {
  auto it = std::find_if(apps_.begin(), apps_.end(), [&](const auto& a) { return a.get() == &app; });
  if (it == apps_.end()) return;
  app.quit();
  if (frontmost_ == &app) setFrontmost(nullptr);
  record(kinds::kApp, {{"change", "terminated"}, {"app", app.node().id()}, {"pid", app.pid()}},
         app.node().id() + " quit");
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
  record(kinds::kFrontmost, {{"app", app ? nlohmann::json(app->node().id()) : nlohmann::json(nullptr)}},
         app ? app->node().id() + " is frontmost" : "no application is frontmost");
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
