// Accessibility notifications on the simulated desktop: an observer hears
// what it registered for, through the main run loop, and nothing once it
// is off the run loop or gone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sim/SimContent.h"
#include "platform/sim/SimDesktop.h"

namespace orsolin::sim {
namespace {

class SimNotificationsTest : public ::testing::Test {
 protected:
  SimNotificationsTest() : reader(desk.addReader()), win(reader.addWindow("win1", {0, 25, 720, 875})) {
    page = &win.addNode(ax::role::kGroup, "page", Rect{0, 60, 720, 800});
  }

  // An observer of the reader on the main run loop, registered on `element`
  // for each of `notifications`; what it hears goes to `heard`.
  std::shared_ptr<platform::Observer> observe(const platform::Element& element,
                                              const std::vector<std::string>& notifications) {
    auto& ax = desk.accessibility();
    std::shared_ptr<platform::Observer> observer;
    EXPECT_EQ(ax.observerCreate(
                  reader.pid(),
                  [this](const platform::Element& about, std::string_view name) {
                    heard.push_back(std::string(name) + " " + SimAccessibility::nameOf(about));
                  },
                  observer),
              platform::kAXErrorSuccess);
    for (const auto& n : notifications) {
      EXPECT_EQ(ax.observerAddNotification(*observer, element, n), platform::kAXErrorSuccess) << n;
    }
    ax.observerAddToMainRunLoop(observer);
    return observer;
  }

  SimDesktop desk;
  SimReader& reader;
  SimNode& win;
  SimNode* page;
  std::vector<std::string> heard;
};

TEST_F(SimNotificationsTest, RegisteredOnTheApplicationAnObserverHearsEveryElementThroughTheRunLoop) {
  auto observer = observe(reader.element(), {"AXCreated", "AXUIElementDestroyed", "AXFocusedUIElementChanged"});
  SimNode& field = addElement(*page, ax::role::kTextField, "field");
  reader.focus(&field);  // the focused element moves, and the field gains AXFocused
  reader.focus(&field);  // no move, no notification
  field.remove();
  // Nothing is heard before the run loop turns.
  EXPECT_TRUE(heard.empty());
  desk.runUntilIdle();
  EXPECT_EQ(heard, (std::vector<std::string>{"AXCreated field", "AXFocusedUIElementChanged field",
                                             "AXFocusedUIElementChanged field", "AXUIElementDestroyed field"}));
}

TEST_F(SimNotificationsTest, AnObserverHearsOnlyWhatItRegisteredForWhileOnTheRunLoop) {
  auto& ax = desk.accessibility();
  auto observer = observe(page->element(), {"AXCreated"});
  addElement(*page, ax::role::kButton, "a", "A");  // registered on the page, not on the application
  desk.runUntilIdle();
  EXPECT_TRUE(heard.empty());

  EXPECT_EQ(ax.observerAddNotification(*observer, reader.element(), "AXCreated"), platform::kAXErrorSuccess);
  EXPECT_EQ(ax.observerAddNotification(*observer, reader.element(), "AXCreated"),
            platform::kAXErrorNotificationAlreadyRegistered);
  addElement(*page, ax::role::kButton, "b", "B");
  ax.observerRemoveFromMainRunLoop(*observer);
  addElement(*page, ax::role::kButton, "c", "C");
  desk.runUntilIdle();
  EXPECT_TRUE(heard.empty());  // "b" had not reached it when its source left the run loop

  ax.observerAddToMainRunLoop(observer);
  EXPECT_EQ(ax.observerRemoveNotification(*observer, reader.element(), "AXCreated"), platform::kAXErrorSuccess);
  EXPECT_EQ(ax.observerRemoveNotification(*observer, reader.element(), "AXCreated"),
            platform::kAXErrorNotificationNotRegistered);
  addElement(*page, ax::role::kButton, "d", "D");
  observer.reset();
  desk.runUntilIdle();
  EXPECT_TRUE(heard.empty());
  EXPECT_EQ(ax.listeningObservers(), 0u);
}

TEST_F(SimNotificationsTest, RegistrationAsksTheApplicationAndCanFail) {
  auto& ax = desk.accessibility();
  std::shared_ptr<platform::Observer> observer;
  ASSERT_EQ(ax.observerCreate(
                reader.pid(), [](const platform::Element&, std::string_view) {}, observer),
            platform::kAXErrorSuccess);
  reader.setAccessibilityCost(toMicros(0.002));
  EXPECT_EQ(ax.observerAddNotification(*observer, reader.element(), "AXCreated"), platform::kAXErrorSuccess);
  EXPECT_EQ(desk.nowMicros(), 2000);

  ax.failNotifications(platform::kAXErrorNotificationUnsupported);
  EXPECT_EQ(ax.observerAddNotification(*observer, reader.element(), "AXUIElementDestroyed"),
            platform::kAXErrorNotificationUnsupported);
  ax.clearNotificationFault();
  // Another application's element, and no permission.
  auto& other = desk.addApplication("com.example.other", "Other");
  EXPECT_EQ(ax.observerAddNotification(*observer, other.element(), "AXCreated"), platform::kAXErrorIllegalArgument);
  desk.setTrusted(false);
  EXPECT_EQ(ax.observerAddNotification(*observer, reader.element(), "AXUIElementDestroyed"),
            platform::kAXErrorAPIDisabled);
}

// What reached the run loop before a user's event reaches the program before
// it; the program's own blocks wait as usual.
TEST_F(SimNotificationsTest, FiredSourcesRunBeforeTheNextEvent) {
  auto observer = observe(reader.element(), {"AXCreated"});
  bool blockRan = false;
  desk.mainQueue().async([&] { blockRan = true; });
  addElement(*page, ax::role::kButton, "a", "A");
  desk.postKeyDown(0, "x");
  EXPECT_EQ(heard, std::vector<std::string>{"AXCreated a"});
  EXPECT_FALSE(blockRan);
}

}  // namespace
}  // namespace orsolin::sim
