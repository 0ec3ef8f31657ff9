#include "platform/sim/SimDesktop.h"

#include <algorithm>
#include <stdexcept>

#include "platform/Names.h"
#include "platform/sim/RecordKinds.h"
#include "platform/sim/SimNode.h"
#include "platform/sim/SimText.h"

namespace orsolin::sim {

using platform::modifierSymbols;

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
    : context_(std::move(options)),
      accessibility_(context_),
      eventTaps_(context_, accessibility_),
      workspace_(context_),
      pasteboard_(context_),
      defaults_(context_.recorder(), context_.options().defaultsStorage),
      loginItems_(context_.recorder()),
      application_(context_),
      log_(context_.recorder()),
      programQueue_(context_),
      programTaps_(context_, eventTaps_),
      platform_{accessibility_,
                programTaps_,
                workspace_,
                pasteboard_,
                screens_,
                defaults_,
                loginItems_,
                application_,
                programQueue_,
                log_,
                &platform::urlFromString} {
  eventTaps_.setPoster([this](const platform::Event& event) { deliverPosted(event); });
  pasteboard_.setPreviewCheck([this] { return defaults_.boolForKey(platform::kPasteboardPrivacyPreviewKey); });
  pasteboard_.setTapsCheck([this] { return eventTaps_.running(); });
  workspace_.setInstalled(std::string(kReaderBundleIdentifier), ReaderConfig{}.bundleURL);
}

SimDesktop::~SimDesktop() {
  // Stored element values can form cycles (a node holding an element of its
  // ancestor): the nodes let go of what they hold before the parts go.
  for (const auto& weak : context_.madeNodes()) {
    if (auto node = weak.lock()) node->releaseReferences();
  }
}

SimReader& SimDesktop::addReader(ReaderConfig config) {
  bool front = config.frontmost;
  auto& reader = static_cast<SimReader&>(
      context_.launch(std::make_unique<SimReader>(context_, std::move(config), context_.nextPid())));
  if (front) setFrontmost(&reader);
  return reader;
}

SimReader* SimDesktop::reader() const {
  for (SimApp* app : context_.applications()) {
    if (auto* r = dynamic_cast<SimReader*>(app)) return r;
  }
  return nullptr;
}

SimApp& SimDesktop::addApplication(std::optional<std::string> bundleIdentifier, std::string name,
                                   std::optional<std::string> bundleURL, std::int32_t pid) {
  if (pid == 0 || applicationWithPid(pid)) pid = context_.nextPid();
  if (name.empty()) name = bundleIdentifier.value_or("App " + std::to_string(pid));
  return context_.launch(
      std::make_unique<SimApp>(context_, std::move(bundleIdentifier), std::move(name), pid, std::move(bundleURL)));
}

void SimDesktop::terminateApplication(SimApp& app) { context_.terminate(app); }

void SimDesktop::relaunchProgram() {
  if (!context_.programRunning()) throw std::logic_error("the program has quit; it cannot be started again");
  programTaps_.endRun();
  programQueue_.endRun();
  context_.beginProgramRun();
  workspace_.endRun();
  application_.closeWindows();
  defaults_.relaunch();
}

void SimDesktop::setInputTime(std::optional<double> time) {
  inputTime_ = time ? std::optional<Micros>(toMicros(*time)) : std::nullopt;
}

EventOutcome SimDesktop::post(const platform::Event& event) {
  mainQueue().runFiredSources();
  const Micros made = inputTime_ && nowMicros() > *inputTime_ ? *inputTime_ : nowMicros();
  platform::Event stamped = event;
  stamped.timestamp = static_cast<platform::EventTimestamp>(made) * 1000;
  stamped.native = std::make_shared<SimNativeEvent>();
  return deliverAndRecord(stamped, false);
}

void SimDesktop::deliverPosted(const platform::Event& event) { deliverAndRecord(event, true); }

EventOutcome SimDesktop::deliverAndRecord(const platform::Event& event, bool posted) {
  const Micros made = static_cast<Micros>(event.timestamp / 1000);
  const Micros waited = nowMicros() > made ? nowMicros() - made : 0;
  // While some application has secure event input on, key events go to it
  // alone: no event tap sees them.
  const bool key = event.type == platform::EventType::KeyDown || event.type == platform::EventType::KeyUp;
  EventOutcome outcome = key && workspace_.secureInput() ? EventOutcome{} : eventTaps_.deliver(event);
  outcome.waited = waited;
  outcome.posted = posted;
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
  if (posted) fields["posted"] = true;
  bool isKey = event.type == platform::EventType::KeyDown || event.type == platform::EventType::KeyUp;
  if (isKey) {
    fields["characters"] = event.characters ? nlohmann::json(*event.characters) : nlohmann::json(nullptr);
    if (event.autorepeat) fields["autorepeat"] = true;
  }
  std::string mods = modifierSymbols(event.flags);
  std::string text = (posted ? "posted " : "") + eventTypeName(event.type);
  if (isKey) {
    text += " " + mods + (event.characters ? "\"" + *event.characters + "\"" : "(no characters)");
    if (event.autorepeat) text += " (repeat)";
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
  record(kinds::kEvent, std::move(fields), std::move(text));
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
  SimApp* front = frontmost();
  if (front) snap.frontmostApp = front->node().id();
  std::vector<SimApp*> order;
  if (front) order.push_back(front);
  for (SimApp* app : applications()) {
    if (app != front) order.push_back(app);
  }
  for (SimApp* app : order) {
    int z = 0;
    for (SimNode* w : app->windows()) {
      WindowSnapshot ws;
      ws.id = w->id();
      ws.app = app->node().id();
      ws.frame = w->frame();
      ws.subrole = w->text(ax::kSubrole.name);
      ws.title = w->text(ax::kTitle.name);
      ws.main = app->mainWindow() == w;
      ws.focused = app->focusedWindow() == w;
      ws.frontmostApp = app == front;
      ws.z = z++;
      auto shown = app->shownURLs(*w);
      if (!shown.empty()) ws.shownURL = shown.back();
      snap.windows.push_back(std::move(ws));
    }
  }
  return snap;
}

}  // namespace orsolin::sim
