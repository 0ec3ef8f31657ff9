// The user's input never waits long on the reader: a reader that stops
// answering costs a click or a key press one messaging timeout at most, a
// paste the program cannot judge is left to the reader, and an event tap
// that lost its permission is removed instead of holding everyone's input.
#include <gtest/gtest.h>

#include "ReaderStage.h"
#include "ShellStage.h"
#include "platform/AXNames.h"
#include "platform/sim/SimContent.h"

namespace orsolin::testing {
namespace {

constexpr double kTimeout = 0.25;  // what the program sets at launch

// A reader page with a link, on a reader that stops answering at 1 s.
class HungReaderTest : public StageTest {
 protected:
  HungReaderTest() {
    addReader();
    win = &reader->addWindow("win1", {0, 25, 720, 875});
    page = &win->addNode("AXWebArea", "page", Rect{0, 50, 720, 400});
    link = &addLink(*page, "link1", kParagraphLink, "siehe Absatz", Rect{20, 60, 100, 16});
    desk.accessibility().setMessagingTimeout(desk.accessibility().systemWide(), kTimeout);
    startClicks();
    desk.advanceTo(1.0);
  }
  sim::SimNode* win;
  sim::SimNode* page;
  sim::SimNode* link;
};

TEST_F(HungReaderTest, AnOptionClickWaitsOneTimeoutAndReachesTheReader) {
  reader->addUnresponsive(sim::toMicros(1.0), sim::toMicros(11.0));
  const auto outcome = desk.postMouseDown(centre(*link), kOption);
  EXPECT_FALSE(outcome.dropped);
  EXPECT_EQ(outcome.tapTime, sim::toMicros(kTimeout));
  EXPECT_EQ(desk.accessibility().timedOutCalls(), 1u);
  EXPECT_FALSE(outcome.timedOut) << "well inside the system's patience";
  desk.runUntilIdle();
  EXPECT_TRUE(desk.records("openURLs").empty());
}

TEST_F(HungReaderTest, AReaderThatHangsInTheMiddleIsAskedNothingMore) {
  // The hit test is answered, then the reader stops.
  reader->setAccessibilityCost(sim::toMicros(0.001));
  reader->addUnresponsive(sim::toMicros(1.0005), sim::toMicros(11.0));
  const auto outcome = desk.postMouseDown(centre(*link), kOption);
  EXPECT_FALSE(outcome.dropped);
  EXPECT_EQ(desk.accessibility().timedOutCalls(), 1u) << "the callback gave up after the first timeout";
  EXPECT_LE(outcome.tapTime, sim::toMicros(0.001 + kTimeout));
  // Outside the callback the reader is asked again as usual.
  std::optional<platform::AXAttributeValue> value;
  EXPECT_EQ(ax(*link).copyAttributeValue(ax::kRole, value), platform::kAXErrorCannotComplete);
  EXPECT_EQ(desk.accessibility().timedOutCalls(), 2u);
}

// The focus cannot be read in the callback nor after it: a note may be
// being edited, so the key-down, held meanwhile, goes to the reader with its
// key-up, half a second after it was pressed, and the hung reader is not
// asked again once that time has passed.
TEST_F(HungReaderTest, APasteTheProgramCannotJudgeIsGivenToTheReader) {
  desk.setClipboard(kParagraphLink);
  reader->focus(page);
  reader->addUnresponsive(sim::toMicros(1.0), sim::toMicros(11.0));
  const auto outcome = desk.postKeyDown(kCommand, "v");
  EXPECT_TRUE(outcome.dropped) << "held while it is decided";
  EXPECT_EQ(outcome.tapTime, sim::toMicros(kTimeout));
  desk.advance(HeldPaste::kDecisionTime + kTimeout);
  EXPECT_TRUE(desk.records("openURLs").empty());
  EXPECT_EQ(messages("clicks"), std::vector<std::string>{"paste left to the reader: not decided in time"});
  EXPECT_EQ(posted(), (std::vector<std::string>{"keyDown v", "keyUp v"}));
  EXPECT_EQ(desk.records("event").back().seconds(), 1.0 + HeldPaste::kDecisionTime);
}

// The program launched with its tap running, on a desktop whose permission
// can be taken away.
class PermissionLossTest : public ::testing::Test, public ShellStage {
 protected:
  PermissionLossTest() {
    launch();
    EXPECT_TRUE(app->clicksForTesting().hasTap());
  }
  std::size_t removedTaps() const {
    std::size_t n = 0;
    for (const auto& r : desk->records("tap")) {
      n += r.fields.value("change", "") == "invalidated" && !r.fields.value("probe", false);
    }
    return n;
  }
};

// Without the Accessibility list's notification, the watch's tick finds it.
TEST_F(PermissionLossTest, TheWatchRemovesTheTapWithinItsIntervalAndWaitsForThePermission) {
  desk->workspace().setAccessibilityNotifications(false);
  desk->advanceTo(2.3);
  desk->setTrusted(false);
  desk->advanceTo(5.9);
  EXPECT_TRUE(app->clicksForTesting().hasTap()) << "not yet noticed";
  desk->advanceTo(AppDelegate::kTapWatchInterval);
  EXPECT_FALSE(app->clicksForTesting().hasTap());
  EXPECT_EQ(removedTaps(), 1u);
  EXPECT_EQ(titles().front(), "\u26A0\uFE0F Accessibility permission missing");
  ASSERT_NE(app->permissionTimerForTesting(), nullptr);
  EXPECT_TRUE(app->permissionTimerForTesting()->isValid());
  EXPECT_FALSE(app->tapWatchForTesting()->isValid());

  // Meanwhile nothing holds the user's input.
  desk->setInputTime(6.5);
  desk->advanceTo(6.5);
  const auto outcome = desk->postMouseDown({100, 100}, platform::kCGEventFlagMaskAlternate);
  EXPECT_FALSE(outcome.delivered);
  EXPECT_EQ(outcome.waited, 0);

  // The permission returns: the poll starts a new tap, watched again.
  desk->setTrusted(true);
  desk->advanceTo(8.0);
  EXPECT_TRUE(app->clicksForTesting().hasTap());
  EXPECT_TRUE(desk->eventTaps().running());
  EXPECT_TRUE(app->tapWatchForTesting()->isValid());
  EXPECT_EQ(desk->eventTaps().tapCount(), 2u);
  EXPECT_EQ(titles().front(), "Option-click links in JW Library");
}

TEST_F(PermissionLossTest, ADisableNoticeWithoutThePermissionRemovesTheTapInsteadOfReenablingIt) {
  desk->workspace().setAccessibilityNotifications(false);
  desk->advanceTo(0.5);
  desk->setTrusted(false);
  // Before the watch's next check, the user clicks: the system holds the
  // event until it gives up on the tap, once.
  const auto first = desk->postMouseDown({100, 100});
  EXPECT_TRUE(first.timedOut);
  desk->runUntilIdle();
  EXPECT_FALSE(app->clicksForTesting().hasTap());
  EXPECT_EQ(removedTaps(), 1u);
  const auto second = desk->postMouseDown({100, 100});
  EXPECT_FALSE(second.delivered);
  EXPECT_EQ(second.tapTime, 0) << "no second freeze";
}

TEST_F(PermissionLossTest, ADisableNoticeWithThePermissionReenablesTheTap) {
  for (auto reason : {platform::EventType::TapDisabledByTimeout, platform::EventType::TapDisabledByUserInput}) {
    desk->disableTap(reason);
    EXPECT_TRUE(desk->eventTaps().running());
  }
  EXPECT_EQ(removedTaps(), 0u);
}

TEST_F(PermissionLossTest, ATapSwitchedOffWithoutANoticeIsSwitchedOnAtTheWatchsNextTick) {
  desk->advanceTo(4.2);
  desk->eventTaps().disableSilently();
  EXPECT_FALSE(desk->eventTaps().running());
  desk->advanceTo(AppDelegate::kTapWatchInterval);
  EXPECT_TRUE(desk->eventTaps().running());
  EXPECT_EQ(desk->eventTaps().tapCount(), 1u) << "the same tap";
}

}  // namespace
}  // namespace orsolin::testing
