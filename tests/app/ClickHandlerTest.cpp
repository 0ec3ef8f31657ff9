// The event tap, its dispatch and the option-click handling, on the
// simulated desktop.

#include <gtest/gtest.h>

#include "ReaderStage.h"
#include "platform/sim/SimContent.h"

namespace orsolin::testing {
namespace {

using platform::EventType;

// A reader window with one link to a paragraph of a publication.
struct LinkStage : Stage {
  LinkStage() {
    addReader();
    win = &reader->addWindow("win1", {0, 25, 720, 875});
    link = &addLink(*win, "link", kParagraphLink, "Absatz 5", Rect{20, 100, 100, 16});
  }
  sim::SimNode* win;
  sim::SimNode* link;
};

class TapTest : public ::testing::Test, public LinkStage {};

TEST_F(TapTest, StartInstallsOneActiveSessionTapOnClicksAndKeys) {
  auto clickHandler = ClickHandler::create(desk.platform());
  ClickHandler& handler = *clickHandler;
  EXPECT_FALSE(handler.hasTap());
  EXPECT_TRUE(handler.start());
  EXPECT_TRUE(handler.hasTap());

  ASSERT_EQ(desk.eventTaps().tapCount(), 1u);
  const auto& tap = *desk.eventTaps().taps().front();
  EXPECT_EQ(tap.mask(), 0x406u);
  EXPECT_EQ(tap.options(), platform::EventTapOptions::Default);
  EXPECT_TRUE(tap.inRunLoop());
  EXPECT_TRUE(tap.enabled());

  // A second start finds the tap and creates nothing.
  EXPECT_TRUE(handler.start());
  EXPECT_EQ(desk.eventTaps().tapCount(), 1u);
}

TEST_F(TapTest, RefusedTapIsRetriedUntilOneIsInstalled) {
  auto clickHandler = ClickHandler::create(desk.platform());
  ClickHandler& handler = *clickHandler;
  desk.eventTaps().refuseTaps();
  EXPECT_FALSE(handler.start());
  EXPECT_FALSE(handler.start());
  EXPECT_FALSE(handler.hasTap());
  EXPECT_EQ(desk.eventTaps().tapCount(), 0u);

  desk.eventTaps().refuseTaps(false);
  EXPECT_TRUE(handler.start());
  EXPECT_TRUE(handler.start());
  EXPECT_EQ(desk.eventTaps().tapCount(), 1u);
  EXPECT_TRUE(desk.eventTaps().running());
}

TEST_F(TapTest, TapDisabledBySystemIsEnabledAgainAtOnce) {
  startClicks();
  for (auto reason : {EventType::TapDisabledByTimeout, EventType::TapDisabledByUserInput}) {
    desk.disableTap(reason);
    EXPECT_TRUE(desk.eventTaps().taps().front()->enabled());
    // And it still works.
    EXPECT_TRUE(desk.postMouseDown(centre(*link), kOption).dropped);
    EXPECT_TRUE(desk.postMouseUp(centre(*link), kOption).dropped);
  }
  EXPECT_EQ(desk.records("log").size(), 2u);
}

TEST_F(TapTest, OtherEventTypesNeverReachTheCallback) {
  startClicks();
  const Point p = centre(*link);
  EXPECT_FALSE(desk.postRightMouseDown(p, kOption).delivered);
  EXPECT_FALSE(desk.postRightMouseUp(p, kOption).delivered);
  EXPECT_FALSE(desk.postMouseMoved(p, kOption).delivered);
  EXPECT_FALSE(desk.postKeyUp(kCommand, "v").delivered);
  EXPECT_FALSE(desk.postFlagsChanged(kOption).delivered);
  EXPECT_TRUE(desk.postMouseUp(p).delivered);
  EXPECT_TRUE(desk.postKeyDown(0, "a").delivered);
}

TEST_F(TapTest, SwallowedClickDropsExactlyOneMouseUp) {
  startClicks();
  const Point p = centre(*link);

  // With no swallowed mouse-down, mouse-ups pass.
  EXPECT_FALSE(desk.postMouseUp(p).dropped);

  EXPECT_TRUE(desk.postMouseDown(p, kOption).dropped);
  // A mouse-down let through in between leaves the pending mouse-up as it is.
  EXPECT_FALSE(desk.postMouseDown({700, 800}).dropped);
  // The next mouse-up, wherever it is, belongs to the swallowed click.
  EXPECT_TRUE(desk.postMouseUp({600, 600}).dropped);
  EXPECT_FALSE(desk.postMouseUp(p).dropped);
  EXPECT_FALSE(desk.postMouseUp(p).dropped);
}

TEST_F(TapTest, KeyDownDroppedByPasteLetsItsKeyUpThrough) {
  startClicks();
  desk.setClipboard(kParagraphLink);
  EXPECT_TRUE(desk.postKeyDown(kCommand, "v").dropped);
  EXPECT_FALSE(desk.postKeyUp(kCommand, "v").dropped);
  // Key-downs have no pairing with mouse-ups.
  EXPECT_FALSE(desk.postMouseUp({10, 10}).dropped);
}

// Which modifier combinations make an option-click. Caps Lock, Fn and
// device bits do not count.
TEST(OptionClickModifiers, OnlyOptionAmongTheFourModifiers) {
  struct Case {
    const char* name;
    platform::EventFlags flags;
    bool handled;
  };
  const Case cases[] = {
      {"option", kOption, true},
      {"option with caps lock", kOption | kCapsLock, true},
      {"option with fn", kOption | kFn, true},
      {"option with a device bit", kOption | 0x20, true},
      {"plain click", 0, false},
      {"caps lock alone", kCapsLock, false},
      {"option shift", kOption | kShift, false},
      {"option command", kOption | kCommand, false},
      {"control option", kControl | kOption, false},
      {"command", kCommand, false},
      {"all four", kOption | kShift | kControl | kCommand, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LinkStage stage;
    stage.startClicks();
    auto outcome = stage.desk.postMouseDown(centre(*stage.link), c.flags);
    EXPECT_EQ(outcome.dropped, c.handled);
    EXPECT_EQ(stage.messages("clicks").size(), c.handled ? 1u : 0u);
    EXPECT_EQ(stage.desk.postMouseUp(centre(*stage.link)).dropped, c.handled);
    stage.desk.advance(3);
    EXPECT_EQ(stage.openedURLs().size(), c.handled ? 1u : 0u);
  }
}

class OptionClickTest : public ::testing::Test, public LinkStage {};

TEST_F(OptionClickTest, LinkIsDroppedLoggedAndOpenedAfterTheCallback) {
  startClicks();
  const std::string url = finderURL(kParagraphLink);

  auto outcome = desk.postMouseDown(centre(*link), kOption);
  EXPECT_TRUE(outcome.dropped);
  EXPECT_EQ(messages("clicks"), std::vector<std::string>{std::string(kParagraphLink) + " -> " + url});
  const auto lines = logs("clicks");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].fields["level"], "info");
  EXPECT_EQ(lines[0].fields["subsystem"], kBundleIdentifier);

