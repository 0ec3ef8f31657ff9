// Time on the simulated desktop's main thread: applications that answer
// accessibility calls slowly or not at all, the messaging timeout, events
// that wait for a busy main thread, and what the system does to a tap whose
// callback is too slow or whose process lost its permission.
#include <gtest/gtest.h>

#include "platform/sim/SimContent.h"
#include "platform/sim/SimDesktop.h"

namespace orsolin::sim {
namespace {

using platform::AXAttributeValue;
using platform::Event;
using platform::EventType;

constexpr std::uint64_t kMouseDown = platform::eventMaskBit(EventType::LeftMouseDown);

class SimTimingTest : public ::testing::Test {
 protected:
  SimTimingTest() : reader(desk.addReader()), win(reader.addWindow("win1", {0, 25, 720, 875})) {
    addElement(win, ax::role::kButton, "ok", "OK", Rect{10, 40, 80, 20});
  }

  platform::AXError readRole(std::optional<AXAttributeValue>& value) {
    return desk.accessibility().copyAttributeValue(desk.node("ok")->element(), "AXRole", value);
  }

  SimDesktop desk;
  SimReader& reader;
  SimNode& win;
};

TEST_F(SimTimingTest, EachCallTakesTheApplicationsTimeOnTheCallersClock) {
  reader.setAccessibilityCost(toMicros(0.002));
  std::optional<AXAttributeValue> value;
  EXPECT_EQ(readRole(value), platform::kAXErrorSuccess);
  EXPECT_EQ(readRole(value), platform::kAXErrorSuccess);
  EXPECT_EQ(desk.nowMicros(), 4000);
  // Creating elements and checking trust ask no application.
  desk.accessibility().createApplication(reader.pid());
  desk.accessibility().isProcessTrusted();
  EXPECT_EQ(desk.nowMicros(), 4000);
}

TEST(SimTiming, AnUnresponsiveApplicationIsWaitedForUpToTheMessagingTimeout) {
  struct Case {
    const char* name;
    double start;
    std::optional<float> timeout;  // process-wide; absent: the system's default
    platform::AXError error;
    double end;
  };
  const Case cases[] = {
      {"default timeout, answers at 10 s", 5, std::nullopt, platform::kAXErrorSuccess, 10},
      {"default timeout runs out first", 1, std::nullopt, platform::kAXErrorCannotComplete, 7},
      {"short timeout", 5, 0.25f, platform::kAXErrorCannotComplete, 5.25},
      {"after the period", 12, 0.25f, platform::kAXErrorSuccess, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimDesktop d;
    SimReader& r = d.addReader();
    r.addUnresponsive(0, toMicros(10));
    SimNode& w = r.addWindow("w", {0, 25, 100, 100});
    if (c.timeout) d.accessibility().setMessagingTimeout(d.accessibility().systemWide(), *c.timeout);
    d.advanceTo(c.start);
    std::optional<AXAttributeValue> value;
    EXPECT_EQ(d.accessibility().copyAttributeValue(w.element(), "AXRole", value), c.error);
    EXPECT_EQ(d.nowMicros(), toMicros(c.end));
    std::size_t expired = 0;
    for (const auto& r : d.records("ax.timeout")) expired += r.fields.at("change") == "expired";
    EXPECT_EQ(expired, c.error == platform::kAXErrorSuccess ? 0u : 1u);
  }
}

TEST_F(SimTimingTest, AnElementsOwnTimeoutOverridesTheProcessWideOne) {
  reader.addUnresponsive(0, toMicros(10));
  auto& ax = desk.accessibility();
  ax.setMessagingTimeout(ax.systemWide(), 2);
  ax.setMessagingTimeout(desk.node("ok")->element(), 0.1f);
  std::optional<AXAttributeValue> value;
  EXPECT_EQ(readRole(value), platform::kAXErrorCannotComplete);
  EXPECT_EQ(desk.nowMicros(), toMicros(0.1));
  EXPECT_EQ(ax.copyAttributeValue(win.element(), "AXRole", value), platform::kAXErrorCannotComplete);
  EXPECT_EQ(desk.nowMicros(), toMicros(2.1));
  EXPECT_EQ(ax.timedOutCalls(), 2u);
  EXPECT_EQ(ax.setMessagingTimeout(ax.systemWide(), -1), platform::kAXErrorIllegalArgument);
}

TEST_F(SimTimingTest, AnActionThatTimedOutIsStillDoneWhenTheApplicationAnswersAgain) {
  int presses = 0;
  desk.node("ok")->onPress([&presses](SimNode&) { ++presses; });
  reader.addUnresponsive(0, toMicros(3));
  desk.accessibility().setMessagingTimeout(desk.accessibility().systemWide(), 0.25f);
  EXPECT_EQ(desk.accessibility().performAction(desk.node("ok")->element(), "AXPress"),
            platform::kAXErrorCannotComplete);
  EXPECT_EQ(presses, 0);
  desk.advanceTo(2.9);
  EXPECT_EQ(presses, 0);
  desk.advanceTo(3.0);
  EXPECT_EQ(presses, 1);
}

TEST_F(SimTimingTest, BusyBlocksDelayWhatFallsDueAndTheUsersEvents) {
  reader.setAccessibilityCost(toMicros(0.1));
  auto& queue = desk.mainQueue();
  std::vector<double> ran;
  queue.asyncAfter(1.0, [&] {
    std::optional<AXAttributeValue> value;
    for (int i = 0; i < 5; ++i) readRole(value);  // half a second
    ran.push_back(desk.now());
  });
  queue.asyncAfter(1.2, [&] { ran.push_back(desk.now()); });
  auto port = desk.eventTaps().tapCreate(platform::EventTapLocation::Session, platform::EventTapPlacement::HeadInsert,
                                         platform::EventTapOptions::Default, kMouseDown,
                                         [](EventType, Event* event) { return event; });
  desk.eventTaps().addToMainRunLoop(port);
  desk.eventTaps().tapEnable(*port, true);

  desk.advanceTo(1.3);
  desk.setInputTime(1.3);
  EXPECT_EQ(ran, (std::vector<double>{1.5, 1.5})) << "the second block ran late, after the first";
  EXPECT_EQ(queue.longestBlock().micros, toMicros(0.5));
  EXPECT_EQ(queue.longestBlock().at, toMicros(1.0));
  const auto outcome = desk.postMouseDown({1, 1});
  EXPECT_EQ(outcome.waited, toMicros(0.2));
  EXPECT_EQ(desk.lastRecord("event")->fields.at("waited"), 0.2);
}

class SimTapTimeoutTest : public SimTimingTest {
 protected:
  void startTap(std::function<Event*(EventType, Event*)> callback) {
    port = desk.eventTaps().tapCreate(platform::EventTapLocation::Session, platform::EventTapPlacement::HeadInsert,
                                      platform::EventTapOptions::Default, kMouseDown, std::move(callback));
    desk.eventTaps().addToMainRunLoop(port);
    desk.eventTaps().tapEnable(*port, true);
  }
  std::shared_ptr<platform::EventTapPort> port;
};

TEST_F(SimTapTimeoutTest, ACallbackSlowerThanTheSystemWaitsLetsTheEventThroughAndLosesItsTap) {
  reader.setAccessibilityCost(toMicros(0.3));
  std::vector<EventType> seen;
  startTap([&](EventType type, Event*) -> Event* {
    seen.push_back(type);
    if (type == EventType::LeftMouseDown) {
      std::optional<AXAttributeValue> value;
      for (int i = 0; i < 4; ++i) readRole(value);  // 1.2 s
    }
    return nullptr;  // wants every mouse-down dropped
  });
  const auto outcome = desk.postMouseDown({1, 1});
  EXPECT_TRUE(outcome.timedOut);
  EXPECT_FALSE(outcome.dropped) << "the system let it through unchanged";
  EXPECT_EQ(seen, (std::vector<EventType>{EventType::LeftMouseDown, EventType::TapDisabledByTimeout}))
      << "the notice comes once the callback has returned";
  EXPECT_FALSE(desk.eventTaps().tapIsEnabled(*port));
  // Switched off, the tap sees nothing more.
  EXPECT_FALSE(desk.postMouseDown({1, 1}).delivered);

  reader.setAccessibilityCost(toMicros(0.2));  // 0.8 s: just inside
  desk.eventTaps().tapEnable(*port, true);
  const auto inTime = desk.postMouseDown({1, 1});
  EXPECT_FALSE(inTime.timedOut);
  EXPECT_TRUE(inTime.dropped);
}

TEST_F(SimTapTimeoutTest, WithoutThePermissionAnActiveTapHoldsEveryEventUntilTheSystemGivesUp) {
  std::vector<EventType> seen;
  startTap([&](EventType type, Event* event) -> Event* {
    seen.push_back(type);
    if (type == EventType::TapDisabledByTimeout) desk.eventTaps().tapEnable(*port, true);  // blindly
    return event;
  });
  desk.setTrusted(false);
  for (int i = 0; i < 3; ++i) {
    const auto outcome = desk.postMouseDown({1, 1});
    EXPECT_TRUE(outcome.timedOut);
    EXPECT_EQ(outcome.tapTime, toMicros(SimEventTaps::kCallbackTimeout));
  }
  EXPECT_EQ(desk.now(), 3.0) << "a tap re-enabled blindly freezes the input at every event";
  EXPECT_EQ(seen, std::vector<EventType>(3, EventType::TapDisabledByTimeout));

  desk.eventTaps().tapInvalidate(*port);
  EXPECT_FALSE(desk.postMouseDown({1, 1}).delivered);
  EXPECT_EQ(desk.now(), 3.0) << "once removed, nothing waits";
}

TEST_F(SimTapTimeoutTest, SleepSwitchesTheTapOffWithoutANotice) {
  std::vector<EventType> seen;
  startTap([&](EventType type, Event* event) {
    seen.push_back(type);
    return event;
  });
  desk.eventTaps().disableSilently();
  EXPECT_FALSE(desk.eventTaps().tapIsEnabled(*port));
  EXPECT_FALSE(desk.postMouseDown({1, 1}).delivered);
  EXPECT_TRUE(seen.empty());
}

}  // namespace
}  // namespace orsolin::sim
