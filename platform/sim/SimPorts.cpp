#include "platform/sim/SimPorts.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "platform/Platform.h"
#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimText.h"

#ifndef ORSOLIN_VERSION
#define ORSOLIN_VERSION "0.0.0"
#endif
#ifndef ORSOLIN_GIT_COMMIT
#define ORSOLIN_GIT_COMMIT ""
#endif

namespace orsolin::sim {

using platform::EventType;

namespace {
std::string hex(std::uint64_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%llX", static_cast<unsigned long long>(v));
  return buf;
}

bool inMask(std::uint64_t mask, EventType type) {
  auto bit = static_cast<std::uint32_t>(type);
  return bit < 64 && (mask & (std::uint64_t{1} << bit)) != 0;
}
}  // namespace

// ---------------------------------------------------------------- event taps

std::string eventTypeName(EventType type) {
  switch (type) {
    case EventType::Null: return "null";
    case EventType::LeftMouseDown: return "leftMouseDown";
    case EventType::LeftMouseUp: return "leftMouseUp";
    case EventType::RightMouseDown: return "rightMouseDown";
    case EventType::RightMouseUp: return "rightMouseUp";
    case EventType::MouseMoved: return "mouseMoved";
    case EventType::KeyDown: return "keyDown";
    case EventType::KeyUp: return "keyUp";
    case EventType::FlagsChanged: return "flagsChanged";
    case EventType::TapDisabledByTimeout: return "tapDisabledByTimeout";
    case EventType::TapDisabledByUserInput: return "tapDisabledByUserInput";
  }
  return "type" + std::to_string(static_cast<std::uint32_t>(type));
}

std::shared_ptr<platform::EventTapPort> SimEventTaps::tapCreate(platform::EventTapLocation location,
                                                                platform::EventTapPlacement placement,
                                                                platform::EventTapOptions options,
                                                                std::uint64_t eventsOfInterest,
                                                                platform::EventTapCallback callback) {
  if (!desktop_.trusted() || refusing()) {
    ++refused_;
    std::string reason = desktop_.trusted() ? "refused by the system" : "no Accessibility permission";
    desktop_.record("tap", {{"change", "refused"}, {"mask", hex(eventsOfInterest)}, {"reason", reason}},
                    "event tap refused: " + reason);
    return nullptr;
  }
  auto port = std::make_shared<SimTapPort>();
  port->number_ = taps_.size() + 1;
  port->mask_ = eventsOfInterest;
  port->location_ = location;
  port->placement_ = placement;
  port->options_ = options;
  port->callback_ = std::move(callback);
  taps_.push_back(port);
  desktop_.record("tap",
                  {{"change", "created"},
                   {"tap", port->number_},
                   {"mask", hex(eventsOfInterest)},
                   {"location", static_cast<int>(location)},
                   {"placement", static_cast<int>(placement)},
                   {"options", static_cast<int>(options)}},
                  "event tap " + std::to_string(port->number_) + " created, mask " + hex(eventsOfInterest));
  return port;
}

void SimEventTaps::addToMainRunLoop(const std::shared_ptr<platform::EventTapPort>& port) {
  auto* tap = dynamic_cast<SimTapPort*>(port.get());
  if (!tap) return;
  tap->inRunLoop_ = true;
  desktop_.record("tap", {{"change", "runLoop"}, {"tap", tap->number_}},
                  "event tap " + std::to_string(tap->number_) + " added to the main run loop");
}

void SimEventTaps::tapEnable(platform::EventTapPort& port, bool enable) {
  auto* tap = dynamic_cast<SimTapPort*>(&port);
  if (!tap) return;
  tap->enabled_ = enable;
  desktop_.record("tap", {{"change", enable ? "enabled" : "disabled"}, {"tap", tap->number_}},
                  "event tap " + std::to_string(tap->number_) + (enable ? " enabled" : " disabled"));
}

bool SimEventTaps::tapIsEnabled(platform::EventTapPort& port) {
  auto* tap = dynamic_cast<SimTapPort*>(&port);
  return tap && tap->enabled_ && !tap->invalidated_;
}

void SimEventTaps::tapInvalidate(platform::EventTapPort& port) {
  auto* tap = dynamic_cast<SimTapPort*>(&port);
  if (!tap || tap->invalidated_) return;
  tap->invalidated_ = true;
  tap->enabled_ = false;
  tap->inRunLoop_ = false;
  desktop_.record("tap", {{"change", "invalidated"}, {"tap", tap->number_}},
                  "event tap " + std::to_string(tap->number_) + " removed");
}

void SimEventTaps::disableSilently() {
  for (auto& tap : taps_) {
    if (!tap->enabled_ || tap->invalidated_) continue;
    tap->enabled_ = false;
    desktop_.record("tap", {{"change", "disabledSilently"}, {"tap", tap->number_}},
                    "event tap " + std::to_string(tap->number_) + " switched off by the system without a notice");
  }
}

void SimEventTaps::refuseTaps(bool refuse) {
  refuseAlways_ = refuse;
  if (!refuse) refuseUntil_.reset();
}

void SimEventTaps::refuseTapsUntil(double time) { refuseUntil_ = toMicros(time); }

bool SimEventTaps::refusing() const {
  return refuseAlways_ || (refuseUntil_ && desktop_.nowMicros() < *refuseUntil_);
}

bool SimEventTaps::running() const {
  return std::any_of(taps_.begin(), taps_.end(), [](const auto& t) { return t->inRunLoop_ && t->enabled_; });
}

void SimEventTaps::disableBySystem(EventType reason) {
  auto taps = taps_;
  for (auto& tap : taps) disableBySystem(*tap, reason);
}

void SimEventTaps::disableBySystem(SimTapPort& tap, EventType reason) {
  if (!tap.enabled_ || !tap.inRunLoop_) return;
  tap.enabled_ = false;
  desktop_.record("tap", {{"change", "disabledBySystem"}, {"tap", tap.number_}, {"reason", eventTypeName(reason)}},
                  "event tap " + std::to_string(tap.number_) + " disabled by the system (" + eventTypeName(reason) +
                      ")");
  if (!desktop_.programRunning() || !tap.callback_) return;
  platform::Event notice;
  notice.type = reason;
  tap.callback_(reason, &notice);
}

EventOutcome SimEventTaps::deliver(const platform::Event& event) {
  EventOutcome outcome;
  if (!desktop_.programRunning()) return outcome;
  auto& ax = desktop_.accessibility();
  auto taps = taps_;
  for (auto& tap : taps) {
    if (!tap->inRunLoop_ || !tap->enabled_ || !inMask(tap->mask_, event.type) || !tap->callback_) continue;
    outcome.delivered = true;
    if (!desktop_.trusted() && tap->options_ != platform::EventTapOptions::ListenOnly) {
      // The permission is gone but the active tap is still in the event's
      // path: the system holds the event (every application's input
      // freezes) until it gives up on the tap, then lets it through.
      desktop_.mainQueue().spend(toMicros(kCallbackTimeout));
      outcome.tapTime += toMicros(kCallbackTimeout);
      outcome.timedOut = true;
      disableBySystem(*tap, EventType::TapDisabledByTimeout);
      continue;
    }
    platform::Event copy = event;
    ax.beginCapture();
    const Micros entered = desktop_.nowMicros();
    platform::Event* answer = tap->callback_(event.type, &copy);
    const Micros kept = desktop_.nowMicros() - entered;
    outcome.tapTime += kept;
    auto calls = ax.endCapture();
    outcome.axCalls += calls.size();
    outcome.calls.insert(outcome.calls.end(), calls.begin(), calls.end());
    if (kept > toMicros(kCallbackTimeout)) {
      // The system stopped waiting: the event went on as it was, whatever
      // the callback answered, and the tap is off until it is enabled again.
      outcome.timedOut = true;
      disableBySystem(*tap, EventType::TapDisabledByTimeout);
      continue;
    }
    if (!answer && tap->options_ != platform::EventTapOptions::ListenOnly) {
      outcome.dropped = true;
      break;
    }
  }
  return outcome;
}

// ---------------------------------------------------------------- workspace

std::optional<platform::RunningApplication> SimWorkspace::frontmostApplication() {
  SimApp* app = desktop_.frontmost();
  if (!app) return std::nullopt;
  return app->running();
}

bool SimWorkspace::open(const std::string& url) {
  bool isURL = platform::urlFromString(url).has_value();
  bool opened = isURL && !failOpen_;
  std::string handler = url.rfind("http:", 0) == 0 || url.rfind("https:", 0) == 0 ? "browser" : "default";
  desktop_.record("open", {{"url", url}, {"valid", opened}, {"handler", handler}},
                  opened ? "opens " + url + " in the " + (handler == "browser" ? "browser" : "default handler")
                         : "cannot open " + url);
  return opened;
}

void SimWorkspace::openURLs(const std::vector<std::string>& urls, const std::string& applicationURL,
                            const platform::OpenConfiguration& configuration) {
  SimApp* app = desktop_.applicationWithBundleURL(applicationURL);
  std::vector<std::string> valid;
  for (const auto& url : urls) {
    if (platform::urlFromString(url)) valid.push_back(url);
  }
  SimNode* window = app && !valid.empty() ? app->windowForNextURL() : nullptr;
  std::string joined;
  for (const auto& url : urls) joined += (joined.empty() ? "" : ", ") + url;
  std::string appName = app ? app->node().id() : std::string();
  desktop_.record("openURLs",
                  {{"urls", urls},
                   {"applicationURL", applicationURL},
                   {"app", app ? nlohmann::json(appName) : nlohmann::json(nullptr)},
                   {"window", window ? nlohmann::json(window->id()) : nlohmann::json(nullptr)},
                   {"activates", configuration.activates}},
                  app ? appName + " opens " + joined + (window ? " in " + window->id() : "")
                      : "no application at " + applicationURL + " to open " + joined);
  if (!app || valid.empty()) return;
  app->openURLs(valid);
  if (configuration.activates) desktop_.setFrontmost(app);
}

// ---------------------------------------------------------------- screens

SimScreens::SimScreens() {
  screens_.push_back(platform::Screen{Rect(0, 0, 1440, 900), Rect(0, 0, 1440, 875)});
  main_ = 0;
}

std::optional<platform::Screen> SimScreens::mainScreen() {
  if (!main_ || *main_ >= screens_.size()) return std::nullopt;
  return screens_[*main_];
}

void SimScreens::setScreens(std::vector<platform::Screen> screens) { screens_ = std::move(screens); }

double SimScreens::primaryHeight() const { return screens_.empty() ? 0 : screens_.front().frame.height(); }

platform::Rect SimScreens::toAccessibility(const Rect& r) const {
  return Rect(r.minX(), primaryHeight() - r.maxY(), r.width(), r.height());
}

platform::Rect SimScreens::fromAccessibility(const Rect& r) const {
  return Rect(r.minX(), primaryHeight() - r.maxY(), r.width(), r.height());
}

// ---------------------------------------------------------------- log

void SimLog::write(const std::string& subsystem, const std::string& category, platform::LogLevel level,
                   const std::string& message) {
  const char* levelName = level == platform::LogLevel::Error ? "error" : "info";
  desktop_.record("log", {{"subsystem", subsystem}, {"category", category}, {"level", levelName}, {"message", message}},
                  category + " " + levelName + ": " + message);
}

// ---------------------------------------------------------------- defaults

namespace {
nlohmann::json toJson(const platform::DefaultsValue& value) {
  if (const bool* b = std::get_if<bool>(&value)) return *b;
  return std::get<std::string>(value);
}
std::string shown(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}
}  // namespace

SimDefaults::SimDefaults(SimDesktop& desktop, std::shared_ptr<DefaultsStorage> storage)
    : desktop_(desktop), storage_(storage ? std::move(storage) : std::make_shared<MemoryDefaultsStorage>()) {
  load();
}

void SimDefaults::load() {
  nlohmann::json domain = storage_->load();
  if (auto error = storage_->lastError()) {
    desktop_.record("defaults.error", {{"message", *error}}, "defaults not loaded: " + *error);
  }
  if (!domain.is_object()) {
    if (!domain.is_null()) {
      desktop_.record("defaults.error", {{"message", "stored domain is not an object"}},
                      "defaults not loaded: stored domain is not an object");
    }
    domain = nlohmann::json::object();
  }
  domain_ = std::move(domain);
}

void SimDefaults::save(const std::string& key) {
  storage_->saveKey(domain_, key);
  if (auto error = storage_->lastError()) {
    desktop_.record("defaults.error", {{"message", *error}}, "defaults not saved: " + *error);
  }
}

void SimDefaults::registerDefaults(const std::vector<std::pair<std::string, platform::DefaultsValue>>& defaults) {
  nlohmann::json keys = nlohmann::json::object();
  std::string text;
  for (const auto& [key, value] : defaults) {
    registered_[key] = toJson(value);
    keys[key] = toJson(value);
    text += (text.empty() ? "" : ", ") + key + "=" + shown(keys[key]);
  }
  desktop_.record("defaults.register", {{"keys", keys}}, "registered " + text);
}

nlohmann::json SimDefaults::value(const std::string& key) const {
  if (auto it = domain_.find(key); it != domain_.end()) return *it;
  if (auto it = registered_.find(key); it != registered_.end()) return *it;
  return nullptr;
}

bool SimDefaults::foundationBool(const nlohmann::json& value) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number_integer()) return value.get<std::int64_t>() != 0;
  if (value.is_number_unsigned()) return value.get<std::uint64_t>() != 0;
  if (value.is_number_float()) return value.get<double>() != 0.0;
  if (!value.is_string()) return false;
  const auto& s = value.get_ref<const std::string&>();
  std::size_t i = 0;
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  while (i < s.size() && s[i] == '0') ++i;
  if (i >= s.size()) return false;
  char c = s[i];
  return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

