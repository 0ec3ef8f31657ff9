// The event-tap port on CoreGraphics (CGEventTapCreate and friends). The C
// callback turns each CGEvent into the port's Event, asks the program, and
// answers the original event to let it through or NULL to drop it.
#include "platform/macos/MacPorts.h"

#include <deque>

namespace orsolin::macos {

using platform::Event;
using platform::EventType;

// The port's values are the system's own, so they pass through by a cast.
static_assert(static_cast<CGEventType>(EventType::LeftMouseDown) == kCGEventLeftMouseDown);
static_assert(static_cast<CGEventType>(EventType::LeftMouseUp) == kCGEventLeftMouseUp);
static_assert(static_cast<CGEventType>(EventType::KeyDown) == kCGEventKeyDown);
static_assert(static_cast<CGEventType>(EventType::TapDisabledByTimeout) == kCGEventTapDisabledByTimeout);
static_assert(static_cast<CGEventType>(EventType::TapDisabledByUserInput) == kCGEventTapDisabledByUserInput);
static_assert(static_cast<CGEventTapLocation>(platform::EventTapLocation::Session) == kCGSessionEventTap);
static_assert(static_cast<CGEventTapPlacement>(platform::EventTapPlacement::HeadInsert) == kCGHeadInsertEventTap);
static_assert(static_cast<CGEventTapOptions>(platform::EventTapOptions::Default) == kCGEventTapOptionDefault);
static_assert(platform::kCGEventFlagMaskAlternate == kCGEventFlagMaskAlternate);
static_assert(platform::kCGEventFlagMaskCommand == kCGEventFlagMaskCommand);

// The tap calls back with a pointer to this object: it is stopped for good
// before the object goes.
MacEventTapPort::~MacEventTapPort() { remove(); }

void MacEventTapPort::remove() {
  if (port_) {
    CGEventTapEnable(port_.get(), false);
    CFMachPortInvalidate(port_.get());
  }
  if (source_) CFRunLoopRemoveSource(CFRunLoopGetMain(), source_.get(), kCFRunLoopCommonModes);
  source_.reset();
  port_.reset();
}

// Mach ticks in nanoseconds (one tick is a nanosecond on Intel, 125/3 on
// Apple silicon).
platform::EventTimestamp ticksToNanoseconds(uint64_t ticks) {
  static const mach_timebase_info_data_t timebase = [] {
    mach_timebase_info_data_t info{1, 1};
    if (mach_timebase_info(&info) != 0 || info.denom == 0) info = {1, 1};
    return info;
  }();
  return static_cast<platform::EventTimestamp>(static_cast<double>(ticks) * timebase.numer / timebase.denom);
}

platform::EventTimestamp uptimeNanoseconds() { return ticksToNanoseconds(mach_absolute_time()); }

namespace {

// An event's time stamp on the uptime clock. Apple documents
// CGEventGetTimestamp in nanoseconds since start-up; where a system gives
// Mach ticks instead (reported on Apple silicon) the value is far in the
// past, and is converted. A stamp that is neither close behind the clock
// nor plausible as ticks counts as now: the event then has its whole time
// in the callback, as it had before time stamps counted.
// `unit` tells which of these the stamp was, for the reader check.
platform::EventTimestamp eventTimestamp(CGEventRef cgEvent, platform::TappedEvent::StampUnit& unit) {
  using Unit = platform::TappedEvent::StampUnit;
  constexpr platform::EventTimestamp kPlausible = 10'000'000'000;  // 10 s behind the clock
  const platform::EventTimestamp now = uptimeNanoseconds();
  const platform::EventTimestamp stamp = CGEventGetTimestamp(cgEvent);
  unit = Unit::Nanoseconds;
  if (stamp <= now && now - stamp <= kPlausible) return stamp;
  const platform::EventTimestamp converted = ticksToNanoseconds(stamp);
  unit = Unit::MachTicks;
  if (converted <= now && now - converted <= kPlausible) return converted;
  unit = Unit::Neither;
  return now;
}

// The last events the callbacks received. Tap callbacks run on the main
// thread's run loop, and so does everything that reads this.
std::deque<platform::TappedEvent>& recentTappedEvents() {
  static std::deque<platform::TappedEvent> events;
  return events;
}

}  // namespace

Event eventFromCG(CGEventType type, CGEventRef cgEvent, platform::TappedEvent::StampUnit* unit) {
  Event event;
  event.type = static_cast<EventType>(type);
  if (!cgEvent) return event;
  event.flags = static_cast<platform::EventFlags>(CGEventGetFlags(cgEvent));
  const CGPoint location = CGEventGetLocation(cgEvent);
  event.location = platform::Point{location.x, location.y};
  platform::TappedEvent::StampUnit stampUnit{};
  event.timestamp = eventTimestamp(cgEvent, stampUnit);
  if (unit) *unit = stampUnit;
  event.sourceUserData = CGEventGetIntegerValueField(cgEvent, kCGEventSourceUserData);
  // Only the events the program may hold and post again are copied.
  if (type == kCGEventKeyDown || type == kCGEventLeftMouseDown || type == kCGEventLeftMouseUp) {
    if (auto copy = CFRef<CGEventRef>::adopt(CGEventCreateCopy(cgEvent))) {
      event.native = std::make_shared<MacNativeEvent>(std::move(copy));
    }
  }
  if (type != kCGEventKeyDown) return event;
  event.autorepeat = CGEventGetIntegerValueField(cgEvent, kCGKeyboardEventAutorepeat) != 0;
  // The character the key gives in the current keyboard layout. AppKit makes
  // no event of some key events (nil) and raises for a non-key event; either
  // way there are no characters.
  @try {
    NSEvent* appKitEvent = [NSEvent eventWithCGEvent:cgEvent];
    event.characters = text(appKitEvent.charactersIgnoringModifiers);
  } @catch (NSException*) {
    event.characters.reset();
  }
  return event;
}

CGEventRef tapCallback(CGEventTapProxy, CGEventType type, CGEventRef cgEvent, void* info) {
  // Every Objective-C object made while the user's event waits is released
  // before the answer goes back.
  @autoreleasepool {
    auto* tap = static_cast<MacEventTapPort*>(info);
    if (!tap || !tap->callback_) return cgEvent;
    // When anything goes wrong, the event passes: the user's input is never
    // lost to a fault of the program.
    return guarded("event tap", cgEvent, [&]() -> CGEventRef {
      const platform::EventTimestamp entered = uptimeNanoseconds();
      platform::TappedEvent::StampUnit unit = platform::TappedEvent::StampUnit::Nanoseconds;
      Event event = eventFromCG(type, cgEvent, &unit);
      Event* answer = tap->callback_(event.type, cgEvent ? &event : nullptr);
      if (cgEvent) {
        auto& recent = recentTappedEvents();
        recent.push_back({unit, uptimeNanoseconds() - entered});
        if (recent.size() > platform::EventTaps::kRecentEvents) recent.pop_front();
      }
      return answer ? cgEvent : nullptr;
    });
  }
}

std::shared_ptr<platform::EventTapPort> MacEventTaps::tapCreate(platform::EventTapLocation location,
                                                                platform::EventTapPlacement placement,
                                                                platform::EventTapOptions options,
                                                                std::uint64_t eventsOfInterest,
                                                                platform::EventTapCallback callback) {
  auto tap = std::make_shared<MacEventTapPort>(std::move(callback));
  tap->port_ = CFRef<CFMachPortRef>::adopt(CGEventTapCreate(
      static_cast<CGEventTapLocation>(location), static_cast<CGEventTapPlacement>(placement),
      static_cast<CGEventTapOptions>(options), static_cast<CGEventMask>(eventsOfInterest), &tapCallback, tap.get()));
  // No tap: no permission yet, or the system refused it.
  if (!tap->port_) return nullptr;
  return tap;
}

void MacEventTaps::addToMainRunLoop(const std::shared_ptr<platform::EventTapPort>& port) {
  auto* tap = dynamic_cast<MacEventTapPort*>(port.get());
  if (!tap || !tap->port_ || tap->source_) return;
  tap->source_ =
      CFRef<CFRunLoopSourceRef>::adopt(CFMachPortCreateRunLoopSource(kCFAllocatorDefault, tap->port_.get(), 0));
  if (tap->source_) CFRunLoopAddSource(CFRunLoopGetMain(), tap->source_.get(), kCFRunLoopCommonModes);
}

void MacEventTaps::tapEnable(platform::EventTapPort& port, bool enable) {
  auto* tap = dynamic_cast<MacEventTapPort*>(&port);
  if (tap && tap->port_) CGEventTapEnable(tap->port_.get(), enable);
}

bool MacEventTaps::tapIsEnabled(platform::EventTapPort& port) {
  auto* tap = dynamic_cast<MacEventTapPort*>(&port);
  return tap && tap->port_ && CGEventTapIsEnabled(tap->port_.get());
}

void MacEventTaps::tapInvalidate(platform::EventTapPort& port) {
  if (auto* tap = dynamic_cast<MacEventTapPort*>(&port)) tap->remove();
}

bool MacEventTaps::tapIsValid(platform::EventTapPort& port) {
  auto* tap = dynamic_cast<MacEventTapPort*>(&port);
  return tap && tap->port_ && CFMachPortIsValid(tap->port_.get());
}

platform::EventTimestamp MacEventTaps::now() { return uptimeNanoseconds(); }

// Posted at the HID level, the copy passes every session tap (this
// program's sees the user data and lets it through) in the order posted.
bool MacEventTaps::post(const Event& event) {
  const auto* native = dynamic_cast<const MacNativeEvent*>(event.native.get());
  if (!native || !native->get()) return false;
  if (!preflightPostEventAccess()) return false;
  auto copy = CFRef<CGEventRef>::adopt(CGEventCreateCopy(native->get()));
  if (!copy) return false;
  CGEventSetType(copy.get(), static_cast<CGEventType>(event.type));
  CGEventSetIntegerValueField(copy.get(), kCGEventSourceUserData, event.sourceUserData);
  CGEventPost(kCGHIDEventTap, copy.get());
  return true;
}

bool MacEventTaps::preflightPostEventAccess() { return CGPreflightPostEventAccess(); }

std::vector<platform::TappedEvent> MacEventTaps::recentEvents() {
  const auto& recent = recentTappedEvents();
  return {recent.begin(), recent.end()};
}

bool MacEventTaps::preflightListenEventAccess() { return CGPreflightListenEventAccess(); }

}  // namespace orsolin::macos
