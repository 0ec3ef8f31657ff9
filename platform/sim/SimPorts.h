// The simulated desktop's other ports: event taps, workspace, pasteboard,
// screens, unified log, defaults store, login items, application object and
// status item.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/Desktop.h"
#include "platform/Events.h"
#include "platform/Log.h"
#include "platform/Shell.h"
#include "platform/sim/SimClock.h"

namespace orsolin::sim {

class SimDesktop;

// ---------------------------------------------------------------- event taps

// What became of one posted event.
struct EventOutcome {
  // A tap callback saw the event.
  bool delivered = false;
  // A callback kept it longer than the system waits: it went on unchanged
  // and the tap was switched off.
  bool timedOut = false;
  // The callback answered none: no application receives the event.
  bool dropped = false;
  // Accessibility port calls made synchronously inside the callback.
  std::size_t axCalls = 0;
  std::vector<std::string> calls;
  // Virtual time the callbacks kept the event (the applications' answers
  // to those calls).
  Micros tapTime = 0;
  // How long the event waited for the main thread before a callback saw it.
  Micros waited = 0;
  bool passed() const { return !dropped; }
};

// A tap: its mask, callback and state.
class SimTapPort final : public platform::EventTapPort {
 public:
  std::uint64_t mask() const { return mask_; }
  bool enabled() const { return enabled_; }
  bool inRunLoop() const { return inRunLoop_; }
  bool invalidated() const { return invalidated_; }
  std::size_t number() const { return number_; }
  platform::EventTapOptions options() const { return options_; }

 private:
  friend class SimEventTaps;
  std::size_t number_ = 0;
  std::uint64_t mask_ = 0;
  platform::EventTapLocation location_{};
  platform::EventTapPlacement placement_{};
  platform::EventTapOptions options_{};
  platform::EventTapCallback callback_;
  bool enabled_ = false;
  bool inRunLoop_ = false;
  bool invalidated_ = false;
};

// Taps are refused while the Accessibility permission is missing and while
// the fault below is on. A posted event goes to the taps in creation order
// that are on the run loop, enabled and interested in its type; one that
// drops it ends the delivery. A listen-only tap cannot drop. Events outside
// every mask reach no callback.
class SimEventTaps final : public platform::EventTaps {
 public:
  explicit SimEventTaps(SimDesktop& desktop) : desktop_(desktop) {}

  std::shared_ptr<platform::EventTapPort> tapCreate(platform::EventTapLocation location,
                                                    platform::EventTapPlacement placement,
                                                    platform::EventTapOptions options, std::uint64_t eventsOfInterest,
                                                    platform::EventTapCallback callback) override;
  void addToMainRunLoop(const std::shared_ptr<platform::EventTapPort>& port) override;
  void tapEnable(platform::EventTapPort& port, bool enable) override;
  bool tapIsEnabled(platform::EventTapPort& port) override;
  // Recorded as "tap" (change "invalidated").
  void tapInvalidate(platform::EventTapPort& port) override;

  // How long the system waits for a tap's callback before it gives up on
  // it: the event goes on unchanged, the tap is disabled and its callback
  // gets the TapDisabledByTimeout notice once it has returned. No number is
  // documented; about one second is what has been measured on macOS.
  static constexpr double kCallbackTimeout = 1.0;

  // The system switches every enabled tap off without telling it (as
  // reported after sleep); tapIsEnabled then answers false.
  void disableSilently();

  // Fault: tapCreate answers none (always, or until virtual time `until`).
  void refuseTaps(bool refuse = true);
  void refuseTapsUntil(double time);
  bool refusing() const;

  // Taps created so far (refusals not counted).
  std::size_t tapCount() const { return taps_.size(); }
  std::size_t refusedCount() const { return refused_; }
  // Created, on the run loop and enabled.
  bool running() const;
  std::vector<std::shared_ptr<SimTapPort>> taps() const { return taps_; }

  // The system disables every enabled tap and sends each callback the notice
  // (TapDisabledByTimeout or TapDisabledByUserInput).
  void disableBySystem(platform::EventType reason);
  // The same for one tap.
  void disableBySystem(SimTapPort& tap, platform::EventType reason);

