// The shell's ports on the real frameworks, without the Accessibility
// permission: the defaults store (in a suite of the test's own, never the
// user's), bundle information, the status menu as AppKit shows it, and the
// login item's status.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "platform/macos/MacPorts.h"

namespace orsolin::macos {
namespace {

class MacDefaultsTest : public testing::Test {
 protected:
  void SetUp() override {
    suite_ = [NSString stringWithFormat:@"org.orsolin.Orsolin.tests.%d", getpid()];
    store_ = [[NSUserDefaults alloc] initWithSuiteName:suite_];
    ASSERT_NE(store_, nil);
  }
  void TearDown() override { [store_ removePersistentDomainForName:suite_]; }

  NSString* suite_ = nil;
  NSUserDefaults* store_ = nil;
};

TEST_F(MacDefaultsTest, RegisteredValuesShowUntilTheUsersOwnAreSet) {
  MacUserDefaults defaults(store_);
  defaults.registerDefaults({{"tileOnCreate", true}, {"language", std::string("X")}});
  EXPECT_TRUE(defaults.boolForKey("tileOnCreate"));
  EXPECT_EQ(defaults.stringForKey("language"), "X");
  EXPECT_FALSE(defaults.boolForKey("absent"));
  EXPECT_EQ(defaults.stringForKey("absent"), std::nullopt);

  defaults.set(false, "tileOnCreate");
  defaults.set(std::string("F"), "language");
  EXPECT_FALSE(defaults.boolForKey("tileOnCreate"));
  EXPECT_EQ(defaults.stringForKey("language"), "F");
  // Written to the suite itself, not only held in memory.
  EXPECT_EQ(std::string([store_ stringForKey:@"language"].UTF8String), "F");
}

TEST_F(MacDefaultsTest, ValuesWrittenFromOutsideAreCoercedAsFoundationDoes) {
  MacUserDefaults defaults(store_);
  struct Case {
    NSString* key;
    id value;
    bool asBool;
    std::optional<std::string> asString;
  };
  const Case cases[] = {
      {@"yesText", @"YES", true, "YES"}, {@"oneText", @"1", true, "1"}, {@"noText", @"no", false, "no"},
      {@"number", @123, true, "123"},    {@"zero", @0, false, "0"},     {@"list", @[ @"E" ], false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key.UTF8String);
    [store_ setObject:c.value forKey:c.key];
    EXPECT_EQ(defaults.boolForKey(c.key.UTF8String), c.asBool);
    EXPECT_EQ(defaults.stringForKey(c.key.UTF8String), c.asString);
  }
}

TEST(MacShell, InformationDictionariesKeepTextsBooleansAndIntegers) {
  NSDictionary* info = @{
    @"CFBundleShortVersionString" : @"0.1.0",
    @"LSUIElement" : @YES,
    @"Count" : @42,
    @"Fraction" : @1.5,
    @"List" : @[ @"a" ],
  };
  const platform::InfoDictionary expected{
      {"CFBundleShortVersionString", std::string("0.1.0")},
      {"LSUIElement", true},
      {"Count", std::int64_t{42}},
  };
  EXPECT_EQ(infoDictionaryFrom(info), expected);
}

TEST(MacShell, TheMenuModelIsShownItemForItem) {
  int performed = 0;
  std::optional<std::string> chosenLanguage;
  platform::Menu languages;
  platform::MenuItem german;
  german.title = "Deutsch";
  german.action = "chooseLanguage:";
  german.representedObject = std::string("X");
  german.state = true;
  german.perform = [&](const platform::MenuItem& sender) { chosenLanguage = sender.representedObject; };
  languages.addItem(german);

  platform::Menu menu;
  platform::MenuItem disabled;
  disabled.title = "Option-click links in JW Library";
  disabled.enabled = false;
  menu.addItem(disabled);
  menu.addItem(platform::MenuItem::separator());
  platform::MenuItem toggle;
  toggle.title = "Arrange windows side by side";
  toggle.action = "toggleTile";
  toggle.perform = [&](const platform::MenuItem&) { ++performed; };
  menu.addItem(toggle);
  platform::MenuItem submenu;
  submenu.title = "Bible language";
  submenu.submenu = std::make_shared<platform::Menu>(languages);
  menu.addItem(submenu);
  platform::MenuItem quit;
  quit.title = "Quit Orsolin";
  quit.action = "terminate:";
  quit.keyEquivalent = "q";
  menu.addItem(quit);

  NSMenu* shown = [[NSMenu alloc] initWithTitle:@"test"];
  NSMutableArray* targets = [NSMutableArray array];
  renderMenu(menu, shown, targets);

  NSArray<NSMenuItem*>* items = shown.itemArray;
  ASSERT_EQ(items.count, 5u);
  EXPECT_FALSE(shown.autoenablesItems);
  EXPECT_FALSE(items[0].enabled);
  EXPECT_TRUE(items[1].separatorItem);
  EXPECT_EQ(std::string(items[2].title.UTF8String), "Arrange windows side by side");
  EXPECT_EQ(items[2].state, NSControlStateValueOff);
  EXPECT_NE(items[2].target, nil);
  EXPECT_EQ(std::string(items[4].keyEquivalent.UTF8String), "q");
  EXPECT_EQ(items[4].target, nil);
  EXPECT_EQ(std::string(NSStringFromSelector(items[4].action).UTF8String), "terminate:");

  NSMenuItem* languageItem = items[3].submenu.itemArray[0];
  EXPECT_EQ(languageItem.state, NSControlStateValueOn);
  EXPECT_EQ(std::string(static_cast<NSString*>(languageItem.representedObject).UTF8String), "X");

  // Choosing an item reaches the program, with the item as the sender.
  [NSApplication.sharedApplication sendAction:items[2].action to:items[2].target from:items[2]];
  [NSApplication.sharedApplication sendAction:languageItem.action to:languageItem.target from:languageItem];
  EXPECT_EQ(performed, 1);
  EXPECT_EQ(chosenLanguage, "X");
  // The menu holds its targets only weakly; the array keeps them alive.
  EXPECT_EQ(targets.count, 2u);
}

TEST(MacShell, TheStatusItemHasAButton) {
  MacApplication application;
  auto item = application.statusItem(platform::kVariableStatusItemLength);
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->hasButton());
  item->setButtonImage("link", "Orsolin");
  item->setMenu(std::make_shared<platform::Menu>());
}

TEST(MacShell, TheLoginItemStatusIsOneOfTheFour) {
  MacLoginItems loginItems;
  const auto status = loginItems.status();
  EXPECT_GE(static_cast<int>(status), 0);
  EXPECT_LE(static_cast<int>(status), 3);
}

}  // namespace
}  // namespace orsolin::macos
