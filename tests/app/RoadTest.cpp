// Whole roads of an option-click on the simulated desktop, from the user's
// mouse-down to the note being edited again, checked on the timeline.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ReaderStage.h"
#include "platform/sim/SimContent.h"

namespace orsolin::testing {
namespace {

// The reader with one window: a publication page on the left, the user's
// notes on the right, the second of three notes being edited.
struct ReaderDesk : Stage {
  ReaderDesk() {
    addReader();
    win1 = &reader->addWindow("win1", {100, 100, 800, 700});
    auto& page = win1->addNode("AXWebArea", "page", Rect{100, 125, 500, 675});
    addElement(page, ax::role::kStaticText, "para1",
               "Denn Gott hat die Welt so sehr geliebt, dass er seinen einzigartigen Sohn gab.",
               Rect{108, 133, 484, 48});
    verse = &addLink(page, "verse", kVerseLink, "Vers 16", Rect{108, 190, 60, 16});
    paragraph = &addLink(page, "paragraph", kParagraphLink, "Absatz 5", Rect{108, 220, 70, 16});
    pane = &win1->addNode(ax::role::kGroup, "notes", Rect{600, 125, 300, 675});
    sim::SimNote::add(*pane, "note1", "Morgen", "Erster Gedanke");
    note2 = &sim::SimNote::add(*pane, "note2", "Abend", "Zweiter Gedanke");
    sim::SimNote::add(*pane, "note3", "Nacht", "Dritter Gedanke");
    note2->startEditing();
    startClicks();
  }

  // Times of the records of `kind` whose field matches, in order.
  std::vector<double> times(std::string_view kind, const std::string& field, const nlohmann::json& value) {
    std::vector<double> out;
    for (const auto& r : recordsWhere(kind, field, value)) out.push_back(r.seconds());
    return out;
  }
  std::vector<double> actionTimes(const std::string& element, const std::string& action) {
    std::vector<double> out;
    for (const auto& r : actions(element, action)) out.push_back(r.seconds());
    return out;
  }
  double logTime(const std::string& message) {
    const auto* line = logLine(message);
    EXPECT_NE(line, nullptr) << message;
    return line ? line->seconds() : -1;
  }

