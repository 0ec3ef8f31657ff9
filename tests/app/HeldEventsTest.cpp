// The user's input stays whole and in order around a slow reader: a
// Command-V the callback cannot settle is held and decided after it, the keys
// and clicks made meanwhile are held behind it and given back in their
// order, an event the system let through is not acted on, and the editing
// watch comes back after a registration the reader did not answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ReaderStage.h"
#include "app/EditingWatch.h"
#include "platform/sim/SimContent.h"

namespace orsolin::testing {
namespace {

// A page of 2,000 paragraphs with a selection, on a reader that answers in
// 1 ms: ruling out a note being edited in it takes seconds.
struct HeldStage : Stage {
  HeldStage() {
    addReader();
    reader->setAccessibilityCost(sim::toMicros(0.001));
    win = &reader->addWindow("win1", {0, 25, 1440, 875});
    page = &win->addNode("AXWebArea", "page", Rect{0, 60, 1000, 840});
    for (int k = 0; k < 2000; ++k) {
      addElement(*page, ax::role::kStaticText, "p" + std::to_string(k), "Und es wurde Licht.",
                 Rect{16, 80.0 + k % 40 * 20, 300, 16});
    }
    link = &addLink(*page, "link1", kParagraphLink, "siehe Absatz", Rect{400, 80, 100, 16});
    note = &sim::SimNote::add(*page, "note1", "Morgen", "Erster");
    page->set(ax::kSelectedTextRange.name, platform::AXAttributeValue{platform::AXValue{platform::CFRange{0, 0}}});
    startClicks();
    desk.setClipboard(kParagraphLink);
  }

  // The user makes `event` at `time`.
  sim::EventOutcome at(double time, std::function<sim::EventOutcome()> event) {
    desk.advanceTo(time);
    desk.setInputTime(time);
    auto outcome = event();
    desk.setInputTime(std::nullopt);
    return outcome;
  }
  sim::EventOutcome key(double time, const std::string& characters, platform::EventFlags flags = 0) {
    return at(time, [&] { return desk.postKeyDown(flags, characters); });
  }

