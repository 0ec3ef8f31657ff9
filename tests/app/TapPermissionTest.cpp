// The tap is the test of the permission: a trust flag that reads true while
// the system refuses taps (the program's row deleted from the Accessibility
// list) removes the tap instead of holding everyone's input, and the menu
// says how to mend it; a tap the system keeps switching off, or whose port
// died, is made again; and the idle program wakes rarely.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

#include "ReaderStage.h"
#include "ShellStage.h"
#include "platform/sim/RecordKinds.h"
#include "platform/sim/SimContent.h"

namespace orsolin::testing {
namespace {

constexpr const char* kStaleTitle =
    "\u26A0\uFE0F Accessibility permission out of date: remove Orsolin from the list with \u2212, then add it again";
constexpr const char* kMissingTitle = "\u26A0\uFE0F Accessibility permission missing";
constexpr const char* kRunningTitle = "Option-click links in JW Library";

// The program launched with its tap running, and a reader page with a link.
class TapPermissionTest : public ::testing::Test, public ShellStage {
 protected:
  TapPermissionTest() { setUpAndLaunch(); }

  void setUpAndLaunch() {
    auto& reader = desk->addReader();
    auto& win = reader.addWindow("win1", {0, 25, 720, 875});
    auto& page = win.addNode("AXWebArea", "page", Rect{0, 50, 720, 400});
    link = &addLink(page, "link1", kParagraphLink, "siehe Absatz", Rect{20, 60, 100, 16});
    launch();
    EXPECT_TRUE(app->clicksForTesting().hasTap());
  }

  // When the program removed its tap (probes not counted).
  std::optional<double> removedAt() const {
    for (const auto& r : desk->records("tap")) {
      if (r.fields.value("change", "") == "invalidated" && !r.fields.value("probe", false)) return r.seconds();
    }
    return std::nullopt;
  }
  std::size_t enables() const {
    std::size_t n = 0;
    for (const auto& r : desk->records("tap")) n += r.fields.value("change", "") == "enabled";
    return n;
  }
  std::vector<std::string> appLog() const {
    std::vector<std::string> out;
    for (const auto& r : desk->records(sim::kinds::kLog)) {
      if (r.fields.value("category", "") == "app") out.push_back(r.fields.value("message", ""));
    }
    return out;
  }
  sim::EventOutcome optionClick() {
    desk->runUntilIdle();
    const auto outcome = desk->postMouseDown(centre(*link), kOption);
    desk->postMouseUp(centre(*link), kOption);
    return outcome;
  }
  std::size_t openings() const { return desk->records("openURLs").size(); }