  // Delivers one event (SimDesktop::post records it).
  EventOutcome deliver(const platform::Event& event);

 private:
  SimDesktop& desktop_;
  std::vector<std::shared_ptr<SimTapPort>> taps_;
  bool refuseAlways_ = false;
  std::optional<Micros> refuseUntil_;
  std::size_t refused_ = 0;
};

// Names of event types as the timeline writes them: "leftMouseDown" ...
std::string eventTypeName(platform::EventType type);

// ---------------------------------------------------------------- workspace

// frontmostApplication is the desktop's frontmost application. open(url)
// records "open" and answers whether the text is a URL (urlFromString).
// openURLs hands valid URLs to the running application with that bundle
// URL and records "openURLs".
class SimWorkspace final : public platform::Workspace {
 public:
  explicit SimWorkspace(SimDesktop& desktop) : desktop_(desktop) {}
  std::optional<platform::RunningApplication> frontmostApplication() override;
  bool open(const std::string& url) override;
  void openURLs(const std::vector<std::string>& urls, const std::string& applicationURL,
                const platform::OpenConfiguration& configuration) override;

  // Fault: open answers false without recording an opening (recorded with
  // valid false).
  void failOpen(bool fail = true) { failOpen_ = fail; }

 private:
  SimDesktop& desktop_;
  bool failOpen_ = false;
};

class SimPasteboard final : public platform::Pasteboard {
 public:
  std::optional<std::string> string() override {
    ++reads_;
    return text_;
  }
  // What it holds, for the desktop's own display: not a read of the program.
  const std::optional<std::string>& peek() const { return text_; }
  // Absent: the pasteboard holds no text.
  void setString(std::optional<std::string> text) { text_ = std::move(text); }
  // How often the program read it. On recent macOS a read of the general
  // pasteboard can show the user a privacy alert, so the program reads it
  // only for a Command-V it handles.
  std::size_t reads() const { return reads_; }

 private:
  std::optional<std::string> text_;
  std::size_t reads_ = 0;
};

// Screens in bottom-left coordinates, the primary first. Default: one
// 1440 x 900 screen with a visible frame of (0, 0, 1440, 875) (menu bar at
// the top), which is also the main screen.
class SimScreens final : public platform::Screens {
 public:
  SimScreens();
  std::vector<platform::Screen> screens() override { return screens_; }
  const std::vector<platform::Screen>& list() const { return screens_; }
  std::optional<platform::Screen> mainScreen() override;

  void setScreens(std::vector<platform::Screen> screens);
  // Index into the list; absent: no main screen. An index past the end
  // counts as absent.
  void setMainScreen(std::optional<std::size_t> index) { main_ = index; }
  std::optional<std::size_t> mainScreenIndex() const { return main_; }

  // A bottom-left rectangle in accessibility coordinates (top-left origin of
  // the primary screen, y down), and back.
  platform::Rect toAccessibility(const platform::Rect& bottomLeft) const;
  platform::Rect fromAccessibility(const platform::Rect& topLeft) const;
  double primaryHeight() const;

 private:
  std::vector<platform::Screen> screens_;
  std::optional<std::size_t> main_;
};

// Every line written becomes a "log" record.
class SimLog final : public platform::LogSink {
 public:
  explicit SimLog(SimDesktop& desktop) : desktop_(desktop) {}
  void write(const std::string& subsystem, const std::string& category, platform::LogLevel level,
             const std::string& message) override;

 private:
  SimDesktop& desktop_;
};

// ---------------------------------------------------------------- defaults

// Where the persistent domain of the defaults store lives. Implementations
// never throw: a domain that cannot be read loads as an empty object, and a
// failed save keeps its reason in lastError().
class DefaultsStorage {
 public:
  virtual ~DefaultsStorage() = default;
  // The domain as last saved: a JSON object (empty when nothing was saved).
  virtual nlohmann::json load() = 0;
  virtual void save(const nlohmann::json& domain) = 0;
  // A save after `key` was written (set, or removed when the domain lacks
  // it): that key is saved even when its value is the one last seen.
  virtual void saveKey(const nlohmann::json& domain, const std::string& key) {
    (void)key;
    save(domain);
  }
  // The reason of the last failed load or save, cleared by a successful one.
  virtual std::optional<std::string> lastError() const { return std::nullopt; }
};

// Keeps the domain in memory (the default).
class MemoryDefaultsStorage final : public DefaultsStorage {
 public:
  explicit MemoryDefaultsStorage(nlohmann::json domain = nlohmann::json::object()) : domain_(std::move(domain)) {}
  nlohmann::json load() override { return domain_; }
  void save(const nlohmann::json& domain) override {
    domain_ = domain;
    ++saves_;
  }
  std::size_t saves() const { return saves_; }

