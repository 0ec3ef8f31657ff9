// The tap's C callback, called as the system calls it: the program's answer
// decides whether the original event goes on, and a fault of the program
// never swallows the user's input.
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/macos/MacPorts.h"

namespace orsolin::macos {
namespace {

using platform::Event;
using platform::EventType;

CFRef<CGEventRef> mouseDown(CGPoint at, CGEventFlags flags) {
  auto event =
      CFRef<CGEventRef>::adopt(CGEventCreateMouseEvent(nullptr, kCGEventLeftMouseDown, at, kCGMouseButtonLeft));
  CGEventSetFlags(event.get(), flags);
  return event;
}

// Key code 9 is the key that gives "v" in the U.S. layout, the layout of the
// machines these tests run on.
CFRef<CGEventRef> keyDownV(CGEventFlags flags) {
  auto event = CFRef<CGEventRef>::adopt(CGEventCreateKeyboardEvent(nullptr, 9, true));
  CGEventSetFlags(event.get(), flags);
  return event;
}

TEST(MacEventTaps, EventsArriveWithTypeFlagsLocationAndKeyCharacters) {
  auto click = mouseDown(CGPointMake(290, 430), kCGEventFlagMaskAlternate);
  const Event mouse = eventFromCG(kCGEventLeftMouseDown, click.get());
  EXPECT_EQ(mouse.type, EventType::LeftMouseDown);
  EXPECT_EQ(mouse.flags & platform::kCGEventFlagMaskAlternate, platform::kCGEventFlagMaskAlternate);
  EXPECT_EQ(mouse.location, (platform::Point{290, 430}));
  EXPECT_FALSE(mouse.characters);

  auto paste = keyDownV(kCGEventFlagMaskCommand);
  const Event key = eventFromCG(kCGEventKeyDown, paste.get());
  EXPECT_EQ(key.type, EventType::KeyDown);
  EXPECT_EQ(key.flags & platform::kCGEventFlagMaskCommand, platform::kCGEventFlagMaskCommand);
  EXPECT_EQ(key.characters, "v");
}

TEST(MacEventTaps, TheProgramsAnswerDecidesWhetherTheEventGoesOn) {
  struct Case {
    const char* name;
    platform::EventTapCallback callback;
    bool passes;
  };
  const Case cases[] = {
      {"let through", [](EventType, Event* event) { return event; }, true},
      {"dropped", [](EventType, Event*) -> Event* { return nullptr; }, false},
      {"C++ exception", [](EventType, Event*) -> Event* { throw std::runtime_error("fault"); }, true},
      {"something else thrown", [](EventType, Event*) -> Event* { throw 42; }, true},
      {"Objective-C exception",
       [](EventType, Event*) -> Event* {
         @throw [NSException exceptionWithName:NSInternalInconsistencyException reason:@"fault" userInfo:nil];
       },
       true},
  };
  auto click = mouseDown(CGPointMake(1, 2), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MacEventTapPort port(c.callback);
    const CGEventRef answer = tapCallback(nullptr, kCGEventLeftMouseDown, click.get(), &port);
    EXPECT_EQ(answer, c.passes ? click.get() : nullptr);
  }
}

TEST(MacEventTaps, DisableNoticesReachTheProgram) {
  std::vector<EventType> seen;
  MacEventTapPort port([&seen](EventType type, Event* event) {
    seen.push_back(type);
    return event;
  });
  for (CGEventType notice : {kCGEventTapDisabledByTimeout, kCGEventTapDisabledByUserInput}) {
    (void)tapCallback(nullptr, notice, nullptr, &port);
  }
  EXPECT_EQ(seen, (std::vector<EventType>{EventType::TapDisabledByTimeout, EventType::TapDisabledByUserInput}));
}

}  // namespace
}  // namespace orsolin::macos