std::optional<std::string> SimDefaults::foundationString(const nlohmann::json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_boolean()) return value.get<bool>() ? "1" : "0";
  if (value.is_number()) return value.dump();
  return std::nullopt;
}

bool SimDefaults::boolForKey(const std::string& key) { return foundationBool(value(key)); }

std::optional<std::string> SimDefaults::stringForKey(const std::string& key) { return foundationString(value(key)); }

void SimDefaults::set(const platform::DefaultsValue& value, const std::string& key) {
  domain_[key] = toJson(value);
  ++writes_;
  desktop_.record("defaults.set", {{"key", key}, {"value", domain_[key]}, {"by", "program"}},
                  key + " = " + shown(domain_[key]));
  save(key);
}

void SimDefaults::setExternal(const std::string& key, const nlohmann::json& value) {
  if (value.is_null()) {
    domain_.erase(key);
  } else {
    domain_[key] = value;
  }
  desktop_.record("defaults.set", {{"key", key}, {"value", value}, {"by", "scenario"}},
                  key + (value.is_null() ? " removed" : " = " + shown(value)) + " (from outside)");
  save(key);
}

void SimDefaults::setStorage(std::shared_ptr<DefaultsStorage> storage) {
  storage_ = storage ? std::move(storage) : std::make_shared<MemoryDefaultsStorage>();
  load();
}

