// The port classes of the macOS back end, each over the one system service it
// stands for. Objective-C++ only (they hold Objective-C objects); the program
// sees them through platform::Platform. Main thread only, like the program.
#pragma once

#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Platform.h"
#include "platform/macos/CFRef.h"
#include "platform/macos/Frameworks.h"

namespace orsolin::macos {

// -------------------------------------------------------------------- texts

// The UTF-8 of a string, read as stringFromCF reads it; absent for nil.
std::optional<std::string> text(NSString* string);
// A string of UTF-8 text; nil when the text is not valid UTF-8.
NSString* nsString(std::string_view text);

// ------------------------------------------------------------------- clock

// Mach ticks in nanoseconds, and the uptime clock (CLOCK_UPTIME_RAW) that
// event time stamps and the log file's lines are on.
platform::EventTimestamp ticksToNanoseconds(uint64_t ticks);
platform::EventTimestamp uptimeNanoseconds();
// The same clock in seconds: the end-to-end lane's records are on it.
inline double uptimeSeconds() { return static_cast<double>(uptimeNanoseconds()) / 1e9; }

// ----------------------------------------------------------- accessibility

// An element of the port over a retained AXUIElementRef; equal by CFEqual.
class AXElementHandle final : public platform::ElementHandle {
 public:
  explicit AXElementHandle(CFRef<AXUIElementRef> ref) : ref_(std::move(ref)) {}
  bool isEqual(const platform::ElementHandle& other) const override;
  std::size_t hash() const override { return ref_ ? static_cast<std::size_t>(CFHash(ref_.get())) : 0; }
  AXUIElementRef ref() const { return ref_.get(); }

 private:
  CFRef<AXUIElementRef> ref_;
};

// A port element for a reference the caller owns; empty for null.
platform::Element adoptElement(AXUIElementRef ref);
// The AXUIElementRef of a port element, or null when it has none.
AXUIElementRef elementRef(const platform::Element& element);

// A Core Foundation value as the port types it, by its CFGetTypeID: element,
// text, integer, Boolean, list, URL, AXValue, or OtherValue with the type's
// name. Lists nested deeper than kMaxValueDepth read as OtherValue.
inline constexpr int kMaxValueDepth = 16;
platform::AXAttributeValue valueFromCF(CFTypeRef value, int depth = 0);
// The Core Foundation object for a port value; null for OtherValue, which
// nothing can be made of.
CFRef<CFTypeRef> valueToCF(const platform::AXAttributeValue& value);
// UTF-8 of a CFString (utf8FromUTF16): a lone UTF-16 surrogate becomes "?",
// one unit for one unit, so that UTF-16 ranges of the text stay true.
std::string stringFromCF(CFStringRef string);
CFRef<CFStringRef> stringToCF(std::string_view text);

class MacAccessibility final : public platform::Accessibility {
 public:
  bool isProcessTrusted() override;
  bool isProcessTrustedWithOptions(bool prompt) override;
  platform::Element createSystemWide() override;
  platform::Element createApplication(std::int32_t pid) override;
  platform::AXError copyAttributeValue(const platform::Element& element, std::string_view attribute,
                                       std::optional<platform::AXAttributeValue>& value) override;
  platform::AXError copyParameterizedAttributeValue(const platform::Element& element, std::string_view attribute,
                                                    const platform::AXAttributeValue& parameter,
                                                    std::optional<platform::AXAttributeValue>& value) override;
  platform::AXError copyMultipleAttributeValues(
      const platform::Element& element, const std::vector<std::string>& attributes,
      std::vector<std::optional<platform::AXAttributeValue>>& values) override;
  platform::AXError copyElementAtPosition(const platform::Element& application, float x, float y,
                                          std::optional<platform::Element>& element) override;
  platform::AXError setAttributeValue(const platform::Element& element, std::string_view attribute,
                                      const platform::AXAttributeValue& value) override;
  platform::AXError performAction(const platform::Element& element, std::string_view action) override;
  std::optional<platform::AXAttributeValue> valueCreate(const platform::AXValue& value) override;
  platform::AXError setMessagingTimeout(const platform::Element& element, float timeoutInSeconds) override;
  platform::AXError observerCreate(std::int32_t pid, platform::ObserverCallback callback,
                                   std::shared_ptr<platform::Observer>& observer) override;
  platform::AXError observerAddNotification(platform::Observer& observer, const platform::Element& element,
                                            std::string_view notification) override;
  platform::AXError observerRemoveNotification(platform::Observer& observer, const platform::Element& element,
                                               std::string_view notification) override;
  void observerAddToMainRunLoop(const std::shared_ptr<platform::Observer>& observer) override;
  void observerRemoveFromMainRunLoop(platform::Observer& observer) override;
};

// An AXObserver and the port's callback. The system calls back into this
// object (the refcon of every registration), so it takes its source off the
// run loop before it goes.
class MacObserver final : public platform::Observer {
 public:
  explicit MacObserver(platform::ObserverCallback callback) : callback_(std::move(callback)) {}
  ~MacObserver() override { removeSource(); }

