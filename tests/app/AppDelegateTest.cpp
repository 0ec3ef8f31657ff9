// Start-up: the launch sequence, the status item, and the wait for the
// Accessibility permission on the virtual clock.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ShellStage.h"
#include "app/Settings.h"

namespace orsolin::testing {
namespace {

constexpr const char* kPrivacySettings =
    "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility";
constexpr const char* kGrant = "Grant Accessibility\xE2\x80\xA6";

class AppDelegateTest : public ::testing::Test, public ShellStage {
 protected:
  std::size_t activeTimers() const { return desk->mainQueue().activeTimers(); }
  std::vector<sim::Record> trustChecks(bool prompt) const {
    std::vector<sim::Record> out;
    for (const auto& r : desk->records("trust")) {
      if (r.fields.at("prompt") == prompt) out.push_back(r);
    }
    return out;
  }
  // The first "tap" record of a created tap, or null.
  const sim::Record* tapCreated() const {
    for (const auto& r : desk->recorder().all()) {
      if (r.kind == "tap" && r.fields.value("change", "") == "created") return &r;
    }
    return nullptr;
  }
};

TEST_F(AppDelegateTest, LaunchRunsItsStepsInOrder) {
  launch();

  // The steps as the desktop saw them, in order.
  std::vector<std::string> steps;
  for (const auto& r : desk->recorder().all()) {
    if (r.kind == "activationPolicy") {
      steps.push_back("policy " + r.fields.at("policy").get<std::string>());
    } else if (r.kind == "defaults.register") {
      steps.push_back("register " + std::to_string(r.fields.at("keys").size()) + " keys");
    } else if (r.kind == "statusItem") {
      steps.push_back("statusItem " + r.fields.at("change").get<std::string>());
    } else if (r.kind == "defaults.set") {
      steps.push_back("set " + r.fields.at("key").get<std::string>() + "=" + r.fields.at("value").dump());
    } else if (r.kind == "loginItem") {
      steps.push_back("loginItem " + r.fields.at("call").get<std::string>());
    } else if (r.kind == "ax.timeout" && r.fields.value("change", "") == "set") {
      steps.push_back("messaging timeout " + r.fields.at("timeout").dump() +
                      (r.fields.at("everyElement").get<bool>() ? " everywhere" : ""));
    } else if (r.kind == "trust") {
      steps.push_back(std::string("trust prompt=") + (r.fields.at("prompt").get<bool>() ? "true" : "false"));
    } else if (r.kind == "tap" && r.fields.value("change", "") == "created") {
      steps.push_back("tap created");
    }
  }
  const std::vector<std::string> expected{
      "policy accessory",  "register 8 keys", "messaging timeout 0.25 everywhere", "statusItem created",
      "statusItem image",  "statusItem menu", "set didSetUpLoginItem=true",        "loginItem register",
      "trust prompt=true", "tap created",
  };
  EXPECT_EQ(steps, expected);

  auto* statusItem = desk->application().statusItem();
  ASSERT_NE(statusItem, nullptr);
  EXPECT_EQ(desk->application().statusItemCount(), 1u);
  EXPECT_EQ(statusItem->length(), platform::kVariableStatusItemLength);
  EXPECT_EQ(statusItem->symbol(), "link");
  EXPECT_EQ(statusItem->imageDescription(), "Orsolin");
  EXPECT_EQ(app->statusItemForTesting().get(), statusItem);
}

TEST_F(AppDelegateTest, LaunchWithPermissionStartsTheTapAndItsWatchButNoPoll) {
  launch();
  EXPECT_TRUE(app->clicksForTesting().hasTap());
  EXPECT_TRUE(desk->eventTaps().running());
  EXPECT_EQ(app->permissionTimerForTesting(), nullptr);
  // The one timer is the tap's watch, with a tolerance of a tenth.
  auto timers = desk->mainQueue().timers();
  ASSERT_EQ(timers.size(), 1u);
  EXPECT_EQ(timers.front(), app->tapWatchForTesting());
  EXPECT_EQ(timers.front()->interval(), AppDelegate::kTapWatchInterval);
  EXPECT_GE(timers.front()->tolerance(), AppDelegate::kTapWatchInterval / 10);
  EXPECT_TRUE(timers.front()->repeats());
  EXPECT_EQ(trustChecks(true).size(), 1u);
  desk->advance(10.0);
  EXPECT_EQ(desk->records("trust").size(), 1u) << "nothing polls";
  EXPECT_EQ(desk->eventTaps().tapCount(), 1u);
}

// The end-to-end lane's launch on a Mac that may be a person's: no login
// item, and no prompt even while the permission is missing; the program
// waits for it as always.
TEST_F(AppDelegateTest, LaneLaunchRegistersNoLoginItemAndNeverPrompts) {
  desk->setTrusted(false);
  const LaunchOptions lane = parseLaunchOptions({"--no-login-item", "--no-trust-prompt"});
  ASSERT_TRUE(lane.valid()) << lane.error;
  launch(lane);
  EXPECT_EQ(desk->loginItems().registerCalls(), 0u);
  EXPECT_TRUE(desk->records("loginItem").empty());
  EXPECT_FALSE(desk->platform().defaults.boolForKey(Settings::didSetUpLoginItem)) << "the first launch stays unmarked";
  EXPECT_FALSE(app->clicksForTesting().hasTap());
  ASSERT_NE(app->permissionTimerForTesting(), nullptr);

  desk->advance(3.0);
  desk->setTrusted(true);
  desk->advance(2.0);
  EXPECT_TRUE(app->clicksForTesting().hasTap()) << "the poll starts the tap";
  EXPECT_FALSE(desk->records("trust").empty());
  EXPECT_TRUE(trustChecks(true).empty()) << "no check ever asked for the prompt";

  // The account's own first launch, later, still registers the item.
  relaunch();
  EXPECT_EQ(desk->loginItems().registerCalls(), 1u);
  EXPECT_EQ(trustChecks(true).size(), 1u);
}

TEST_F(AppDelegateTest, StatusItemWithoutButtonStillGetsItsMenu) {
  desk->application().setStatusItemsHaveButton(false);
  launch();
  auto* statusItem = desk->application().statusItem();
  ASSERT_NE(statusItem, nullptr);
  EXPECT_EQ(statusItem->symbol(), std::nullopt);
  ASSERT_NE(statusItem->menu(), nullptr);
  EXPECT_EQ(titles().front(), "Option-click links in JW Library");
}

// Until both the permission and the tap are there, the one-second poll
// retries; the tap starts at the first tick that finds both.
TEST_F(AppDelegateTest, TapStartsAtTheFirstTickAfterTheWaitEnds) {
  struct Case {
    const char* name;
    void (*stage)(sim::SimDesktop&);
  };
  const Case cases[] = {
      {"permission granted late", [](sim::SimDesktop& d) { d.grantTrustAt(2.5); }},
      {"tap refused for a while", [](sim::SimDesktop& d) { d.eventTaps().refuseTapsUntil(2.5); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    desk = std::make_unique<sim::SimDesktop>();
    c.stage(*desk);
    launch();

    EXPECT_FALSE(app->clicksForTesting().hasTap());
    ASSERT_NE(app->permissionTimerForTesting(), nullptr);
    EXPECT_EQ(activeTimers(), 1u);
    auto timers = desk->mainQueue().timers();
    ASSERT_EQ(timers.size(), 1u);
    EXPECT_EQ(timers.front()->interval(), 1.0);
    EXPECT_TRUE(timers.front()->repeats());

    desk->advance(2.0);
    EXPECT_FALSE(app->clicksForTesting().hasTap());
    EXPECT_TRUE(app->permissionTimerForTesting()->isValid());

    desk->advance(1.0);
    EXPECT_TRUE(app->clicksForTesting().hasTap());
    ASSERT_NE(tapCreated(), nullptr);
    EXPECT_EQ(tapCreated()->time, sim::toMicros(3.0));
    EXPECT_FALSE(app->permissionTimerForTesting()->isValid()) << "kept, stopped";
    EXPECT_EQ(activeTimers(), 1u) << "the tap's watch alone";
    EXPECT_TRUE(app->tapWatchForTesting()->isValid());

    desk->advance(10.0);
    EXPECT_EQ(desk->eventTaps().tapCount(), 1u);
    EXPECT_EQ(trustChecks(true).size(), 1u) << "the system prompt is asked for once";
    EXPECT_EQ(trustChecks(false).size(), 0u) << "ticks check without prompting";
    app.reset();
  }
}

TEST_F(AppDelegateTest, GrantAccessibilityTwiceLeavesExactlyOnePoll) {
  desk->setTrusted(false);
  launch();
  const auto first = app->permissionTimerForTesting();
  ASSERT_NE(first, nullptr);

  choose({kGrant});
  const auto second = app->permissionTimerForTesting();
  choose({kGrant});
  const auto third = app->permissionTimerForTesting();

  EXPECT_NE(second, first);
  EXPECT_NE(third, second);
  EXPECT_FALSE(first->isValid());
  EXPECT_FALSE(second->isValid());
  EXPECT_TRUE(third->isValid());
  EXPECT_EQ(activeTimers(), 1u);

  const auto opened = desk->records("open");
  ASSERT_EQ(opened.size(), 2u);
  for (const auto& r : opened) EXPECT_EQ(r.fields.at("url"), kPrivacySettings);
  EXPECT_EQ(trustChecks(false).size(), 2u) << "each choice checks again, without a prompt";
  EXPECT_EQ(trustChecks(true).size(), 1u);

  desk->advance(5.0);
  EXPECT_EQ(activeTimers(), 1u);
  EXPECT_FALSE(app->clicksForTesting().hasTap());
  desk->setTrusted(true);
  desk->advance(1.0);
  EXPECT_TRUE(app->clicksForTesting().hasTap());
  EXPECT_EQ(activeTimers(), 1u) << "the tap's watch alone";
}

TEST_F(AppDelegateTest, GrantAccessibilityRestartsThePollEvenWhenTheSettingsDoNotOpen) {
  desk->setTrusted(false);
  launch();
  desk->workspace().failOpen();
  const auto first = app->permissionTimerForTesting();
  choose({kGrant});
  EXPECT_NE(app->permissionTimerForTesting(), first);
  EXPECT_EQ(activeTimers(), 1u);
}

// Before the next tick, and without the Accessibility list's notification.
TEST_F(AppDelegateTest, GrantAccessibilityAfterThePermissionStartsTheTapAtOnce) {
  desk->workspace().setAccessibilityNotifications(false);
  desk->setTrusted(false);
  launch();
  desk->advance(0.5);
  desk->setTrusted(true);
  const auto poll = app->permissionTimerForTesting();

  choose({kGrant});
  EXPECT_TRUE(app->clicksForTesting().hasTap());
  EXPECT_EQ(tapCreated()->time, sim::toMicros(0.5));
  EXPECT_EQ(app->permissionTimerForTesting(), poll) << "no new poll";
  EXPECT_TRUE(poll->isValid()) << "the older poll stops at its own next tick";

  desk->advance(0.5);
  EXPECT_FALSE(poll->isValid());
  EXPECT_EQ(activeTimers(), 1u) << "the tap's watch alone";
  EXPECT_EQ(desk->eventTaps().tapCount(), 1u);
  EXPECT_EQ(titles().front(), "Option-click links in JW Library");
}

TEST_F(AppDelegateTest, NothingOfThePlatformKeepsTheDelegateAlive) {
  desk->setTrusted(false);
  launch();
  const auto& menu = openMenu();
  const platform::MenuItem grant = menu.items.at(1);
  const platform::MenuItem tile = menu.items.at(3);
  std::weak_ptr<AppDelegate> weak = app;

  app.reset();
  EXPECT_TRUE(weak.expired()) << "the poll and the menu items hold the delegate weakly";

  // Nothing calls into the destroyed delegate.
  EXPECT_EQ(desk->application().statusItem()->menu()->delegate, nullptr);
  const auto opened = desk->records("open").size();
  const auto writes = desk->defaults().writes();
  grant.perform(grant);
  tile.perform(tile);
  EXPECT_EQ(desk->records("open").size(), opened);
  EXPECT_EQ(desk->defaults().writes(), writes);
  desk->setTrusted(true);
  desk->advance(3.0);
  EXPECT_EQ(desk->eventTaps().tapCount(), 0u);
  EXPECT_EQ(activeTimers(), 0u);
}

}  // namespace
}  // namespace orsolin::testing