void SimDefaults::relaunch() {
  registered_ = nlohmann::json::object();
  load();
}

// ---------------------------------------------------------------- login item

std::string loginItemStatusName(platform::LoginItemStatus status) {
  switch (status) {
    case platform::LoginItemStatus::NotRegistered: return "notRegistered";
    case platform::LoginItemStatus::Enabled: return "enabled";
    case platform::LoginItemStatus::RequiresApproval: return "requiresApproval";
    case platform::LoginItemStatus::NotFound: return "notFound";
  }
  return "unknown";
}

std::optional<std::string> SimLoginItems::registerApp() {
  ++registerCalls_;
  if (!registerError_) status_ = registerOutcome_;
  desktop_.record("loginItem",
                  {{"call", "register"},
                   {"error", registerError_ ? nlohmann::json(*registerError_) : nlohmann::json(nullptr)},
                   {"status", loginItemStatusName(status_)}},
                  registerError_ ? "login item register failed: " + *registerError_
                                 : "login item registered (" + loginItemStatusName(status_) + ")");
  return registerError_;
}

std::optional<std::string> SimLoginItems::unregisterApp() {
  ++unregisterCalls_;
  if (!unregisterError_) status_ = platform::LoginItemStatus::NotRegistered;
  desktop_.record("loginItem",
                  {{"call", "unregister"},
                   {"error", unregisterError_ ? nlohmann::json(*unregisterError_) : nlohmann::json(nullptr)},
                   {"status", loginItemStatusName(status_)}},
                  unregisterError_ ? "login item unregister failed: " + *unregisterError_ : "login item unregistered");
  return unregisterError_;
}