 private:
  friend class MacAccessibility;
  friend void observerCallback(AXObserverRef observer, AXUIElementRef element, CFStringRef notification, void* refcon);
  void removeSource();

  platform::ObserverCallback callback_;
  CFRef<AXObserverRef> observer_;
  bool inRunLoop_ = false;
};

void observerCallback(AXObserverRef observer, AXUIElementRef element, CFStringRef notification, void* refcon);

// --------------------------------------------------------------- event taps

// The tap's mach port and run-loop source. The tap calls back into this
// object, so it disables and removes the tap before it goes.
class MacEventTapPort final : public platform::EventTapPort {
 public:
  explicit MacEventTapPort(platform::EventTapCallback callback) : callback_(std::move(callback)) {}
  ~MacEventTapPort() override;

 private:
  friend class MacEventTaps;
  friend CGEventRef tapCallback(CGEventTapProxy proxy, CGEventType type, CGEventRef event, void* info);
  // Disables the tap, invalidates its port and takes its source off the run
  // loop; the callback is not called again.
  void remove();

  platform::EventTapCallback callback_;
  CFRef<CFMachPortRef> port_;
  CFRef<CFRunLoopSourceRef> source_;
};

CGEventRef tapCallback(CGEventTapProxy proxy, CGEventType type, CGEventRef event, void* info);
// The port's view of a CGEvent: type, flags, location, and for a key-down
// the characters ignoring modifiers in the current keyboard layout. `unit`,
// when given, receives which clock the event's time stamp was read in.
platform::Event eventFromCG(CGEventType type, CGEventRef event, platform::TappedEvent::StampUnit* unit = nullptr);

// A retained copy of the CGEvent an Event was made from, to post it again.
class MacNativeEvent final : public platform::NativeEvent {
 public:
  explicit MacNativeEvent(CFRef<CGEventRef> event) : event_(std::move(event)) {}
  CGEventRef get() const { return event_.get(); }

 private:
  CFRef<CGEventRef> event_;
};

class MacEventTaps final : public platform::EventTaps {
 public:
  std::shared_ptr<platform::EventTapPort> tapCreate(platform::EventTapLocation location,
                                                    platform::EventTapPlacement placement,
                                                    platform::EventTapOptions options, std::uint64_t eventsOfInterest,
                                                    platform::EventTapCallback callback) override;
  void addToMainRunLoop(const std::shared_ptr<platform::EventTapPort>& port) override;
  void tapEnable(platform::EventTapPort& port, bool enable) override;
  bool tapIsEnabled(platform::EventTapPort& port) override;
  void tapInvalidate(platform::EventTapPort& port) override;
  bool tapIsValid(platform::EventTapPort& port) override;
  platform::EventTimestamp now() override;
  bool post(const platform::Event& event) override;
  bool preflightPostEventAccess() override;
  bool preflightListenEventAccess() override;
  std::vector<platform::TappedEvent> recentEvents() override;
};

// ------------------------------------------------------------------ desktop

class MacWorkspace final : public platform::Workspace {
 public:
  std::optional<platform::RunningApplication> frontmostApplication() override;
  std::vector<platform::RunningApplication> runningApplications(const std::string& bundleIdentifier) override;
  bool open(const std::string& url) override;
  void openURLs(const std::vector<std::string>& urls, const std::string& applicationURL,
                const platform::OpenConfiguration& configuration) override;
  bool isSecureEventInputEnabled() override;
  std::optional<std::string> secureEventInputApplication() override;
  std::optional<std::string> urlForApplication(const std::string& bundleIdentifier) override;
  void observeWake(std::function<void()> handler) override;
  void observeAccessibilityChanges(std::function<void()> handler) override;
};

// Calls `handler` on the main thread each time a process posts the
// distributed notification `name`, for the life of the program, also while
// the program is not the active application: NSApplication suspends the
// delivery of distributed notifications to an inactive application (Apple's
// page of NSDistributedNotificationCenter's `suspended`), and a menu-bar
// utility is almost never active, so the registration asks for delivery at
// once.
void observeDistributedNotification(CFStringRef name, std::function<void()> handler);

// Over the general pasteboard, or another one (tests use a private one).
class MacPasteboard final : public platform::Pasteboard {
 public:
  explicit MacPasteboard(NSPasteboard* pasteboard) : pasteboard_(pasteboard) {}
  std::optional<std::string> string() override;
  std::optional<platform::PasteboardAccessBehavior> accessBehavior() override;

