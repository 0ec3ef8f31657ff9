#include "platform/sim/SimDesktop.h"

#include <algorithm>

#include "platform/sim/SimNames.h"
#include "platform/sim/SimText.h"

namespace orsolin::sim {

namespace {
nlohmann::json rectJson(const Rect& r) {
  return {{"x", r.minX()}, {"y", r.minY()}, {"width", r.width()}, {"height", r.height()}};
}
}  // namespace

nlohmann::json Snapshot::toJson() const {
  nlohmann::json out;
  out["time"] = time;
  out["frontmostApp"] = frontmostApp ? nlohmann::json(*frontmostApp) : nlohmann::json(nullptr);
  out["screens"] = nlohmann::json::array();
  for (const auto& s : screens) {
    out["screens"].push_back({{"frame", rectJson(s.frame)},
                              {"visibleFrame", rectJson(s.visibleFrame)},
                              {"bottomLeftFrame", rectJson(s.screen.frame)},
                              {"bottomLeftVisibleFrame", rectJson(s.screen.visibleFrame)},
                              {"primary", s.primary},
                              {"main", s.main}});
  }
  out["windows"] = nlohmann::json::array();
  for (const auto& w : windows) {
    out["windows"].push_back({{"id", w.id},
                              {"app", w.app},
                              {"frame", w.frame ? rectJson(*w.frame) : nlohmann::json(nullptr)},
                              {"subrole", w.subrole},
                              {"title", w.title},
                              {"main", w.main},
                              {"focused", w.focused},
                              {"frontmostApp", w.frontmostApp},
                              {"z", w.z},
                              {"shownURL", w.shownURL ? nlohmann::json(*w.shownURL) : nlohmann::json(nullptr)}});
  }
  return out;
}

SimDesktop::SimDesktop(SimOptions options)
    : options_(std::move(options)),
      recorder_([this] { return queue_.nowMicros(); }),
      queue_(&recorder_),
      accessibility_(*this),
      eventTaps_(*this),
      workspace_(*this),
      defaults_(*this, options_.defaultsStorage),
      loginItems_(*this),
      application_(*this),
      log_(*this),
      platform_{accessibility_, eventTaps_, workspace_, pasteboard_, screens_, defaults_,
                loginItems_,    application_, queue_,    log_, &platform::urlFromString} {
  queue_.setRecordTimerFires(options_.recordTimerFires);
}

SimDesktop::~SimDesktop() {
  for (auto& weak : allNodes_) {
    if (auto node = weak.lock()) {
      node->attributes_.clear();
      node->children_.clear();
      node->onPress_ = nullptr;
    }
  }
}

std::int32_t SimDesktop::nextPid() {
  while (applicationWithPid(nextPid_)) ++nextPid_;
  return nextPid_++;
}

std::shared_ptr<SimNode> SimDesktop::makeNode(SimApp* app, std::string id) {
  auto node = std::make_shared<SimNode>(*this, app, id);
  Named& named = namedNodes_[std::move(id)];
  named.node = node;
  ++named.made;
  allNodes_.push_back(node);
  return node;
}

void SimDesktop::nodeRemoved(const std::shared_ptr<SimNode>& node) {
  removedNodes_.push_back(node);
  accessibility_.postNotification(*node, "AXUIElementDestroyed");
}

SimNote& SimDesktop::keepNote(std::unique_ptr<SimNote> note) {
  looseNotes_.push_back(std::move(note));
  return *looseNotes_.back();
}

void SimDesktop::windowFrameChanged(SimNode& window) {
  if (!window.frame()) return;
  const Rect& f = *window.frame();
  std::string app = window.app() ? window.app()->node().id() : std::string();
  record("frame",
         {{"app", app}, {"window", window.id()}, {"x", f.minX()}, {"y", f.minY()}, {"width", f.width()},
          {"height", f.height()}},
         window.id() + " frame " + text::rect(f));
}

SimReader& SimDesktop::addReader(ReaderConfig config) {
  bool front = config.frontmost;
  auto reader = std::make_unique<SimReader>(*this, std::move(config), nextPid());
  SimReader& ref = *reader;
  apps_.push_back(std::move(reader));
  appsByPid_[ref.pid()] = &ref;
  record("app", {{"change", "launched"}, {"app", ref.node().id()}, {"pid", ref.pid()}},
         ref.node().id() + " launched (pid " + std::to_string(ref.pid()) + ")");
  if (front) setFrontmost(&ref);
  return ref;
}

SimReader* SimDesktop::reader() const {
  for (const auto& app : apps_) {
    if (auto* r = dynamic_cast<SimReader*>(app.get())) return r;
  }
  return nullptr;
}

SimApp& SimDesktop::addApplication(std::optional<std::string> bundleIdentifier, std::string name,
                                   std::optional<std::string> bundleURL, std::int32_t pid) {
  if (pid == 0 || applicationWithPid(pid)) pid = nextPid();
  if (name.empty()) name = bundleIdentifier.value_or("App " + std::to_string(pid));
  auto app = std::make_unique<SimApp>(*this, std::move(bundleIdentifier), std::move(name), pid, std::move(bundleURL));
  SimApp& ref = *app;
  apps_.push_back(std::move(app));
  appsByPid_[pid] = &ref;
  record("app", {{"change", "launched"}, {"app", ref.node().id()}, {"pid", ref.pid()}},
         ref.node().id() + " launched (pid " + std::to_string(ref.pid()) + ")");
  return ref;
}

void SimDesktop::terminateApplication(SimApp& app) {
  auto it = std::find_if(apps_.begin(), apps_.end(), [&](const auto& a) { return a.get() == &app; });
  if (it == apps_.end()) return;
  app.running_ = false;
  app.node().setDead(true);
  if (frontmost_ == &app) setFrontmost(nullptr);
  record("app", {{"change", "terminated"}, {"app", app.node().id()}, {"pid", app.pid()}},
         app.node().id() + " quit");
  appsByPid_.erase(app.pid());
  terminated_.push_back(std::move(*it));
  apps_.erase(it);
}

std::vector<SimApp*> SimDesktop::applications() const {
  std::vector<SimApp*> out;
  for (const auto& app : apps_) out.push_back(app.get());
  return out;
}

SimApp* SimDesktop::application(std::string_view bundleIdentifier) const {
  for (const auto& app : apps_) {
    if (app->bundleIdentifier() && *app->bundleIdentifier() == bundleIdentifier) return app.get();
  }
  return nullptr;
}

SimApp* SimDesktop::applicationWithPid(std::int32_t pid) const {
  auto it = appsByPid_.find(pid);
  return it == appsByPid_.end() ? nullptr : it->second;
}

SimApp* SimDesktop::applicationWithBundleURL(std::string_view url) const {
  for (const auto& app : apps_) {
    if (app->bundleURL() && *app->bundleURL() == url) return app.get();
  }
  return nullptr;
}

void SimDesktop::setFrontmost(SimApp* app) {
  if (frontmost_ == app) return;
  frontmost_ = app;
  record("frontmost", {{"app", app ? nlohmann::json(app->node().id()) : nlohmann::json(nullptr)}},
         app ? app->node().id() + " is frontmost" : "no application is frontmost");
}

SimNode* SimDesktop::node(std::string_view id) const {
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

void SimDesktop::setInputTime(std::optional<double> time) {
  inputTime_ = time ? std::optional<Micros>(toMicros(*time)) : std::nullopt;
}

EventOutcome SimDesktop::post(const platform::Event& event) {
  queue_.runFiredSources();
  const Micros waited = inputTime_ && nowMicros() > *inputTime_ ? nowMicros() - *inputTime_ : 0;
  EventOutcome outcome = eventTaps_.deliver(event);
  outcome.waited = waited;
  nlohmann::json fields{{"type", eventTypeName(event.type)},
                        {"x", event.location.x},
                        {"y", event.location.y},
                        {"flags", event.flags},
                        {"modifiers", modifierSymbols(event.flags)},
                        {"delivered", outcome.delivered},
                        {"outcome", outcome.dropped ? "dropped" : "passed"},
                        {"axCalls", outcome.axCalls},
                        {"calls", outcome.calls},
                        {"tapTime", toSeconds(outcome.tapTime)},
                        {"timedOut", outcome.timedOut},
                        {"waited", toSeconds(outcome.waited)}};
  bool isKey = event.type == platform::EventType::KeyDown || event.type == platform::EventType::KeyUp;
  if (isKey) {
    fields["characters"] = event.characters ? nlohmann::json(*event.characters) : nlohmann::json(nullptr);
  }
  std::string mods = modifierSymbols(event.flags);
  std::string text = eventTypeName(event.type);
  if (isKey) {
    text += " " + mods + (event.characters ? "\"" + *event.characters + "\"" : "(no characters)");
  } else if (event.type != platform::EventType::FlagsChanged) {
    text += " " + text::point(event.location) + (mods.empty() ? "" : " " + mods);
  } else {
    text += " " + (mods.empty() ? std::string("none") : mods);
  }
  if (!outcome.delivered) {
    text += ": passed (no tap callback)";
  } else {
    text += std::string(": ") + (outcome.dropped ? "dropped" : "passed") + ", " + std::to_string(outcome.axCalls) +
            " AX call" + (outcome.axCalls == 1 ? "" : "s");
    if (outcome.tapTime > 0) text += ", " + text::seconds(toSeconds(outcome.tapTime)) + " in the tap";
  }
  if (outcome.waited > 0) text += " (waited " + text::seconds(toSeconds(outcome.waited)) + ")";
  record("event", std::move(fields), std::move(text));
  return outcome;
}

namespace {
platform::Event mouse(platform::EventType type, Point location, platform::EventFlags flags) {
  platform::Event e;
  e.type = type;
  e.location = location;
  e.flags = flags;
  return e;
}
platform::Event key(platform::EventType type, platform::EventFlags flags, std::optional<std::string> characters) {
  platform::Event e;
  e.type = type;
  e.flags = flags;
  e.characters = std::move(characters);
  return e;
}
}  // namespace

EventOutcome SimDesktop::postMouseDown(Point location, platform::EventFlags flags) {
  return post(mouse(platform::EventType::LeftMouseDown, location, flags));
}
EventOutcome SimDesktop::postMouseUp(Point location, platform::EventFlags flags) {
  return post(mouse(platform::EventType::LeftMouseUp, location, flags));
}
EventOutcome SimDesktop::postRightMouseDown(Point location, platform::EventFlags flags) {
  return post(mouse(platform::EventType::RightMouseDown, location, flags));
}
EventOutcome SimDesktop::postRightMouseUp(Point location, platform::EventFlags flags) {
  return post(mouse(platform::EventType::RightMouseUp, location, flags));
}
EventOutcome SimDesktop::postMouseMoved(Point location, platform::EventFlags flags) {
  return post(mouse(platform::EventType::MouseMoved, location, flags));
}
EventOutcome SimDesktop::postKeyDown(platform::EventFlags flags, std::optional<std::string> characters) {
  return post(key(platform::EventType::KeyDown, flags, std::move(characters)));
}
EventOutcome SimDesktop::postKeyUp(platform::EventFlags flags, std::optional<std::string> characters) {
  return post(key(platform::EventType::KeyUp, flags, std::move(characters)));
}
EventOutcome SimDesktop::postFlagsChanged(platform::EventFlags flags) {
  platform::Event e;
  e.type = platform::EventType::FlagsChanged;
  e.flags = flags;
  return post(e);
}
EventOutcome SimDesktop::click(Point location, platform::EventFlags flags) {
  EventOutcome down = postMouseDown(location, flags);
  postMouseUp(location, flags);
  return down;
}

bool SimDesktop::trusted() const { return trustedFrom_ && queue_.nowMicros() >= *trustedFrom_; }

void SimDesktop::setTrusted(bool trusted) {
  if (trusted) {
    if (!this->trusted()) trustedFrom_ = queue_.nowMicros();
  } else {
    trustedFrom_.reset();
  }
}

void SimDesktop::grantTrustAt(double time) { trustedFrom_ = toMicros(time); }

Snapshot SimDesktop::snapshot() const {
  Snapshot snap;
  snap.time = now();
  const auto& screens = screens_.list();
  auto mainIndex = screens_.mainScreenIndex();
  for (std::size_t i = 0; i < screens.size(); ++i) {
    ScreenSnapshot s;
    s.screen = screens[i];
    s.frame = screens_.toAccessibility(screens[i].frame);
    s.visibleFrame = screens_.toAccessibility(screens[i].visibleFrame);
    s.primary = i == 0;
    s.main = mainIndex && *mainIndex == i;
    snap.screens.push_back(s);
  }
  if (frontmost_) snap.frontmostApp = frontmost_->node().id();
  std::vector<SimApp*> order;
  if (frontmost_) order.push_back(frontmost_);
  for (const auto& app : apps_) {
    if (app.get() != frontmost_) order.push_back(app.get());
  }
  for (SimApp* app : order) {
    int z = 0;
    for (SimNode* w : app->windows()) {
      WindowSnapshot ws;
      ws.id = w->id();
      ws.app = app->node().id();
      ws.frame = w->frame();
      ws.subrole = w->subrole();
      ws.title = w->title();
      ws.main = app->mainWindow() == w;
      ws.focused = app->focusedWindow() == w;
      ws.frontmostApp = app == frontmost_;
      ws.z = z++;
      auto shown = app->shownURLs(*w);
      if (!shown.empty()) ws.shownURL = shown.back();
      snap.windows.push_back(std::move(ws));
    }
  }
  return snap;
}

}  // namespace orsolin::sim