// ---------------------------------------------------------------- application

void SimStatusItem::setButtonImage(const std::string& systemSymbolName, const std::string& accessibilityDescription) {
  if (!hasButton_) {
    desktop_.record("statusItem", {{"change", "image"}, {"ignored", true}}, "status item has no button; image ignored");
    return;
  }
  symbol_ = systemSymbolName;
  description_ = accessibilityDescription;
  desktop_.record("statusItem",
                  {{"change", "image"}, {"symbol", systemSymbolName}, {"description", accessibilityDescription}},
                  "status item image: symbol \"" + systemSymbolName + "\", description \"" +
                      accessibilityDescription + "\"");
}

void SimStatusItem::setMenu(std::shared_ptr<platform::Menu> menu) {
  menu_ = std::move(menu);
  desktop_.record("statusItem", {{"change", "menu"}, {"items", menu_ ? menu_->items.size() : 0}},
                  menu_ ? "status item menu attached" : "status item menu removed");
}

SimApplication::SimApplication(SimDesktop& desktop) : desktop_(desktop) {
  platform::InfoDictionary info;
  info["CFBundleShortVersionString"] = std::string(ORSOLIN_VERSION);
  info["CFBundleVersion"] = std::string("1");
  std::string commit = ORSOLIN_GIT_COMMIT;
  if (!commit.empty()) info["OrsolinGitCommit"] = commit;
  info_ = std::move(info);
}

