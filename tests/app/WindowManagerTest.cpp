// Showing a finder URL in the reader's second window: choosing or creating
// that window, waiting for it, tiling, handing the URL over and returning to
// the clicked-in window.

#include <gtest/gtest.h>

#include "ReaderStage.h"
#include "app/WindowManager.h"
#include "platform/AXNames.h"
#include "platform/sim/SimContent.h"

namespace orsolin::testing {
namespace {

constexpr const char* kURL = "jwlibrary:///finder?srcid=jwlshare&prefer=lang&wtlocale=E&docid=1102023301&par=5";

struct WindowStage : Stage {
  explicit WindowStage(sim::ReaderConfig config = {}) {
    addReader(std::move(config));
    win1 = &reader->addWindow("win1", {100, 100, 800, 700});
    notes = NoteEditing::create(desk.platform());
    windows = WindowManager::create(desk.platform(), notes);
  }
  std::optional<AXUIElement> source() { return ax(*win1); }

  sim::SimNode* win1;
  std::shared_ptr<NoteEditing> notes;
  std::shared_ptr<WindowManager> windows;
};

class WindowManagerTest : public ::testing::Test, public WindowStage {};

// ---------------------------------------------------------------- target window

TEST(FindTarget, ChoosesTheWindowThatIsToShowLinks) {
  struct Case {
    const char* name;
    // Builds the reader's windows beyond win1 (the source) and answers the
    // expected target, null for none.
    std::function<sim::SimNode*(WindowStage&)> stage;
    bool withSource = true;
  };
  const Case cases[] = {
      {"no other window: none, so a new one is made", [](WindowStage&) -> sim::SimNode* { return nullptr; }},
      {"no source and one standard window: that window", [](WindowStage& s) { return s.win1; }, false},
      {"another standard window",
       [](WindowStage& s) {
         return &s.reader->addWindow("win2", {0, 0, 500, 500});
       }},
      {"the first standard one in window order",
       [](WindowStage& s) {
         s.reader->addWindow("win2", {0, 0, 500, 500});
         return &s.reader->addWindow("win3", {0, 0, 500, 500});  // in front of win2
       }},
      {"panels, dialogs and windows without subrole are passed over",
       [](WindowStage& s) -> sim::SimNode* {
         s.reader->addWindow("panel", {0, 0, 300, 300}, "AXFloatingWindow");
         s.reader->addWindow("dialog", {0, 0, 300, 300}, "AXDialog");
         s.reader->addWindow("bare", {0, 0, 300, 300}, "");
         auto& odd = s.reader->addWindow("odd", {0, 0, 300, 300});
         odd.set("AXSubrole", platform::AXAttributeValue{std::int64_t{1}});
         s.reader->addWindow("unreadable", {0, 0, 300, 300}).faults().set(sim::FaultOn::Read, "AXSubrole");
         return nullptr;
       }},
      {"remembered target still open, even when it is the source",
       [](WindowStage& s) {
         s.windows->findTarget(s.appElement(), std::nullopt);  // remembers win1
         s.reader->addWindow("win2", {0, 0, 500, 500});
         return s.win1;
       }},
      {"remembered target closed: the next standard window",
       [](WindowStage& s) {
         auto& w2 = s.reader->addWindow("win2", {0, 0, 500, 500});
         s.windows->findTarget(s.appElement(), s.ax(*s.win1));
         auto& w3 = s.reader->addWindow("win3", {0, 0, 500, 500});
         s.reader->closeWindow(w2);
         return &w3;
       }},
      {"remembered target closed and nothing else: none",
       [](WindowStage& s) -> sim::SimNode* {
         auto& w2 = s.reader->addWindow("win2", {0, 0, 500, 500});
         s.windows->findTarget(s.appElement(), s.ax(*s.win1));
         s.reader->closeWindow(w2);
         return nullptr;
       }},
      {"window list unreadable: none, and the remembered target is forgotten",
       [](WindowStage& s) -> sim::SimNode* {
         s.reader->addWindow("win2", {0, 0, 500, 500});
         s.windows->findTarget(s.appElement(), s.ax(*s.win1));
         EXPECT_TRUE(s.windows->targetWindowForTesting());
         s.reader->node().faults().set(sim::FaultOn::Read, "AXWindows");
         return nullptr;
       }},
      {"window list not a list: none",
       [](WindowStage& s) -> sim::SimNode* {
         s.reader->addWindow("win2", {0, 0, 500, 500});
         s.reader->node().set("AXWindows", platform::AXAttributeValue{std::string("win2")});
         return nullptr;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WindowStage s;
    sim::SimNode* expected = c.stage(s);
    auto source = c.withSource ? std::optional<AXUIElement>(s.ax(*s.win1)) : std::nullopt;
    auto target = s.windows->findTarget(s.appElement(), source);
    if (!expected) {
      EXPECT_FALSE(target);
      EXPECT_FALSE(s.windows->targetWindowForTesting());
      continue;
    }
    ASSERT_TRUE(target);
    EXPECT_EQ(sim::SimAccessibility::nameOf(target->ref()), expected->id());
    ASSERT_TRUE(s.windows->targetWindowForTesting());
    EXPECT_TRUE(*s.windows->targetWindowForTesting() == *target);
  }
}

TEST(NewWindowItem, FindsCommandNByShortcutNotByTitle) {
  struct Case {
    const char* name;
    std::function<sim::SimNode*(WindowStage&)> stage;  // answers the expected item
  };
  const Case cases[] = {
      {"the reader's File > New Window", [](WindowStage& s) { return s.reader->newWindowItem(); }},
      {"menu bar unreadable",
       [](WindowStage& s) -> sim::SimNode* {
         s.reader->node().faults().set(sim::FaultOn::Read, "AXMenuBar");
         return nullptr;
       }},
      {"item titled otherwise, in another language",
       [](WindowStage& s) {
         s.reader->newWindowItem()->set(ax::kTitle.name, "Neues Fenster");
         return s.reader->newWindowItem();
       }},
      {"command-shift-N and lower-case n do not count",
       [](WindowStage& s) -> sim::SimNode* {
         s.reader->newWindowItem()->set("AXMenuItemCmdModifiers", platform::AXAttributeValue{std::int64_t{1}});
         auto& menu = *s.reader->menuBar()->children().back();
         auto& more = addMenu(menu, "extra", "Extra");
         addMenuItem(more, "lower", "Kleines n", "n", 0);
         addMenuItem(more, "textual", "Modifiers as text", "N")
             .set("AXMenuItemCmdModifiers", platform::AXAttributeValue{std::string("0")});
         addMenuItem(more, "unreadable", "Unreadable", "N").faults().set(sim::FaultOn::Read, "AXMenuItemCmdModifiers");
         return nullptr;
       }},
      {"the first match in menu-bar order wins",
       [](WindowStage& s) {
         auto& appMenu = *s.reader->menuBar()->children().front()->children().front();
         auto& early = addMenuItem(appMenu, "early", "Früh", "N", 0);
         return &early;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WindowStage s;
    sim::SimNode* expected = c.stage(s);
    auto item = s.windows->newWindowItem(s.appElement());
    if (!expected) {
      EXPECT_FALSE(item);
      continue;
    }
    ASSERT_TRUE(item);
    EXPECT_EQ(sim::SimAccessibility::nameOf(item->ref()), expected->id());
  }
}

// ---------------------------------------------------------------- screens and tiling

TEST(SideBySide, HalvesTheUsableAreaWithTheOddPointToTheRight) {
  struct Case {
    Rect area, left, right;
  };
  const Case cases[] = {
      {{0, 25, 1440, 875}, {0, 25, 720, 875}, {720, 25, 720, 875}},
      {{0, 25, 1439, 875}, {0, 25, 719, 875}, {719, 25, 720, 875}},
      {{1440, -180, 1920, 1080}, {1440, -180, 960, 1080}, {2400, -180, 960, 1080}},
      {{10.5, 30, 1001.6, 800}, {10.5, 30, 500, 800}, {510.5, 30, 501.6, 800}},
  };
  for (const auto& c : cases) {
    auto [left, right] = WindowManager::sideBySide(c.area);
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(right, c.right);
  }
}

TEST(ScreenFrame, UsableAreaOfTheWindowsScreenInAccessibilityCoordinates) {
  // Bottom-left coordinates: the primary screen 1440 x 900 with the menu bar
  // taking 25 points at the top; a 1920 x 1080 screen to its right, its
  // bottom aligned, with a Dock of 60 points at its bottom.
  const platform::Screen primary{{0, 0, 1440, 900}, {0, 0, 1440, 875}};
  const platform::Screen secondary{{1440, 0, 1920, 1080}, {1440, 60, 1920, 1020}};
  struct Case {
    const char* name;
    std::vector<platform::Screen> screens;
    std::optional<std::size_t> mainScreen;
    std::optional<Rect> window;
    std::optional<Rect> expected;
  };
  const Case cases[] = {
      {"primary screen", {primary}, 0, Rect{100, 100, 800, 700}, Rect{0, 25, 1440, 875}},
      {"secondary screen", {primary, secondary}, 0, Rect{1500, 100, 800, 600}, Rect{1440, -180, 1920, 1020}},
      {"centre on the secondary's left edge",
       {primary, secondary},
       0,
       Rect{1040, 100, 800, 600},
       Rect{1440, -180, 1920, 1020}},
      {"centre on the primary's bottom edge is inside it",
       {primary},
       std::nullopt,
       Rect{0, 800, 200, 200},
       Rect{0, 25, 1440, 875}},
      {"centre on the primary's top edge is outside it",
       {primary},
       std::nullopt,
       Rect{0, -100, 200, 200},
       std::nullopt},
      {"centre outside every screen: the main screen",
       {primary, secondary},
       1,
       Rect{-3000, 100, 800, 600},
       Rect{1440, -180, 1920, 1020}},
      {"centre outside every screen and no main screen",
       {primary, secondary},
       std::nullopt,
       Rect{-3000, 100, 800, 600},
       std::nullopt},
      {"no screens", {}, std::nullopt, Rect{100, 100, 800, 700}, std::nullopt},
      {"window without frame", {primary}, 0, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WindowStage s;
    s.desk.screens().setScreens(c.screens);
    s.desk.screens().setMainScreen(c.mainScreen);
    s.win1->setFrame(c.window);
    if (!c.window) s.win1->faults().set(sim::FaultOn::Read, "AXFrame");
    EXPECT_EQ(s.windows->screenFrame(s.ax(*s.win1)), c.expected);
  }
}

// ---------------------------------------------------------------- opening

TEST_F(WindowManagerTest, RememberedTargetIsRaisedAndShowsTheURLAFifthOfASecondLater) {
  auto& win2 = reader->addWindow("win2", {920, 100, 500, 700});
  reader->raise(*win1);
  reader->setMainWindow(win1);
  const auto framesBefore = desk.records("frame").size();

  windows->open(kURL, reader->running(), source(), std::nullopt);
  // Raised at once: the application frontmost, win2 main, win2 raised.
  const auto sets = desk.records("ax.set");
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(sets[0].fields["attribute"], "AXFrontmost");
  EXPECT_EQ(sets[0].fields["element"], reader->node().id());
  EXPECT_EQ(sets[1].fields["attribute"], "AXMain");
  EXPECT_EQ(sets[1].fields["element"], "win2");
  EXPECT_EQ(actions("win2", "AXRaise").size(), 1u);
  EXPECT_TRUE(desk.records("openURLs").empty());

  desk.advance(0.29);
  EXPECT_TRUE(desk.records("openURLs").empty());
  desk.advance(10);
  const auto opened = desk.records("openURLs");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_TRUE(at(opened[0], 0.3));
  EXPECT_EQ(opened[0].fields["window"], "win2");
  EXPECT_EQ(reader->shownURLs(win2), std::vector<std::string>{kURL});

  // Nothing made, moved or returned to.
  EXPECT_EQ(reader->newWindowsOpened(), 0u);
  EXPECT_EQ(desk.records("frame").size(), framesBefore);
  EXPECT_EQ(desk.records("ax.set").size(), 2u);
  EXPECT_EQ(desk.records("ax.action").size(), 1u);
}

// After the hand-over, the clicked-in window comes back when a note is to be
// resumed in it or when returnFocus asks for it, and never without it.
TEST(Send, ReturnsToTheSourceWindowOnlyWhenAskedOrANoteWaits) {
  struct Case {
    const char* name;
    bool returnFocus;
    bool withSource;
    bool withEditing;
    bool returns;
  };
  const Case cases[] = {
      {"default: nothing after the hand-over", false, true, false, false},
      {"returnFocus without a source window", true, false, false, false},
      {"returnFocus with a source window", true, true, false, true},
      {"a note without a source window", false, false, true, false},
      {"a note and a source window", false, true, true, true},
      {"a note, a source window and returnFocus", true, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WindowStage s;
    auto& pane = s.win1->addNode(ax::role::kGroup, "notes", Rect{100, 400, 800, 300});
    auto& note = sim::SimNote::add(pane, "note1", "Morgen", "Text");
    s.reader->addWindow("win2", {920, 100, 500, 700});
    s.reader->raise(*s.win1);
    s.reader->setMainWindow(s.win1);
    s.desk.defaults().set(c.returnFocus, Settings::returnFocus);
    std::optional<NoteEditing::State> editing;
    if (c.withEditing) editing = NoteEditing::State{s.ax(*note.more), 0, 1, "Morgen"};

    s.windows->open(kURL, s.reader->running(), c.withSource ? s.source() : std::nullopt, editing);
    s.desk.advance(10);

    ASSERT_EQ(s.desk.records("openURLs").size(), 1u);
    // Without a source window win1 may itself be the target, raised at once;
    // only what follows the hand-over counts here.
    std::vector<sim::Record> raised;
    for (const auto& r : s.actions("win1", "AXRaise")) {
      if (r.seconds() > 0.3) raised.push_back(r);
    }
    if (!c.returns) {
      EXPECT_TRUE(raised.empty());
      EXPECT_TRUE(s.messages("notes").empty());
      continue;
    }
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_TRUE(at(raised[0], 1.8));  // 0.3 s to the hand-over, then 1.5 s
    auto mains = s.recordsWhere("ax.set", "element", "win1");
    ASSERT_EQ(mains.size(), 1u);
    EXPECT_EQ(mains[0].fields["attribute"], "AXMain");
    EXPECT_TRUE(at(mains[0], 1.8));
    if (c.withEditing) {
      const auto* found = s.logLine("found note Morgen by reference");
      ASSERT_NE(found, nullptr);
      EXPECT_TRUE(at(*found, 2.1));
    } else {
      EXPECT_TRUE(s.messages("notes").empty());
    }
  }
}

TEST_F(WindowManagerTest, WithoutNewWindowItemTheLinkOpensInTheCurrentWindowAtOnce) {
  reader->newWindowItem()->remove();
  windows->open(kURL, reader->running(), source(), std::nullopt);
  desk.advance(10);
  const auto lines = logs("windows");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].fields["message"], "New Window menu item not found: the link opens in the current window");
  EXPECT_EQ(lines[0].fields["level"], "error");
  const auto opened = desk.records("openURLs");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_TRUE(at(opened[0], 0));
  EXPECT_EQ(opened[0].fields["window"], "win1");
  // Handed over as it is: nothing raised, nothing pressed.
  EXPECT_TRUE(desk.records("ax.action").empty());
}

// A press answered "cannot complete" (the reader did not answer in time)
// may be carried out when the reader answers again: its window is waited for
// and shows the link as any new window does.
TEST_F(WindowManagerTest, PressAnsweredCannotCompleteStillGetsItsLateWindow) {
  reader->newWindowItem()->faults().set(sim::FaultOn::Action, ax::kPress.name, platform::kAXErrorCannotComplete);
  windows->open(kURL, reader->running(), source(), std::nullopt);
  const auto pressed = actions(reader->newWindowItem()->id(), "AXPress");
  ASSERT_EQ(pressed.size(), 1u);
  EXPECT_EQ(pressed[0].fields["error"], platform::kAXErrorCannotComplete);
  // The reader carries the press out a second later; its window comes 0.25 s
  // after that and is seen at the next poll.
  desk.advanceTo(1.0);
  reader->pressNewWindow();
  desk.advance(10);

  ASSERT_NE(reader->window("win2"), nullptr);
  EXPECT_EQ(actions("win2", "AXRaise").size(), 1u);
  EXPECT_TRUE(at(actions("win2", "AXRaise")[0], 1.3));
  const auto opened = desk.records("openURLs");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_TRUE(at(opened[0], 2.3));
  EXPECT_EQ(opened[0].fields["window"], "win2");
  EXPECT_TRUE(messages("windows").empty());
}

// The new window is looked for 0.1 s after the press and every 0.1 s after
// that, at most 51 times; once seen it is tiled and raised, and the URL
// follows 1.0 s later.
TEST(WaitForWindow, PollsUntilTheNewWindowAppearsOrGivesUpAtThe51stPoll) {
  struct Case {
    std::optional<double> appearsAfter;
    std::optional<double> seenAt;  // absent: given up at 5.1 s
  };
  const Case cases[] = {{0.05, 0.1},
                        {0.25, 0.3},
                        {1.05, 1.1},
                        {4.95, 5.0},
                        {5.05, 5.1},
                        {5.15, std::nullopt},
                        {std::nullopt, std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.appearsAfter ? std::to_string(*c.appearsAfter) : std::string("never"));
    sim::ReaderConfig config;
    config.newWindow.delay = c.appearsAfter;
    WindowStage s(config);
    s.windows->open(kURL, s.reader->running(), s.source(), std::nullopt);
    EXPECT_EQ(s.actions(s.reader->newWindowItem()->id(), "AXPress").size(), 1u);
    s.desk.advance(10);

    if (!c.seenAt) {
      // Given up: the link goes to the window in front, and a window that
      // comes later is left alone.
      const auto* given = s.logLine("second window did not appear: the link opens in the current window");
      ASSERT_NE(given, nullptr);
      EXPECT_TRUE(at(*given, 5.1));
      EXPECT_EQ(given->fields["level"], "error");
      EXPECT_EQ(given->fields["category"], "windows");
      const auto opened = s.desk.records("openURLs");
      ASSERT_EQ(opened.size(), 1u);
      EXPECT_TRUE(at(opened[0], 5.1));
      EXPECT_EQ(opened[0].fields["window"], "win1");
      EXPECT_EQ(s.win1->frame(), (Rect{100, 100, 800, 700}));
      EXPECT_FALSE(s.windows->targetWindowForTesting());
      continue;
    }
    auto* win2 = s.reader->window("win2");
    ASSERT_NE(win2, nullptr);
    const auto raised = s.actions("win2", "AXRaise");
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_TRUE(at(raised[0], *c.seenAt));
    const auto opened = s.desk.records("openURLs");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(at(opened[0], *c.seenAt + 1.0));
    EXPECT_EQ(opened[0].fields["window"], "win2");
    EXPECT_EQ(s.win1->frame(), (Rect{0, 25, 720, 875}));
    EXPECT_EQ(win2->frame(), (Rect{720, 25, 720, 875}));
    ASSERT_TRUE(s.windows->targetWindowForTesting());
    EXPECT_EQ(sim::SimAccessibility::nameOf(s.windows->targetWindowForTesting()->ref()), "win2");
    EXPECT_TRUE(s.messages("windows").empty());
  }
}

TEST_F(WindowManagerTest, TilingWritesPositionSizePositionLeftThenRight) {
  windows->open(kURL, reader->running(), source(), std::nullopt);
  desk.advance(0.3);
  std::vector<std::string> writes;
  for (const auto& r : desk.records("ax.set")) {
    writes.push_back(r.fields["element"].get<std::string>() + "." + r.fields["attribute"].get<std::string>());
  }
  EXPECT_EQ(writes, (std::vector<std::string>{"win1.AXPosition", "win1.AXSize", "win1.AXPosition", "win2.AXPosition",
                                              "win2.AXSize", "win2.AXPosition", reader->node().id() + ".AXFrontmost",
                                              "win2.AXMain"}));
}

TEST_F(WindowManagerTest, AnyWindowNotThereBeforeCountsAsTheNewOne) {
  reader->config().newWindow.subrole = "AXDialog";
  windows->open(kURL, reader->running(), source(), std::nullopt);
  desk.advance(2);
  ASSERT_TRUE(windows->targetWindowForTesting());
  EXPECT_EQ(sim::SimAccessibility::nameOf(windows->targetWindowForTesting()->ref()), "win2");
  EXPECT_EQ(desk.records("openURLs").size(), 1u);
}

TEST_F(WindowManagerTest, UntiledNewWindowIsStillRaisedAndShowsTheURL) {
  struct Case {
    const char* name;
    std::function<void(WindowStage&)> stage;
  };
  const Case cases[] = {
      {"tileOnCreate off", [](WindowStage& s) { s.desk.defaults().set(false, Settings::tileOnCreate); }},
      {"source frame unreadable", [](WindowStage& s) { s.win1->faults().set(sim::FaultOn::Read, "AXFrame"); }},
      {"no screen", [](WindowStage& s) { s.desk.screens().setScreens({}); }},
      {"source window in full screen",
       [](WindowStage& s) { s.win1->set(ax::kFullScreen.name, platform::AXAttributeValue{true}); }},
      {"source window in full screen, said with a number",
       [](WindowStage& s) { s.win1->set(ax::kFullScreen.name, platform::AXAttributeValue{std::int64_t{1}}); }},
      {"new window in full screen", [](WindowStage& s) { s.reader->config().newWindow.fullScreen = true; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WindowStage s;
    c.stage(s);
    s.windows->open(kURL, s.reader->running(), s.source(), std::nullopt);
    s.desk.advance(5);
    for (const auto& r : s.desk.records("ax.set")) {
      EXPECT_NE(r.fields["attribute"], "AXPosition");
      EXPECT_NE(r.fields["attribute"], "AXSize");
    }
    EXPECT_EQ(s.actions("win2", "AXRaise").size(), 1u);
    ASSERT_EQ(s.desk.records("openURLs").size(), 1u);
    EXPECT_TRUE(at(s.desk.records("openURLs")[0], 1.3));
  }
}

TEST_F(WindowManagerTest, OpenHereHandsOneURLToTheReaderAndNothingElse) {
  windows->openHere(kURL, reader->running());
  const auto opened = desk.records("openURLs");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].fields["urls"], nlohmann::json::array({kURL}));
  EXPECT_EQ(opened[0].fields["applicationURL"], *reader->bundleURL());
  EXPECT_EQ(opened[0].fields["activates"], true);  // a default configuration

  windows->openHere("kein URL", reader->running());
  auto withoutBundle = reader->running();
  withoutBundle.bundleURL.reset();
  windows->openHere(kURL, withoutBundle);
  EXPECT_EQ(desk.records("openURLs").size(), 1u);
  EXPECT_TRUE(desk.records("log").empty());
}

TEST_F(WindowManagerTest, InvalidURLStillReturnsToTheSourceWindow) {
  reader->addWindow("win2", {920, 100, 500, 700});
  desk.defaults().set(true, Settings::returnFocus);
  windows->open("kein URL", reader->running(), source(), std::nullopt);
  desk.advance(5);
  EXPECT_TRUE(desk.records("openURLs").empty());
  ASSERT_EQ(actions("win1", "AXRaise").size(), 1u);
  EXPECT_TRUE(at(actions("win1", "AXRaise")[0], 1.8));
}

}  // namespace
}  // namespace orsolin::testing
