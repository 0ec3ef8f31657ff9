// The virtual clock and main queue: due order, ties, blocks scheduled by
// blocks, timers, exact sums of delays.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sim/SimDesktop.h"

namespace orsolin::sim {
namespace {

class ClockTest : public ::testing::Test {
 protected:
  SimDesktop desk;
  SimMainQueue& queue = desk.mainQueue();
  std::vector<std::string> ran;

  auto note(std::string what) {
    return [this, what] { ran.push_back(what + "@" + std::to_string(desk.nowMicros())); };
  }
};

TEST_F(ClockTest, BlocksRunInDueOrderAndTiesInSchedulingOrder) {
  queue.asyncAfter(0.3, note("c"));
  queue.asyncAfter(0.1, note("a"));
  queue.asyncAfter(0.3, note("d"));
  queue.asyncAfter(0.1, note("b"));
  queue.async(note("now"));
  EXPECT_EQ(queue.pendingBlocks(), 5u);
  EXPECT_TRUE(ran.empty()) << "nothing runs before the clock is driven";

  desk.advance(1.0);
  EXPECT_EQ(ran, (std::vector<std::string>{"now@0", "a@100000", "b@100000", "c@300000", "d@300000"}));
  EXPECT_EQ(desk.nowMicros(), 1000000);
  EXPECT_EQ(queue.pendingBlocks(), 0u);
}

TEST_F(ClockTest, BlocksScheduledByBlocksRunAtTheirOwnDueTimeWithinTheSameAdvance) {
  queue.asyncAfter(0.5, [this] {
    ran.push_back("outer@" + std::to_string(desk.nowMicros()));
    queue.async(note("inner-now"));
    queue.asyncAfter(0.2, note("inner-later"));
    queue.asyncAfter(5.0, note("beyond"));
  });
  queue.asyncAfter(0.6, note("sibling"));
  desk.advance(1.0);
  EXPECT_EQ(ran,
            (std::vector<std::string>{"outer@500000", "inner-now@500000", "sibling@600000", "inner-later@700000"}));
  EXPECT_EQ(queue.pendingBlocks(), 1u);
  ASSERT_TRUE(queue.nextDueTime());
  EXPECT_DOUBLE_EQ(*queue.nextDueTime(), 5.5);
}

TEST_F(ClockTest, RunUntilIdleRunsOnlyWhatIsDueNow) {
  queue.async(note("a"));
  queue.asyncAfter(0.1, note("later"));
  queue.async([this] { queue.async(note("chained")); });
  EXPECT_EQ(desk.runUntilIdle(), 3u);
  EXPECT_EQ(ran, (std::vector<std::string>{"a@0", "chained@0"}));
  EXPECT_EQ(desk.now(), 0.0);
  EXPECT_TRUE(queue.runNext());
  EXPECT_EQ(ran.back(), "later@100000");
  EXPECT_FALSE(queue.runNext());
}

// 51 polls 0.1 s apart, each scheduling the next, must land on 5.1 exactly.
TEST_F(ClockTest, FiftyOnePollsOfATenthLandExactlyOnFivePointOne) {
  int polls = 0;
  double last = 0;
  std::function<void()> poll = [&] {
    ++polls;
    last = desk.now();
    if (polls < 51) queue.asyncAfter(0.1, poll);
  };
  queue.asyncAfter(0.1, poll);
  desk.advance(10);
  EXPECT_EQ(polls, 51);
  EXPECT_EQ(last, 5.1);
}

TEST_F(ClockTest, AdvanceToThePastOnlyRunsWhatIsDue) {
  desk.advance(2);
  queue.async(note("x"));
  desk.advanceTo(1);
  EXPECT_EQ(desk.now(), 2.0);
  EXPECT_EQ(ran, (std::vector<std::string>{"x@2000000"}));
}

TEST_F(ClockTest, RepeatingTimerFiresEveryIntervalUntilInvalidated) {
  std::vector<double> fired;
  auto timer = queue.scheduledTimer(1.0, true, [&](platform::Timer& t) {
    fired.push_back(desk.now());
    if (fired.size() == 3) t.invalidate();
  });
  EXPECT_EQ(queue.activeTimers(), 1u);
  EXPECT_EQ(queue.pendingBlocks(), 0u) << "timers are not blocks";
  desk.advance(0.999);
  EXPECT_TRUE(fired.empty());
  desk.advance(10);
  EXPECT_EQ(fired, (std::vector<double>{1.0, 2.0, 3.0}));
  EXPECT_FALSE(timer->isValid());
  EXPECT_EQ(queue.activeTimers(), 0u);
}

TEST_F(ClockTest, InvalidatedTimerNeverFiresAndOneShotTimerInvalidatesItself) {
  int a = 0, b = 0;
  auto repeating = queue.scheduledTimer(1.0, true, [&](platform::Timer&) { ++a; });
  auto once = queue.scheduledTimer(0.5, false, [&](platform::Timer&) { ++b; });
  EXPECT_EQ(queue.activeTimers(), 2u);
  repeating->invalidate();
  repeating->invalidate();  // twice is harmless
  desk.advance(5);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
  EXPECT_FALSE(once->isValid());
  EXPECT_EQ(queue.activeTimers(), 0u);
  EXPECT_EQ(desk.records("timer").size(), 4u) << "two scheduled, two invalidated";
}

TEST_F(ClockTest, ReplacingAPollTimerLeavesExactlyOneActive) {
  std::shared_ptr<platform::Timer> current;
  for (int i = 0; i < 2; ++i) {
    if (current) current->invalidate();
    current = queue.scheduledTimer(1.0, true, [](platform::Timer&) {});
  }
  EXPECT_EQ(queue.activeTimers(), 1u);
}

TEST_F(ClockTest, AfterQuitNothingOfTheProgramRuns) {
  int runs = 0;
  queue.asyncAfter(1, [&] { ++runs; });
  auto timer = queue.scheduledTimer(1, true, [&](platform::Timer&) { ++runs; });
  bool desktopTask = false;
  queue.scheduleDesktopTask(1, [&] { desktopTask = true; });
  desk.application().sendAction("terminate:");
  queue.async([&] { ++runs; });
  desk.advance(3);
  EXPECT_EQ(runs, 0);
  EXPECT_FALSE(timer->isValid());
  EXPECT_TRUE(desktopTask) << "the rest of the desktop goes on";
  EXPECT_EQ(desk.recorder().count("quit"), 1u);
}

TEST_F(ClockTest, ARunawayChainIsStoppedAndRecorded) {
  queue.setBlockLimit(100);
  std::function<void()> again = [&] { queue.async(again); };
  queue.async(again);
  EXPECT_EQ(desk.runUntilIdle(), 100u);
  EXPECT_EQ(desk.recorder().count("runaway"), 1u);
}

TEST(ClockConversion, SecondsRoundToTheNearestMicrosecond) {
  EXPECT_EQ(toMicros(0.1), 100000);
  EXPECT_EQ(toMicros(1.5), 1500000);
  EXPECT_EQ(toMicros(-1), 0);
  EXPECT_EQ(toMicros(0.0000004), 0);
  EXPECT_EQ(toMicros(0.0000006), 1);
}

}  // namespace
}  // namespace orsolin::sim