void SimApplication::setActivationPolicy(platform::ActivationPolicy policy) {
  policy_ = policy;
  const char* name = policy == platform::ActivationPolicy::Regular     ? "regular"
                     : policy == platform::ActivationPolicy::Accessory ? "accessory"
                                                                       : "prohibited";
  desktop_.record("activationPolicy", {{"policy", name}}, std::string("activation policy ") + name);
}

std::shared_ptr<platform::StatusItem> SimApplication::statusItem(double length) {
  auto item = std::make_shared<SimStatusItem>(desktop_, length, statusItemsHaveButton_);
  statusItems_.push_back(item);
  desktop_.record("statusItem", {{"change", "created"}, {"length", length}, {"hasButton", statusItemsHaveButton_}},
                  "status item created" + std::string(statusItemsHaveButton_ ? "" : " (without button)"));
  return item;
}

void SimApplication::sendAction(const std::string& action) {
  if (action == "terminate:") {
    if (terminated_) return;
    terminated_ = true;
    desktop_.record("quit", nlohmann::json::object(), "the program quit");
    desktop_.mainQueue().stopProgram();
    return;
  }
  desktop_.record("sendAction", {{"action", action}}, "action " + action + " sent to the application");
}

std::vector<std::string> SimApplication::renderMenu(const platform::Menu& menu) {
  std::vector<std::string> lines;
  auto render = [&lines](auto& self, const platform::Menu& m, int depth) -> void {
    std::string indent(static_cast<std::size_t>(depth) * 4, ' ');
    for (const auto& item : m.items) {
      if (item.isSeparator) {
        lines.push_back(indent + "---");
        continue;
      }
      std::string line = indent + (item.state ? "✓ " : "  ") + item.title;
      if (!item.keyEquivalent.empty()) {
        std::string key = item.keyEquivalent;
        for (auto& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        line += "  ⌘" + key;
      }
      if (!item.enabled) line += " (disabled)";
      if (item.submenu) line += " ▸";
      lines.push_back(line);
      if (item.submenu) self(self, *item.submenu, depth + 1);
    }
  };
  render(render, menu, 0);
  return lines;
}

std::vector<std::string> SimApplication::openStatusMenu() {
  SimStatusItem* item = statusItem();
  auto menu = item ? item->menu() : nullptr;
  if (terminated_ || !menu) {
    desktop_.record("menu", {{"lines", nlohmann::json::array()}, {"open", false}},
                    terminated_ ? "no status menu: the program has quit" : "no status menu to open");
    return {};
  }
  if (menu->delegate) menu->delegate->menuNeedsUpdate(*menu);
  auto lines = renderMenu(*menu);
  std::string text = "status menu:";
  for (const auto& line : lines) text += "\n    " + line;
  desktop_.record("menu", {{"lines", lines}, {"open", true}}, text);
  return lines;
}

bool SimApplication::perform(const platform::MenuItem& item, const std::vector<std::string>& path) {
  // A copy: the action may rebuild the menu the item lives in.
  platform::MenuItem chosen = item;
  std::string joined;
  for (const auto& p : path) joined += (joined.empty() ? "" : " > ") + p;
  desktop_.record("menu.choose", {{"path", path}, {"action", chosen.action}}, "chose " + joined);
  if (chosen.perform) {
    chosen.perform(chosen);
  } else if (!chosen.action.empty()) {
    sendAction(chosen.action);
  }
  return true;
}

bool SimApplication::chooseMenuItem(const std::vector<std::string>& path, std::string* error) {
  auto fail = [error](std::string why) {
    if (error) *error = std::move(why);
    return false;
  };
  if (path.empty()) return fail("empty menu path");
  if (terminated_) return fail("the program has quit");
  openStatusMenu();
  SimStatusItem* item = statusItem();
  auto menu = item ? item->menu() : nullptr;
  if (!menu) return fail("there is no status menu");
  const platform::Menu* current = menu.get();
  for (std::size_t i = 0; i < path.size(); ++i) {
    auto it = std::find_if(current->items.begin(), current->items.end(), [&](const platform::MenuItem& m) {
      return !m.isSeparator && m.title == path[i];
    });
    if (it == current->items.end()) return fail("no menu item \"" + path[i] + "\"");
    if (i + 1 < path.size()) {
      if (!it->submenu) return fail("\"" + path[i] + "\" has no submenu");
      current = it->submenu.get();
      continue;
    }
    if (!it->enabled) return fail("\"" + path[i] + "\" is disabled");
    if (it->submenu) return fail("\"" + path[i] + "\" opens a submenu");
    return perform(*it, path);
  }
  return fail("no menu item");
}

bool SimApplication::pressKeyEquivalent(const std::string& key, std::string* error) {
  auto fail = [error](std::string why) {
    if (error) *error = std::move(why);
    return false;
  };
  if (terminated_) return fail("the program has quit");
  openStatusMenu();
  SimStatusItem* item = statusItem();
  auto menu = item ? item->menu() : nullptr;
  if (!menu) return fail("there is no status menu");
  for (const auto& m : menu->items) {
    if (!m.isSeparator && m.enabled && !m.keyEquivalent.empty() && m.keyEquivalent == key) {
      return perform(m, {m.title});
    }
  }
  return fail("no enabled item with the key equivalent \"" + key + "\"");
}

}  // namespace orsolin::sim