  sim::SimNode* link = nullptr;
};

// Revocation → tap removed, for a row switched off and a row deleted, with
// the notification and without it (the watch's tick is the fallback).
TEST_F(TapPermissionTest, ARevocationRemovesTheTapAtTheNotificationOrWithinTheWatchInterval) {
  struct Case {
    const char* name;
    bool deleted;
    bool notification;
    double latest;  // seconds after the revocation
  };
  const Case cases[] = {
      {"row switched off, notification", false, true, 0.0},
      {"row deleted, notification", true, true, 0.0},
      {"row switched off, no notification", false, false, AppDelegate::kTapWatchInterval},
      {"row deleted, no notification", true, false, AppDelegate::kTapWatchInterval},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    desk = std::make_unique<sim::SimDesktop>();
    desk->workspace().setAccessibilityNotifications(c.notification);
    setUpAndLaunch();
    desk->advanceTo(6.3);  // just after a tick of the watch: the worst case
    if (c.deleted) {
      desk->deleteAccessibilityRow();
    } else {
      desk->setTrusted(false);
    }
    EXPECT_EQ(desk->trusted(), c.deleted) << "the flag reads true after a deletion";
    desk->advanceTo(6.3 + c.latest);
    ASSERT_FALSE(app->clicksForTesting().hasTap());
    const auto removed = removedAt();
    ASSERT_TRUE(removed);
    EXPECT_LE(*removed - 6.3, c.latest + 1e-9);
    if (!c.notification) {
      EXPECT_GT(*removed - 6.3, c.latest - 1.0) << "found by the watch's tick";
    }
    // Afterwards nothing holds the user's input.
    const auto outcome = optionClick();
    EXPECT_FALSE(outcome.delivered);
    EXPECT_EQ(outcome.tapTime, 0);
  }
}

TEST_F(TapPermissionTest, AStalePermissionIsShownLoggedOnceAndMendedByAddingTheRowAgain) {
  desk->advanceTo(2.0);
  desk->deleteAccessibilityRow();
  desk->runUntilIdle();
  EXPECT_FALSE(app->clicksForTesting().hasTap()) << "the probe failed: the tap went at once";
  EXPECT_EQ(titles().front(), kMissingTitle) << "a short refusal is a plain wait";

  desk->advanceTo(12.5);
  EXPECT_TRUE(app->permissionStaleForTesting());
  const auto menu = titles();
  EXPECT_EQ(menu.front(), kStaleTitle);
  EXPECT_EQ(menu.at(1), "Grant Accessibility\u2026");
  desk->advanceTo(60.0);
  const auto logged = appLog();
  EXPECT_EQ(std::count_if(logged.begin(), logged.end(),
                          [](const std::string& m) { return m.find("reads as granted") != std::string::npos; }),
            1)
      << "logged once";
  EXPECT_EQ(enables(), 1u) << "never switched on again while refused";
  EXPECT_EQ(desk->eventTaps().tapCount(), 1u);
  EXPECT_FALSE(optionClick().delivered);

  // The user removes the row and adds it again: the notification brings the
  // tap back at once, and links work.
  desk->setTrusted(true);
  desk->runUntilIdle();
  EXPECT_TRUE(app->clicksForTesting().hasTap());
  EXPECT_FALSE(app->permissionStaleForTesting());
  EXPECT_EQ(titles().front(), kRunningTitle);
  EXPECT_TRUE(optionClick().dropped);
  desk->advance(3.0);
  EXPECT_EQ(openings(), 1u);
}

// A row deleted while no notification comes: before the watch's tick, a
// click is held once; the disable notice finds the probe refused and
// removes the tap instead of switching it on.
TEST_F(TapPermissionTest, ADisableNoticeWhileTheFlagReadsTrueTestsBeforeSwitchingOn) {
  desk->workspace().setAccessibilityNotifications(false);
  desk->advanceTo(1.0);
  desk->deleteAccessibilityRow();
  const auto first = desk->postMouseDown({100, 100});
  EXPECT_TRUE(first.timedOut);
  desk->runUntilIdle();
  EXPECT_FALSE(app->clicksForTesting().hasTap());
  const auto second = desk->postMouseDown({100, 100});
  EXPECT_FALSE(second.delivered);
  EXPECT_EQ(enables(), 1u);
}

TEST_F(TapPermissionTest, ATapSwitchedOffTooOftenIsMadeAgainInsteadOfSwitchedOnInALoop) {
  desk->advanceTo(1.0);
  for (int i = 0; i < 3; ++i) {
    desk->disableTap();
    desk->advance(1.0);
  }
  EXPECT_EQ(desk->eventTaps().tapCount(), 1u) << "three notices: switched on each time";
  EXPECT_EQ(enables(), 4u);
  desk->disableTap();
  desk->runUntilIdle();
  EXPECT_EQ(desk->eventTaps().tapCount(), 2u) << "the fourth within 10 s: a new tap";
  EXPECT_TRUE(desk->eventTaps().running());
  EXPECT_EQ(enables(), 5u) << "the new tap's own, nothing more";
  EXPECT_TRUE(app->clicksForTesting().hasTap());
  EXPECT_TRUE(optionClick().dropped);
  // Notices spread wider than the window are each answered by switching on.
  desk->advanceTo(20.0);
  for (int i = 0; i < 4; ++i) {
    desk->disableTap();
    desk->advance(4.0);
  }
  EXPECT_EQ(desk->eventTaps().tapCount(), 2u);
}

TEST_F(TapPermissionTest, ATapWhosePortDiedIsMadeAgainAtTheWakeOrAtTheNextTick) {
  struct Case {
    const char* name;
    bool wakeNotice;
    double by;
  };
  const Case cases[] = {{"at the wake", true, 2.0},
                        {"at the watch's tick", false, 2.0 + AppDelegate::kTapWatchInterval}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    desk = std::make_unique<sim::SimDesktop>();
    setUpAndLaunch();
    desk->advanceTo(2.0);
    if (c.wakeNotice) {
      desk->sleepAndWake(true);
    } else {
      desk->eventTaps().disableSilently();
      desk->eventTaps().invalidateBySystem();
    }
    EXPECT_FALSE(desk->eventTaps().running());
    desk->advanceTo(c.by);
    EXPECT_TRUE(desk->eventTaps().running());
    EXPECT_EQ(desk->eventTaps().tapCount(), 2u);
    EXPECT_TRUE(optionClick().dropped) << "links work again";
    desk->advance(3.0);
    EXPECT_EQ(openings(), 1u);
  }
}

TEST_F(TapPermissionTest, ATapSwitchedOffAtSleepIsSwitchedOnAtTheWake) {
  desk->advanceTo(2.0);
  desk->sleepAndWake(false);
  desk->runUntilIdle();
  EXPECT_TRUE(desk->eventTaps().running());
  EXPECT_EQ(desk->eventTaps().tapCount(), 1u) << "the same tap";
}

// Every timer of the program counts, the editing watch's retries included.
TEST(IdleCostTest, AnIdleHourWakesTheProgramAtMost720Times) {
  struct Case {
    const char* name;
    bool readerRefusesNotifications;
  };
  for (const Case c : {Case{"a healthy reader", false}, Case{"a reader too busy to register", true}}) {
    SCOPED_TRACE(c.name);
    ShellStage stage;
    auto& reader = stage.desk->addReader();
    reader.addWindow("win1", {0, 25, 720, 875});
    if (c.readerRefusesNotifications) reader.refuseNotifications(platform::kAXErrorCannotComplete);
    stage.launch();
    stage.desk->advance(60.0);  // settled
    const std::size_t before = stage.desk->mainQueue().wakeups();
    const std::size_t checks = stage.desk->accessibility().trustChecks();
    stage.desk->advance(3600.0);
    const std::size_t wakeups = stage.desk->mainQueue().wakeups() - before;
    EXPECT_LE(wakeups, 720u);
    EXPECT_EQ(stage.desk->accessibility().trustChecks() - checks, 600u);
    std::cout << "[ idle hour, " << c.name << " ] " << wakeups << " wakeups\n";
    for (const auto& timer : stage.desk->mainQueue().timers()) {
      EXPECT_GE(timer->tolerance(), timer->interval() / 10) << "timer " << timer->id();
    }
  }
}

}  // namespace
}  // namespace orsolin::testing