 private:
  nlohmann::json domain_;
  std::size_t saves_ = 0;
};

// UserDefaults: the persistent domain (loaded from the storage at creation,
// saved after every write) over the registration layer (never saved).
// Reads take the domain's value, else the registered one, and follow
// Foundation:
//   boolForKey: a Boolean as is; a number: not zero; a text: NSString
//     boolValue (after spaces, an optional sign and zeros, the first
//     character is one of "YtTy" or a digit 1-9: "YES", "true", "1"); else false.
//   stringForKey: a text as is; a number as its decimal text; a Boolean as
//     "1" or "0"; else absent.
class SimDefaults final : public platform::UserDefaults {
 public:
  SimDefaults(SimDesktop& desktop, std::shared_ptr<DefaultsStorage> storage);

  void registerDefaults(const std::vector<std::pair<std::string, platform::DefaultsValue>>& defaults) override;
  bool boolForKey(const std::string& key) override;
  std::optional<std::string> stringForKey(const std::string& key) override;
  void set(const platform::DefaultsValue& value, const std::string& key) override;

  // A change from outside the program ("defaults write"): any JSON value;
  // null removes the key. Saved and recorded (by "scenario").
  void setExternal(const std::string& key, const nlohmann::json& value);
  // The domain's value, else the registered one; null when neither.
  nlohmann::json value(const std::string& key) const;
  const nlohmann::json& persistentDomain() const { return domain_; }
  const nlohmann::json& registered() const { return registered_; }
  // Replaces the storage and reloads the domain from it (a relaunch).
  void setStorage(std::shared_ptr<DefaultsStorage> storage);
  // Forgets the registration layer (a relaunch) and reloads the domain.
  void relaunch();
  std::size_t writes() const { return writes_; }

  static bool foundationBool(const nlohmann::json& value);
  static std::optional<std::string> foundationString(const nlohmann::json& value);

 private:
  void load();
  // Saves the domain after `key` was written.
  void save(const std::string& key);

  SimDesktop& desktop_;
  std::shared_ptr<DefaultsStorage> storage_;
  nlohmann::json domain_ = nlohmann::json::object();
  nlohmann::json registered_ = nlohmann::json::object();
  std::size_t writes_ = 0;
};

// ---------------------------------------------------------------- login item

// SMAppService.mainApp. A successful register makes the status
// registerOutcome (default Enabled), a successful unregister NotRegistered;
// a failure changes nothing and answers its text.
class SimLoginItems final : public platform::LoginItemService {
 public:
  explicit SimLoginItems(SimDesktop& desktop) : desktop_(desktop) {}

  platform::LoginItemStatus status() override { return status_; }
  std::optional<std::string> registerApp() override;
  std::optional<std::string> unregisterApp() override;

  void setStatus(platform::LoginItemStatus status) { status_ = status; }
  // Absent: the call succeeds.
  void failRegister(std::optional<std::string> error) { registerError_ = std::move(error); }
  void failUnregister(std::optional<std::string> error) { unregisterError_ = std::move(error); }
  void setRegisterOutcome(platform::LoginItemStatus status) { registerOutcome_ = status; }

  std::size_t registerCalls() const { return registerCalls_; }
  std::size_t unregisterCalls() const { return unregisterCalls_; }