  // Inside the callback nothing was opened, raised or pressed, and the window
  // manager does not exist yet.
  EXPECT_EQ(desk.records("openURLs").size(), 0u);
  EXPECT_EQ(desk.records("ax.action").size(), 0u);
  EXPECT_EQ(desk.records("ax.set").size(), 0u);
  EXPECT_EQ(clicks->windowManagerForTesting(), nullptr);
  EXPECT_EQ(desk.mainQueue().pendingBlocks(), 1u);

  desk.runUntilIdle();
  EXPECT_NE(clicks->windowManagerForTesting(), nullptr);
  desk.advance(3);
  EXPECT_EQ(openedURLs(), std::vector<std::string>{url});
}

TEST_F(OptionClickTest, ClickInAnotherApplicationPassesWithoutAQuestionToTheReader) {
  auto& other = desk.addApplication("com.apple.Safari", "Safari");
  auto& page = other.addWindow("safari1", {0, 25, 720, 875});
  addLink(page, "safarilink", kParagraphLink, "Absatz", Rect{20, 100, 100, 16});
  desk.setFrontmost(&other);
  startClicks();

  auto outcome = desk.postMouseDown({70, 108}, kOption);
  EXPECT_TRUE(outcome.delivered);
  EXPECT_FALSE(outcome.dropped);
  EXPECT_EQ(outcome.axCalls, 0u);
  EXPECT_FALSE(desk.postMouseUp({70, 108}).dropped);
  EXPECT_TRUE(desk.records("log").empty());
}

TEST_F(OptionClickTest, EmptyAreaOfTheReaderPassesSilently) {
  startClicks();
  EXPECT_FALSE(desk.postMouseDown({600, 800}, kOption).dropped);
  EXPECT_FALSE(desk.postMouseDown({900, 800}, kOption).dropped);  // beside every window
  desk.accessibility().failHitTest();
  EXPECT_FALSE(desk.postMouseDown(centre(*link), kOption).dropped);
  EXPECT_TRUE(desk.records("log").empty());
}

TEST_F(OptionClickTest, UnsupportedReaderLinkReachesTheReaderWithAnErrorLine) {
  addLink(*win, "odd", "jwpub://x/unknown", "seltsam", Rect{20, 200, 100, 16});
  startClicks();
  EXPECT_FALSE(desk.postMouseDown({70, 208}, kOption).dropped);
  EXPECT_FALSE(desk.postMouseUp({70, 208}).dropped);
  const auto lines = logs("clicks");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].fields["level"], "error");
  EXPECT_EQ(lines[0].fields["message"], "unsupported link: jwpub://x/unknown");
  desk.advance(3);
  EXPECT_TRUE(desk.records("openURLs").empty());
  EXPECT_TRUE(desk.records("open").empty());
}