 private:
  NSPasteboard* pasteboard_;
};

class MacScreens final : public platform::Screens {
 public:
  std::vector<platform::Screen> screens() override;
  std::optional<platform::Screen> mainScreen() override;
};

// -------------------------------------------------------------------- shell

// Over the standard user defaults, or a suite of its own (tests).
class MacUserDefaults final : public platform::UserDefaults {
 public:
  explicit MacUserDefaults(NSUserDefaults* defaults) : defaults_(defaults) {}
  void registerDefaults(const std::vector<std::pair<std::string, platform::DefaultsValue>>& defaults) override;
  bool boolForKey(const std::string& key) override;
  std::optional<std::string> stringForKey(const std::string& key) override;
  void set(const platform::DefaultsValue& value, const std::string& key) override;

 private:
  NSUserDefaults* defaults_;
};

class MacLoginItems final : public platform::LoginItemService {
 public:
  platform::LoginItemStatus status() override;
  std::optional<std::string> registerApp() override;
  std::optional<std::string> unregisterApp() override;
  void openSystemSettingsLoginItems() override;
};

}  // namespace orsolin::macos

@class OrsolinMenuWindow;

namespace orsolin::macos {

class MacApplication final : public platform::Application {
 public:
  void setActivationPolicy(platform::ActivationPolicy policy) override;
  std::shared_ptr<platform::StatusItem> statusItem(double length) override;
  std::optional<platform::InfoDictionary> infoDictionary() override;
  std::optional<platform::InfoDictionary> infoDictionaryOfBundle(const std::string& bundleURL) override;
  std::string operatingSystemVersionString() override;
  std::optional<std::int64_t> sysctlInteger(const std::string& name) override;
  std::vector<std::string> preferredLanguages() override;
  void sendAction(const std::string& action) override;
  void showMenuWindow(const std::string& title, std::shared_ptr<platform::Menu> menu) override;
  void showTextWindow(const std::string& title, const std::string& text, const std::string& note) override;
  std::optional<std::string> writeLogFile(const std::string& folder, const std::string& name,
                                          const std::string& text) override;

 private:
  // Made at the first showMenuWindow; the program shows one menu in it.
  OrsolinMenuWindow* menuWindow_ = nil;
  // The text window shown last, with the target of its Copy button.
  NSWindow* textWindow_ = nil;
  NSMutableArray* textWindowTargets_ = nil;
};

// A bundle's information dictionary as the port types it: texts, Booleans
// and integers; values of other types are left out.
platform::InfoDictionary infoDictionaryFrom(NSDictionary* info);

// Fills an NSMenu from the port's menu: titles, separators, check marks,
// enabled states, key equivalents, represented objects and submenus. Each
// item with a `perform` gets a target that calls it, then `then` when given;
// the targets are appended to `targets`, which must keep them (a menu
// item's target is weak).
void renderMenu(const platform::Menu& menu, NSMenu* into, NSMutableArray* targets, void (^then)(void) = nil);

// ---------------------------------------------------------------- main queue

class MacTimer;

class MacMainQueue final : public platform::MainQueue {
 public:
  void async(std::function<void()> block) override;
  void asyncAfter(double seconds, std::function<void()> block) override;
  std::shared_ptr<platform::Timer> scheduledTimer(double interval, bool repeats,
                                                  std::function<void(platform::Timer&)> block) override;

 private:
  friend class MacTimer;
  // The run loop owns a scheduled timer until it is invalidated, as it does
  // an NSTimer: the program may drop its reference to a repeating one.
  std::set<std::shared_ptr<MacTimer>> live_;
};

// --------------------------------------------------------------------- log

// The unified log: one os_log per subsystem and category, made on first use
// and kept; the message goes out as one public string.
class MacLogSink final : public platform::LogSink {
 public:
  void write(const std::string& subsystem, const std::string& category, platform::LogLevel level,
             const std::string& message) override;

  // Every line from now on also appended to `file` (the end-to-end lane's
  // --log-file), which the sink closes: the uptime in seconds, the
  // category, "error" for an error, and the message. Each line is flushed
  // as written, so a run that is killed keeps all of them.
  void alsoAppendTo(std::FILE* file) { file_.reset(file); }

 private:
  struct Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  std::map<std::pair<std::string, std::string>, os_log_t> logs_;
  std::unique_ptr<std::FILE, Closer> file_;
};

// Logs an exception that a callback stopped (category "platform").
void reportException(const char* where, const char* what);
// Logs a system call that failed where the program does not hear of it, e.g.
// in a completion handler (category "platform", error level).
void reportFailure(const char* what, const char* why);

// Runs a callback's body so that no exception leaves it into the system's C
// code: an Objective-C exception, a C++ one or anything else thrown is
// reported and stops here, and the callback answers `fallback`. The
// Objective-C handler comes first: in the 64-bit runtime a C++ catch-all
// would also catch an NSException, and its reason would be lost.
template <class R, class Body>
R guarded(const char* where, R fallback, Body&& body) {
  try {
    @try {
      return body();
    } @catch (NSException* e) {
      reportException(where, text(e.reason).value_or("Objective-C exception").c_str());
    }
  } catch (const std::exception& e) {
    reportException(where, e.what());
  } catch (...) {
    reportException(where, "unknown exception");
  }
  return fallback;
}

}  // namespace orsolin::macos