  sim::SimNode* win1;
  sim::SimNode* verse;
  sim::SimNode* paragraph;
  sim::SimNode* pane;
  sim::SimNote* note2;
};

class ReaderRoad : public ::testing::Test, public ReaderDesk {};

TEST_F(ReaderRoad, OptionClickWithoutSecondWindowCreatesTilesOpensAndResumesTheNote) {
  const std::string url = finderURL(kVerseLink);
  ASSERT_EQ(reader->config().newWindow.delay, 0.25);

  // The user presses and releases the mouse a moment later.
  EXPECT_TRUE(desk.postMouseDown(centre(*verse), kOption).dropped);
  desk.advance(0.08);
  EXPECT_TRUE(desk.postMouseUp(centre(*verse), kOption).dropped);
  desk.advance(10);

  EXPECT_EQ(messages("clicks"),
            (std::vector<std::string>{std::string(kVerseLink) + " -> " + url, "editing note Abend, will resume"}));
  EXPECT_TRUE(messages("windows").empty());

  // New Window pressed by the first block; the window appears after 0.25 s
  // and is seen by the third poll.
  EXPECT_EQ(actionTimes(reader->newWindowItem()->id(), "AXPress"), std::vector<double>{0});
  ASSERT_EQ(reader->newWindowsOpened(), 1u);
  auto* win2 = reader->window("win2");
  ASSERT_NE(win2, nullptr);

  // Tiled on the source's screen: 1440 x 875 below the menu bar.
  EXPECT_EQ(win1->frame(), (Rect{0, 25, 720, 875}));
  EXPECT_EQ(win2->frame(), (Rect{720, 25, 720, 875}));
  for (const auto& r : desk.records("frame")) {
    if (r.fields["x"] == 0 || r.fields["x"] == 720) {
      EXPECT_TRUE(at(r, 0.3)) << r.line();
    }
  }
  EXPECT_EQ(actionTimes("win2", "AXRaise"), std::vector<double>{0.3});

  // The URL 1.0 s later, shown in the new window.
  const auto opened = desk.records("openURLs");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_TRUE(at(opened[0], 1.3));
  EXPECT_EQ(opened[0].fields["urls"], nlohmann::json::array({url}));
  EXPECT_EQ(reader->shownURLs(*win2), std::vector<std::string>{url});

  // Back to the source 1.5 s after that, the note found 0.3 s later, More
  // pressed, Edit pressed 0.5 s later and gone at the next search.
  EXPECT_EQ(actionTimes("win1", "AXRaise"), std::vector<double>{2.8});
  EXPECT_EQ(times("ax.set", "element", "win1").back(), 2.8);
  EXPECT_NEAR(logTime("found note Abend by reference"), 3.1, 1e-9);
  EXPECT_EQ(actionTimes("note2.more", "AXPress"), std::vector<double>{3.1});
  EXPECT_EQ(actionTimes("note2.edit", "AXPress"), std::vector<double>{3.6});
  EXPECT_NEAR(logTime("resumed editing: Abend"), 4.0, 1e-9);
  EXPECT_EQ(messages("notes"), (std::vector<std::string>{"found note Abend by reference", "resumed editing: Abend"}));

  EXPECT_TRUE(note2->editing());
  EXPECT_EQ(reader->mainWindow(), win1);
  EXPECT_EQ(desk.mainQueue().pendingBlocks(), 0u);

  // The next link goes to the remembered window: raised, URL 0.3 s later,
  // nothing created or moved; the note is resumed again.
  const auto framesBefore = desk.records("frame").size();
  desk.advanceTo(20);
  EXPECT_TRUE(desk.postMouseDown(centre(*paragraph), kOption).dropped);
  EXPECT_TRUE(desk.postMouseUp(centre(*paragraph), kOption).dropped);
  desk.advance(10);
  EXPECT_EQ(reader->newWindowsOpened(), 1u);
  EXPECT_EQ(desk.records("frame").size(), framesBefore);
  EXPECT_EQ(actionTimes("win2", "AXRaise"), (std::vector<double>{0.3, 20}));
  ASSERT_EQ(desk.records("openURLs").size(), 2u);
  EXPECT_TRUE(at(desk.records("openURLs")[1], 20.3));
  EXPECT_EQ(reader->shownURLs(*win2), (std::vector<std::string>{url, finderURL(kParagraphLink)}));
  EXPECT_EQ(actionTimes("win1", "AXRaise"), (std::vector<double>{2.8, 21.8}));
  EXPECT_EQ(messages("notes").back(), "resumed editing: Abend");
  EXPECT_TRUE(at(desk.recorder().records("log").back(), 23.0));
}

TEST_F(ReaderRoad, NewWindowThatNeverComesGivesUpAtTheFiftyFirstPollAndOpensTheLinkWhereClicked) {
  reader->config().newWindow.delay.reset();
  EXPECT_TRUE(desk.postMouseDown(centre(*verse), kOption).dropped);
  desk.advance(20);
  const auto* given = logLine(
      "second window did not appear: the link opens in the current window, editing of note Abend is not resumed");
  ASSERT_NE(given, nullptr);
  EXPECT_TRUE(at(*given, 5.1));
  // The link goes to the window clicked in, which is not raised again.
  ASSERT_EQ(desk.records("openURLs").size(), 1u);
  EXPECT_EQ(reader->shownURLs(*win1), std::vector<std::string>{finderURL(kVerseLink)});
  EXPECT_TRUE(actions("win1", "AXRaise").empty());
  EXPECT_TRUE(messages("notes").empty());
  EXPECT_EQ(win1->frame(), (Rect{100, 100, 800, 700}));
  // The user never left the note.
  EXPECT_TRUE(note2->editing());
}

TEST_F(ReaderRoad, SecondOptionClickWhileTheFirstWaitsForItsHandOver) {
  EXPECT_TRUE(desk.postMouseDown(centre(*verse), kOption).dropped);
  EXPECT_TRUE(desk.postMouseUp(centre(*verse)).dropped);
  desk.advanceTo(0.5);
  // The new window is there and remembered; the first URL is still on its way.
  ASSERT_NE(reader->window("win2"), nullptr);
  EXPECT_TRUE(desk.records("openURLs").empty());
  EXPECT_TRUE(desk.postMouseDown(centre(*paragraph), kOption).dropped);
  EXPECT_TRUE(desk.postMouseUp(centre(*paragraph)).dropped);
  desk.advance(10);

  EXPECT_EQ(reader->newWindowsOpened(), 1u);
  const auto opened = desk.records("openURLs");
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_TRUE(at(opened[0], 0.8));  // the second click, raised at 0.5
  EXPECT_EQ(opened[0].fields["urls"][0], finderURL(kParagraphLink));
  EXPECT_TRUE(at(opened[1], 1.3));
  EXPECT_EQ(opened[1].fields["urls"][0], finderURL(kVerseLink));
  // By the second click the new window had the focus and the note was no
  // longer edited: only the first sequence returns and resumes.
  EXPECT_EQ(messages("clicks").size(), 3u);
  EXPECT_EQ(actionTimes("win1", "AXRaise"), std::vector<double>{2.8});
  EXPECT_EQ(messages("notes"), (std::vector<std::string>{"found note Abend by reference", "resumed editing: Abend"}));
}

TEST_F(ReaderRoad, SecondOptionClickBeforeTheNewWindowAppearsStartsAnIndependentSequence) {
  EXPECT_TRUE(desk.postMouseDown(centre(*verse), kOption).dropped);
  EXPECT_TRUE(desk.postMouseUp(centre(*verse)).dropped);
  desk.advanceTo(0.12);
  EXPECT_TRUE(desk.postMouseDown(centre(*paragraph), kOption).dropped);
  EXPECT_TRUE(desk.postMouseUp(centre(*paragraph)).dropped);
  desk.advance(10);

  // Nothing marks a call as under way: both press New Window, and each
  // takes the first window that was not there before its own press.
  EXPECT_EQ(actionTimes(reader->newWindowItem()->id(), "AXPress"), (std::vector<double>{0, 0.12}));
  EXPECT_EQ(actionTimes("win2", "AXRaise"), (std::vector<double>{0.3, 0.32}));
  const auto opened = desk.records("openURLs");
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_TRUE(at(opened[0], 1.3));
  EXPECT_TRUE(at(opened[1], 1.32));
  ASSERT_TRUE(clicks->windowManagerForTesting()->targetWindowForTesting());
  EXPECT_EQ(sim::SimAccessibility::nameOf(clicks->windowManagerForTesting()->targetWindowForTesting()->ref()), "win2");
}

// After the click the reader rebuilds its notes: the note being edited gets
// a new More button in the source window, and its old one lives on before a
// text of the new window. The restore finds the note in the source window
// and resumes it there, whether the reader tells the old button's window or
// only its parents; the old button is never pressed.
class ReaderRoadRebuilt : public ReaderRoad, public ::testing::WithParamInterface<bool> {};

TEST_P(ReaderRoadRebuilt, TheNoteIsResumedInItsWindowAndNothingElsewhereIsPressed) {
  const bool windowAnswered = GetParam();
  if (!windowAnswered) desk.accessibility().failReads(ax::kWindow.str(), platform::kAXErrorAttributeUnsupported);
  sim::SimNode* old = note2->more;
  EXPECT_TRUE(desk.postMouseDown(centre(*verse), kOption).dropped);
  EXPECT_TRUE(desk.postMouseUp(centre(*verse), kOption).dropped);
  desk.advanceTo(2);
  auto* win2 = reader->window("win2");
  ASSERT_NE(win2, nullptr);
  auto& list = win2->addNode(ax::role::kGroup, "list2");
  addElement(list, ax::role::kStaticText, "other", "Fremd");
  sim::SimNode& fresh = note2->rebuildButton(list, 0);
  desk.advance(10);

  EXPECT_EQ(messages("notes"), (std::vector<std::string>{"found note Abend by position", "resumed editing: Abend"}));
  EXPECT_NEAR(logTime("found note Abend by position"), 3.1, 1e-9);
  EXPECT_NEAR(logTime("resumed editing: Abend"), 4.0, 1e-9);
  EXPECT_TRUE(note2->editing());
  // After the source window is raised only its note's More and Edit
  // buttons are pressed, the new More button once.
  std::vector<std::string> pressed;
  for (const auto& r : desk.records("ax.action")) {
    if (r.seconds() >= 2.8 && r.fields["action"] == "AXPress") pressed.push_back(r.fields["element"]);
  }
  EXPECT_EQ(pressed, (std::vector<std::string>{"note2.more", "note2.edit"}));
  EXPECT_EQ(fresh.pressCountForTesting(), 1u);
  EXPECT_EQ(old->pressCountForTesting(), 0u);
  EXPECT_EQ(old->window(), win2);
}

INSTANTIATE_TEST_SUITE_P(Window, ReaderRoadRebuilt, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
  return std::string(info.param ? "Answered" : "NotAnswered");
});

// No second window can be had: the link opens in the window clicked in, at
// once when nothing can make the window, at the end of the wait when the
// reader may still make it. The note being edited is not resumed.
TEST(ReaderRoads, WithoutASecondWindowTheLinkOpensInTheWindowClickedIn) {
  struct Case {
    const char* name;
    std::function<void(ReaderDesk&)> stage;
    double opensAt;
    std::string why;
  };
  const Case cases[] = {
      {"no New Window command", [](ReaderDesk& r) { r.reader->newWindowItem()->remove(); }, 0,
       "New Window menu item not found"},
      {"the press refused",
       [](ReaderDesk& r) {
         r.reader->newWindowItem()->faults().set(sim::FaultOn::Action, ax::kPress.name, platform::kAXErrorFailure);
       },
       0, "New Window could not be pressed (error -25200)"},
      {"the press unanswered and never carried out",
       [](ReaderDesk& r) {
         r.reader->newWindowItem()->faults().set(sim::FaultOn::Action, ax::kPress.name,
                                                 platform::kAXErrorCannotComplete);
       },
       5.1, "New Window answered cannot complete and no second window appeared"},
      {"the window never comes", [](ReaderDesk& r) { r.reader->config().newWindow.delay.reset(); }, 5.1,
       "second window did not appear"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ReaderDesk r;
    c.stage(r);
    EXPECT_TRUE(r.desk.postMouseDown(centre(*r.verse), kOption).dropped);
    r.desk.advance(0.08);
    // The click's halves stay dropped: the click was the program's.
    EXPECT_TRUE(r.desk.postMouseUp(centre(*r.verse), kOption).dropped);
    r.desk.advance(20);

    const std::string url = finderURL(kVerseLink);
    const auto opened = r.desk.records("openURLs");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(at(opened[0], c.opensAt)) << opened[0].line();
    EXPECT_EQ(r.reader->shownURLs(*r.win1), std::vector<std::string>{url});
    const auto* line =
        r.logLine(c.why + ": the link opens in the current window, editing of note Abend is not resumed");
    ASSERT_NE(line, nullptr) << ::testing::PrintToString(r.messages("windows"));
    EXPECT_TRUE(at(*line, c.opensAt));
    EXPECT_EQ(line->fields["level"], "error");
    EXPECT_EQ(r.messages("windows").size(), 1u);
    // Nothing placed, raised or resumed afterwards.
    EXPECT_EQ(r.win1->frame(), (Rect{100, 100, 800, 700}));
    EXPECT_TRUE(r.actions("win1", "AXRaise").empty());
    EXPECT_TRUE(r.messages("notes").empty());
    EXPECT_EQ(r.desk.mainQueue().pendingBlocks(), 0u);
  }
}

// A window that comes after the wait ended: the link has gone to the window
// clicked in, the late window is left where the reader put it, and the next
// link goes to it as to any second window.
TEST_F(ReaderRoad, WindowThatComesAfterTheWaitBecomesTheNextLinksWindow) {
  reader->config().newWindow.delay = 6.0;
  EXPECT_TRUE(desk.postMouseDown(centre(*verse), kOption).dropped);
  EXPECT_TRUE(desk.postMouseUp(centre(*verse), kOption).dropped);
  desk.advanceTo(5.5);
  ASSERT_EQ(desk.records("openURLs").size(), 1u);
  EXPECT_TRUE(at(desk.records("openURLs")[0], 5.1));
  EXPECT_EQ(reader->window("win2"), nullptr);

  desk.advanceTo(10);
  auto* win2 = reader->window("win2");
  ASSERT_NE(win2, nullptr);
  EXPECT_EQ(reader->shownURLs(*win1), std::vector<std::string>{finderURL(kVerseLink)});
  EXPECT_TRUE(reader->shownURLs(*win2).empty());
  EXPECT_EQ(win2->frame(), (Rect{130, 130, 800, 700}));
  EXPECT_EQ(win1->frame(), (Rect{100, 100, 800, 700}));
  EXPECT_TRUE(actions("win2", "AXRaise").empty());
  EXPECT_EQ(desk.records("openURLs").size(), 1u);

  // The user goes back to the first window and clicks the next link.
  reader->raise(*win1);
  reader->setMainWindow(win1);
  EXPECT_TRUE(desk.postMouseDown(centre(*paragraph), kOption).dropped);
  EXPECT_TRUE(desk.postMouseUp(centre(*paragraph), kOption).dropped);
  desk.advance(10);
  EXPECT_EQ(reader->newWindowsOpened(), 1u);
  EXPECT_EQ(reader->shownURLs(*win2), std::vector<std::string>{finderURL(kParagraphLink)});
  EXPECT_EQ(actionTimes("win2", "AXRaise"), std::vector<double>{10});
}

// The wait took seconds: a user who has turned to another application or
// another window meanwhile is not sent the link there.
TEST(ReaderRoads, AfterAFruitlessWaitTheLinkIsNotThrownAtWhatTheUserTurnedTo) {
  struct Case {
    const char* name;
    std::function<void(ReaderDesk&)> moveOn;
    std::string because;
  };
  const Case cases[] = {
      {"another application",
       [](ReaderDesk& r) { r.desk.setFrontmost(&r.desk.addApplication("com.apple.Safari", "Safari")); },
       "the reader is no longer in front"},
      {"another window of the reader", [](ReaderDesk& r) { r.reader->setMainWindow(r.reader->window("panel")); },
       "the window clicked in is no longer in front"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ReaderDesk r;
    r.reader->config().newWindow.delay.reset();
    // A panel is never a link's window: New Window is still pressed.
    r.reader->addWindow("panel", {950, 100, 300, 300}, "AXFloatingWindow");
    r.reader->setMainWindow(r.win1);
    EXPECT_TRUE(r.desk.postMouseDown(centre(*r.verse), kOption).dropped);
    EXPECT_TRUE(r.desk.postMouseUp(centre(*r.verse), kOption).dropped);
    r.desk.advanceTo(2);
    ASSERT_EQ(r.actions(r.reader->newWindowItem()->id(), "AXPress").size(), 1u);
    c.moveOn(r);
    r.desk.advance(20);

    EXPECT_TRUE(r.desk.records("openURLs").empty());
    EXPECT_EQ(r.messages("windows"),
              std::vector<std::string>{"second window did not appear: the link is not opened, " + c.because});
    EXPECT_TRUE(r.messages("notes").empty());
  }
}

// A scripture reference written in a note, in a reader window on a second
// screen: found by its rectangle, and the new window tiled on that screen.
TEST(ScriptureRoad, ReferenceInANoteOnASecondaryScreen) {
  Stage s;
  const platform::Screen primary{{0, 0, 1440, 900}, {0, 0, 1440, 875}};
  const platform::Screen secondary{{1440, 0, 1920, 1080}, {1440, 60, 1920, 1020}};
  s.desk.screens().setScreens({primary, secondary});
  s.desk.screens().setMainScreen(0);
  s.addReader();
  auto& win1 = s.reader->addWindow("win1", {1500, 0, 1000, 800});
  auto& pane = win1.addNode(ax::role::kGroup, "notes", Rect{1500, 25, 500, 775});
  const std::string body = "Lies Johannes 3:16 und Römer 5:12 noch einmal.";
  auto& note = sim::SimNote::add(pane, "note1", "Abend", body);
  s.startClicks();

  const auto refs = LinkConverter::scriptures(body, "X");
  ASSERT_EQ(refs.size(), 2u);
  auto rect = note.body->boundsForRange({refs[1].range.location, refs[1].range.length});
  ASSERT_TRUE(rect);
  EXPECT_TRUE(s.desk.postMouseDown(centre(*rect), kOption).dropped);
  EXPECT_EQ(s.messages("clicks"), std::vector<std::string>{refs[1].link + " -> " + finderURL(refs[1].link)});
  s.desk.advance(10);

  auto* win2 = s.reader->window("win2");
  ASSERT_NE(win2, nullptr);
  // The secondary's usable area in accessibility coordinates: x 1440,
  // y 900 - 1080 = -180, 1920 x 1020 above the Dock.
  EXPECT_EQ(win1.frame(), (Rect{1440, -180, 960, 1020}));
  EXPECT_EQ(win2->frame(), (Rect{2400, -180, 960, 1020}));
  ASSERT_EQ(s.desk.records("openURLs").size(), 1u);
  EXPECT_TRUE(at(s.desk.records("openURLs")[0], 1.3));
  EXPECT_EQ(s.reader->shownURLs(*win2), std::vector<std::string>{finderURL(refs[1].link)});
  // No note was edited and returnFocus is off: nothing after the hand-over.
  EXPECT_TRUE(s.actions("win1", "AXRaise").empty());
}

}  // namespace
}  // namespace orsolin::testing