TEST_F(OptionClickTest, WebLinkInANoteGoesToTheBrowser) {
  auto& text = addElement(*win, ax::role::kStaticText, "note.body",
                          "Mehr unter https://www.jw.org/de/bibliothek/ dazu.", Rect{20, 300, 680, 16});
  startClicks();
  EXPECT_TRUE(desk.postMouseDown(centre(text), kOption).dropped);
  EXPECT_EQ(messages("clicks"), std::vector<std::string>{"https://www.jw.org/de/bibliothek/ -> browser"});
  EXPECT_TRUE(desk.records("open").empty());
  desk.runUntilIdle();
  const auto opened = desk.records("open");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].fields["url"], "https://www.jw.org/de/bibliothek/");
  EXPECT_TRUE(desk.postMouseUp(centre(text)).dropped);
  EXPECT_TRUE(desk.records("openURLs").empty());
}

TEST_F(OptionClickTest, WebLinkThatIsNoURLIsSwallowedButOpensNothing) {
  auto& text =
      addElement(*win, ax::role::kStaticText, "note.body", "https://www.jw.org/de/bücher", Rect{20, 300, 680, 16});
  startClicks();
  EXPECT_TRUE(desk.postMouseDown(centre(text), kOption).dropped);
  EXPECT_EQ(messages("clicks"), std::vector<std::string>{"https://www.jw.org/de/bücher -> browser"});
  desk.advance(3);
  EXPECT_TRUE(desk.records("open").empty());
}