  sim::SimNode* win;
  sim::SimNode* page;
  sim::SimNode* link;
  sim::SimNote* note;
};

class HeldEventsTest : public ::testing::Test, public HeldStage {};

TEST_F(HeldEventsTest, KeysAndAClickMadeWhileAPasteIsDecidedFollowItInTheirOrder) {
  struct Case {
    const char* name;
    bool walked;  // the watch knows the page: the link opens
    std::vector<std::string> posted;
  };
  const Case cases[] = {
      {"decided in time: the link opens, the rest follows",
       true,
       {"keyDown a", "keyUp a", "leftMouseDown", "leftMouseUp", "keyDown b", "keyUp b"}},
      {"not decided in time: the paste, then the rest",
       false,
       {"keyDown v", "keyUp v", "keyDown a", "keyUp a", "leftMouseDown", "leftMouseUp", "keyDown b", "keyUp b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HeldStage s;
    s.reader->focus(s.page);
    const double t = c.walked ? 1.7 : 0.1;  // the watch is done with the page at about 2 s
    EXPECT_TRUE(s.key(t, "v", kCommand).dropped);
    EXPECT_TRUE(s.key(t + 0.05, "a").dropped);
    EXPECT_TRUE(s.at(t + 0.1, [&] { return s.desk.postMouseDown({700, 500}); }).dropped);
    EXPECT_TRUE(s.at(t + 0.15, [&] { return s.desk.postMouseUp({700, 500}); }).dropped);
    EXPECT_TRUE(s.key(t + 0.2, "b").dropped);
    s.desk.runFor(2);
    EXPECT_EQ(s.posted(), c.posted);
    EXPECT_EQ(s.openedURLs().size(), c.walked ? 1u : 0u);
    // Later keys pass at once.
    EXPECT_FALSE(s.key(s.desk.now() + 0.1, "c").dropped);
  }
}

TEST_F(HeldEventsTest, PastTheHeldLimitEverythingGoesBackInOrderAndLaterKeysPass) {
  reader->focus(page);
  EXPECT_TRUE(key(0.1, "v", kCommand).dropped);
  std::vector<std::string> expected{"keyDown v", "keyUp v"};
  for (std::size_t i = 0; i <= HeldPaste::kMaxHeld; ++i) {
    const std::string c(1, static_cast<char>('a' + i % 26));
    EXPECT_TRUE(key(0.1 + 0.001 * static_cast<double>(i + 1), c).dropped);
    expected.push_back("keyDown " + c);
    expected.push_back("keyUp " + c);
  }
  desk.runUntilIdle();
  EXPECT_EQ(posted(), expected);
  EXPECT_FALSE(key(0.2, "z").dropped);
  EXPECT_EQ(messages("clicks"),
            std::vector<std::string>{"paste left to the reader: more events came than can wait for it"});
}

TEST_F(HeldEventsTest, HeldKeysGoBackBeforeTheTapIsRemovedOrAreCountedAsLost) {
  for (bool trusted : {true, false}) {
    SCOPED_TRACE(trusted ? "posting allowed" : "the permission is gone");
    HeldStage s;
    s.reader->focus(s.page);
    EXPECT_TRUE(s.key(0.1, "v", kCommand).dropped);
    EXPECT_TRUE(s.key(0.11, "a").dropped);
    if (!trusted) s.desk.setTrusted(false);
    s.clicks->stop();
    s.desk.runUntilIdle();
    if (trusted) {
      EXPECT_EQ(s.posted(), (std::vector<std::string>{"keyDown v", "keyUp v", "keyDown a", "keyUp a"}));
    } else {
      EXPECT_TRUE(s.posted().empty());
      EXPECT_EQ(s.messages("clicks").back(), "2 held events could not be given back");
    }
  }
}

// The system gave up on the callback and let the mouse-down through: the
// program does not open the link, and the mouse-up passes too.
TEST_F(HeldEventsTest, AClickTheSystemLetThroughIsNotActedOn) {
  desk.advanceTo(1);
  EXPECT_TRUE(desk.postMouseDown(centre(*link), kOption).dropped);
  desk.disableTap(platform::EventType::TapDisabledByTimeout);
  EXPECT_FALSE(desk.postMouseUp(centre(*link), kOption).dropped);
  desk.runFor(5);
  EXPECT_TRUE(openedURLs().empty());
  EXPECT_EQ(reader->newWindowsOpened(), 0u);
  // The tap is on again, and the next click is the program's.
  EXPECT_TRUE(desk.postMouseDown(centre(*link), kOption).dropped);
  EXPECT_TRUE(desk.postMouseUp(centre(*link), kOption).dropped);
}

// An option-click whose note the watch cannot tell in time: the link opens
// half a second after the click, the log says why the note is not resumed,
// and a second click on the same link meanwhile opens nothing more.
TEST_F(HeldEventsTest, AnOpeningWaitsHalfASecondForTheNoteAndOpensOnce) {
  note->startEditing(sim::EditMode::TextArea, page);
  desk.advanceTo(0.1);
  EXPECT_TRUE(at(0.1, [&] { return desk.click(centre(*link), kOption); }).dropped);
  EXPECT_TRUE(at(0.3, [&] { return desk.click(centre(*link), kOption); }).dropped);
  desk.runFor(10);
  const auto* waited = logLine("note being edited not known in time, the link opens without resuming it");
  ASSERT_NE(waited, nullptr);
  EXPECT_NEAR(waited->seconds(), 0.1 + ClickHandler::kNoteWaitTime, 0.02);
  EXPECT_EQ(openedURLs().size(), 1u);
  EXPECT_EQ(reader->newWindowsOpened(), 1u);
  EXPECT_TRUE(messages("notes").empty());
}

// A reader too busy to answer the registration at launch: the watch asks
// again after 1, 2, 4 ... seconds, and answers nothing until it is
// registered.
TEST_F(HeldEventsTest, ARegistrationTheReaderDidNotAnswerIsTriedAgainLater) {
  Stage s;
  s.addReader();
  s.reader->refuseNotifications(platform::kAXErrorCannotComplete, sim::toMicros(6.0));
  s.reader->addWindow("win1", {0, 25, 720, 875});
  s.startClicks();
  const auto& watch = *s.clicks->editingWatchForTesting();
  EXPECT_FALSE(watch.follows(s.reader->pid()));
  s.desk.advanceTo(6.5);
  EXPECT_FALSE(watch.follows(s.reader->pid()));  // tried at 1, 3 and 7 s
  s.desk.advanceTo(7.5);
  EXPECT_TRUE(watch.follows(s.reader->pid()));
  const auto lines = s.messages("watch");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "cannot watch the reader's focus (error -25204), trying again in 1 s");
  EXPECT_EQ(lines[2], "cannot watch the reader's focus (error -25204), trying again in 4 s");
}

}  // namespace
}  // namespace orsolin::testing