 private:
  SimDesktop& desktop_;
  platform::LoginItemStatus status_ = platform::LoginItemStatus::NotRegistered;
  platform::LoginItemStatus registerOutcome_ = platform::LoginItemStatus::Enabled;
  std::optional<std::string> registerError_;
  std::optional<std::string> unregisterError_;
  std::size_t registerCalls_ = 0;
  std::size_t unregisterCalls_ = 0;
};

std::string loginItemStatusName(platform::LoginItemStatus status);

// ---------------------------------------------------------------- application

class SimStatusItem final : public platform::StatusItem {
 public:
  SimStatusItem(SimDesktop& desktop, double length, bool hasButton)
      : desktop_(desktop), length_(length), hasButton_(hasButton) {}

  bool hasButton() override { return hasButton_; }
  // Recorded; ignored when there is no button.
  void setButtonImage(const std::string& systemSymbolName, const std::string& accessibilityDescription) override;
  void setMenu(std::shared_ptr<platform::Menu> menu) override;

  double length() const { return length_; }
  const std::optional<std::string>& symbol() const { return symbol_; }
  const std::optional<std::string>& imageDescription() const { return description_; }
  std::shared_ptr<platform::Menu> menu() const { return menu_; }

 private:
  SimDesktop& desktop_;
  double length_;
  bool hasButton_;
  std::optional<std::string> symbol_;
  std::optional<std::string> description_;
  std::shared_ptr<platform::Menu> menu_;
};

// NSApplication and the main bundle. sendAction("terminate:") records "quit",
// marks the program terminated and stops its main queue; other actions are
// recorded as "sendAction". The information dictionary defaults to
// CFBundleShortVersionString = the project version, CFBundleVersion = "1",
// OrsolinGitCommit = the source revision (when the build knows it).
class SimApplication final : public platform::Application {
 public:
  explicit SimApplication(SimDesktop& desktop);

  void setActivationPolicy(platform::ActivationPolicy policy) override;
  std::shared_ptr<platform::StatusItem> statusItem(double length) override;
  std::optional<platform::InfoDictionary> infoDictionary() override { return info_; }
  void sendAction(const std::string& action) override;

  // --- scripting
  // Whether status items made from now on have a button (default true).
  void setStatusItemsHaveButton(bool has) { statusItemsHaveButton_ = has; }
  // Absent: the bundle has no information dictionary.
  void setInfoDictionary(std::optional<platform::InfoDictionary> info) { info_ = std::move(info); }
  std::optional<platform::ActivationPolicy> activationPolicy() const { return policy_; }
  // The last status item made, or null.
  SimStatusItem* statusItem() const { return statusItems_.empty() ? nullptr : statusItems_.back().get(); }
  std::size_t statusItemCount() const { return statusItems_.size(); }

  // The user clicks the status item: the menu's delegate gets
  // menuNeedsUpdate, then the menu is rendered (renderMenu) and recorded as
  // "menu". Empty when there is no status item or no menu.
  std::vector<std::string> openStatusMenu();
  // The user opens the menu (as above) and chooses the item at the path of
  // titles (submenus by their item's title): its perform(item), or when it
  // has none, sendAction(action). False, with the reason in `error`, when the
  // path names no item, a separator, a disabled item or a submenu.
  bool chooseMenuItem(const std::vector<std::string>& path, std::string* error = nullptr);
  // The user types a key equivalent (e.g. "q" for ⌘Q) while the menu is
  // open: the enabled item with that key equivalent is chosen.
  bool pressKeyEquivalent(const std::string& key, std::string* error = nullptr);

  bool terminated() const { return terminated_; }

  // One line per item: the indent (four spaces per submenu level), "✓ " or
  // two spaces, the title, "  ⌘" + the upper-cased key equivalent when it
  // has one, " (disabled)" when disabled, " ▸" when it has a submenu, whose
  // items follow; a separator is the indent and "---".
  static std::vector<std::string> renderMenu(const platform::Menu& menu);

 private:
  bool perform(const platform::MenuItem& item, const std::vector<std::string>& path);

  SimDesktop& desktop_;
  std::optional<platform::ActivationPolicy> policy_;
  std::vector<std::shared_ptr<SimStatusItem>> statusItems_;
  bool statusItemsHaveButton_ = true;
  std::optional<platform::InfoDictionary> info_;
  bool terminated_ = false;
};

}  // namespace orsolin::sim