TEST_F(OptionClickTest, LanguageAndBibleAreReadAtEveryClick) {
  addLink(*win, "verse", kVerseLink, "Vers", Rect{20, 200, 100, 16});
  startClicks();
  desk.postMouseDown({70, 208}, kOption);
  desk.postMouseUp({70, 208});
  desk.defaults().set(std::string("E"), Settings::language);
  desk.defaults().set(std::string("nwt"), Settings::bible);
  desk.postMouseDown({70, 208}, kOption);
  desk.postMouseUp({70, 208});
  EXPECT_EQ(messages("clicks"),
            (std::vector<std::string>{std::string(kVerseLink) + " -> " + finderURL(kVerseLink, "X", "nwtsty"),
                                      std::string(kVerseLink) + " -> " + finderURL(kVerseLink, "E", "nwt")}));
}

TEST(OptionClickSettings, AbsentLanguageAndBibleFallBackToXAndNwtsty) {
  Stage unregistered(false);
  unregistered.addReader();
  auto& w = unregistered.reader->addWindow("win1", {0, 25, 720, 875});
  addLink(w, "verse", kVerseLink, "Vers", Rect{20, 200, 100, 16});
  unregistered.startClicks();
  EXPECT_TRUE(unregistered.desk.postMouseDown({70, 208}, kOption).dropped);
  EXPECT_EQ(unregistered.messages("clicks"),
            std::vector<std::string>{std::string(kVerseLink) + " -> " + finderURL(kVerseLink, "X", "nwtsty")});
}

// A note of the reader being edited in the window where the link is clicked.
struct EditingStage : LinkStage {
  EditingStage() {
    notesPane = &win->addNode(ax::role::kGroup, "notes", Rect{0, 400, 720, 400});
    note1 = &sim::SimNote::add(*notesPane, "note1", "Morgen", "Erster Gedanke");
    note2 = &sim::SimNote::add(*notesPane, "note2", "Abend", "Zweiter Gedanke");
    note2->startEditing();
  }
  sim::SimNode* notesPane;
  sim::SimNote* note1;
  sim::SimNote* note2;
};

class EditingClickTest : public ::testing::Test, public EditingStage {};

// The click is dropped, so the reader is as the user left it until the
// program's first block, which reads the note being edited outside the tap.
TEST_F(EditingClickTest, EditedNoteIsRecordedInTheFirstBlockAfterTheClick) {
  startClicks();
  EXPECT_TRUE(desk.postMouseDown(centre(*link), kOption).dropped);
  EXPECT_EQ(messages("clicks").size(), 1u) << "not inside the tap";
  desk.runUntilIdle();
  EXPECT_EQ(messages("clicks"), (std::vector<std::string>{
                                    std::string(kParagraphLink) + " -> " + finderURL(kParagraphLink),
                                    "editing note Abend, will resume",
                                }));
}

TEST_F(EditingClickTest, UntitledNoteIsNamedWithAQuestionMark) {
  note2->title->set("AXDescription", std::nullopt);
  startClicks();
  EXPECT_TRUE(desk.postMouseDown(centre(*link), kOption).dropped);
  desk.runUntilIdle();
  ASSERT_EQ(messages("clicks").size(), 2u);
  EXPECT_EQ(messages("clicks")[1], "editing note ?, will resume");
}

TEST_F(EditingClickTest, WithResumeEditingOffTheEditingStateIsNotAskedFor) {
  desk.defaults().set(false, Settings::resumeEditing);
  startClicks();
  auto outcome = desk.postMouseDown(centre(*link), kOption);
  EXPECT_TRUE(outcome.dropped);
  for (const auto& call : outcome.calls) {
    EXPECT_EQ(call.find("AXFocusedUIElement"), std::string::npos) << call;
    EXPECT_EQ(call.find("AXSelectedTextRange"), std::string::npos) << call;
  }
  EXPECT_EQ(messages("clicks").size(), 1u);
  desk.advance(10);
  EXPECT_EQ(openedURLs().size(), 1u);
  EXPECT_TRUE(messages("notes").empty());
  // Following the link ended the editing, and nothing brings it back.
  EXPECT_FALSE(note2->editing());
  EXPECT_EQ(note2->more->pressCountForTesting(), 0u);
}

}  // namespace
}  // namespace orsolin::testing
