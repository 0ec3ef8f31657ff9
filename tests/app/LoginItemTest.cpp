// Launch at login: the one registration per account on first launch, and the
// menu item that switches the login item on and off.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ShellStage.h"
#include "app/Settings.h"

namespace orsolin::testing {
namespace {

using platform::LoginItemStatus;

constexpr const char* kLaunchAtLogin = "Launch at login";

class LoginItemTest : public ::testing::Test, public ShellStage {
 protected:
  sim::SimLoginItems& loginItems() { return desk->loginItems(); }
  bool flag() { return desk->platform().defaults.boolForKey(Settings::didSetUpLoginItem); }
};

TEST_F(LoginItemTest, FirstLaunchRegistersOncePerAccount) {
  EXPECT_FALSE(flag()) << "not registered: reads false until written";
  EXPECT_FALSE(desk->defaults().registered().contains(Settings::didSetUpLoginItem));

  launch();
  EXPECT_TRUE(flag());
  EXPECT_EQ(loginItems().registerCalls(), 1u);
  EXPECT_EQ(loginItems().status(), LoginItemStatus::Enabled);
  EXPECT_TRUE(checked(kLaunchAtLogin));

  // The flag is written before the attempt.
  std::vector<std::string> order;
  for (const auto& r : desk->recorder().all()) {
    if (r.kind == "defaults.set") order.push_back(r.fields.at("key").get<std::string>());
    if (r.kind == "loginItem") order.push_back(r.fields.at("call").get<std::string>());
  }
  EXPECT_EQ(order, (std::vector<std::string>{Settings::didSetUpLoginItem, "register"}));

  // The user removes the login item in the system settings; later launches
  // leave it removed.
  loginItems().setStatus(LoginItemStatus::NotRegistered);
  relaunch();
  relaunch();
  EXPECT_EQ(loginItems().registerCalls(), 1u);
  EXPECT_FALSE(checked(kLaunchAtLogin));
}

TEST_F(LoginItemTest, TurnedOffStaysOffAfterRelaunch) {
  launch();
  choose({kLaunchAtLogin});
  EXPECT_EQ(loginItems().unregisterCalls(), 1u);
  EXPECT_FALSE(checked(kLaunchAtLogin));

  relaunch();
  EXPECT_EQ(loginItems().registerCalls(), 1u);
  EXPECT_FALSE(checked(kLaunchAtLogin));
}

TEST_F(LoginItemTest, FailedFirstRegistrationIsNotRetriedByItself) {
  loginItems().failRegister("Operation not permitted");
  launch();
  EXPECT_TRUE(flag()) << "set whatever the outcome";
  EXPECT_EQ(loginItems().registerCalls(), 1u);
  EXPECT_FALSE(checked(kLaunchAtLogin));
  EXPECT_TRUE(desk->records("log").empty()) << "the failure is ignored silently";
  EXPECT_TRUE(app->clicksForTesting().hasTap()) << "and the launch goes on";

  relaunch();
  EXPECT_EQ(loginItems().registerCalls(), 1u);

  // Choosing the item tries again.
  loginItems().failRegister(std::nullopt);
  choose({kLaunchAtLogin});
  EXPECT_EQ(loginItems().registerCalls(), 2u);
  EXPECT_TRUE(checked(kLaunchAtLogin));
}

TEST_F(LoginItemTest, OnlyEnabledCountsAsOn) {
  struct Case {
    const char* name;
    LoginItemStatus status;
    bool checkMark;
    const char* call;  // what choosing the item asks of the service
  };
  const Case cases[] = {
      {"enabled", LoginItemStatus::Enabled, true, "unregister"},
      {"requires approval", LoginItemStatus::RequiresApproval, false, "openSettings"},
      {"not registered", LoginItemStatus::NotRegistered, false, "register"},
      {"not found", LoginItemStatus::NotFound, false, "register"},
  };
  launch();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    loginItems().setStatus(c.status);
    loginItems().setRegisterOutcome(c.status == LoginItemStatus::Enabled ? LoginItemStatus::Enabled : c.status);
    EXPECT_EQ(checked(kLaunchAtLogin), c.checkMark);

    const auto before = desk->records("loginItem").size();
    choose({kLaunchAtLogin});
    const auto calls = desk->records("loginItem");
    ASSERT_EQ(calls.size(), before + 1);
    EXPECT_EQ(calls.back().fields.at("call"), c.call);
  }
}

TEST_F(LoginItemTest, FailedChangeShowsAsNoChange) {
  launch();
  loginItems().failUnregister("Operation not permitted");
  choose({kLaunchAtLogin});
  EXPECT_EQ(loginItems().unregisterCalls(), 1u);
  EXPECT_TRUE(checked(kLaunchAtLogin));

  loginItems().setStatus(LoginItemStatus::NotRegistered);
  loginItems().failRegister("Operation not permitted");
  choose({kLaunchAtLogin});
  EXPECT_FALSE(checked(kLaunchAtLogin));
  EXPECT_TRUE(desk->records("log").empty());
}

}  // namespace
}  // namespace orsolin::testing
