// The editing watch: what it knows of the reader's focus, when it knows it,
// and that a paste never goes wrong on an answer out of date.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ReaderStage.h"
#include "app/EditingWatch.h"
#include "platform/sim/SimContent.h"

namespace orsolin::testing {
namespace {

using Answer = EditingWatch::Answer;

// A window with a page (paragraphs of text) holding three notes; the page
// takes the focus when one of them is edited.
class EditingWatchTest : public StageTest {
 public:
  explicit EditingWatchTest(int paragraphs = 20) {
    addReader();
    win = &reader->addWindow("win1", {0, 25, 1440, 875});
    page = &win->addNode("AXWebArea", "page", Rect{0, 60, 1000, 840});
    for (int k = 0; k < paragraphs; ++k) {
      auto& para = page->addNode(ax::role::kGroup, "p" + std::to_string(k), Rect{8, 80.0 + k % 13 * 60, 984, 56});
      addElement(para, ax::role::kStaticText, "p" + std::to_string(k) + ".s", "Und es wurde Licht.",
                 Rect{16, 82.0 + k % 13 * 60, 300, 16});
    }
    for (int n = 1; n <= 3; ++n)
      notes.push_back(&sim::SimNote::add(*page, "note" + std::to_string(n), "Note " + std::to_string(n)));
  }

  Answer answer() {
    auto* focused = reader->focusedElement();
    auto& ax = desk.platform().accessibility;
    return clicks->editingWatchForTesting()->answer(
        reader->pid(), AXUIElement(ax, focused ? focused->element() : platform::Element()));
  }
  sim::EventOutcome paste() {
    desk.setClipboard(kParagraphLink);
    return desk.postKeyDown(kCommand, "v");
  }

  sim::SimNode* win;
  sim::SimNode* page;
  std::vector<sim::SimNote*> notes;
};

// One more stage inside a test.
struct WatchStage : EditingWatchTest {
  using EditingWatchTest::EditingWatchTest;
  void TestBody() override {}
};

TEST_F(EditingWatchTest, KnowsTheFocusOnceItHasWalkedIt) {
  struct Case {
    const char* name;
    void (*focus)(EditingWatchTest&);
    Answer answer;
  };
  const Case cases[] = {
      {"the page without a selection", [](EditingWatchTest& t) { t.reader->focus(t.page); }, Answer::NoNote},
      {"the page with a selection, no note edited",
       [](EditingWatchTest& t) {
         t.page->set(ax::kSelectedTextRange.name,
                     platform::AXAttributeValue{platform::AXValue{platform::CFRange{0, 0}}});
         t.reader->focus(t.page);
       },
       Answer::NoNote},
      {"the second note edited in the page",
       [](EditingWatchTest& t) { t.notes[1]->startEditing(sim::EditMode::TextArea, t.page); }, Answer::Note},
      {"the third note's Add Tag box",
       [](EditingWatchTest& t) { t.notes[2]->startEditing(sim::EditMode::TagBox, t.page); }, Answer::Note},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WatchStage stage;
    stage.startClicks();
    EXPECT_EQ(stage.answer(), Answer::NoNote);  // nothing focused
    c.focus(stage);
    // Heard of the change, not walked yet.
    stage.desk.mainQueue().runFiredSources();
    EXPECT_EQ(stage.answer(), Answer::Unknown);
    stage.desk.runUntilIdle();
    EXPECT_EQ(stage.answer(), c.answer);
  }
}

// The note begins editing under the element that already had the focus: its
// editing field appears and takes the keyboard focus, and a paste at once
// is left to the reader although the watch had answered "no note" for that
// very element.
TEST_F(EditingWatchTest, APasteRightAfterANoteBeganEditingIsTheReaders) {
  page->set(ax::kSelectedTextRange.name, platform::AXAttributeValue{platform::AXValue{platform::CFRange{0, 0}}});
  reader->focus(page);
  startClicks();
  ASSERT_EQ(answer(), Answer::NoNote);
  notes[0]->startEditing(sim::EditMode::TextArea, page);
  ASSERT_EQ(reader->focusedElement(), page);

  EXPECT_TRUE(paste().dropped) << "held while the page is walked";
  desk.runUntilIdle();
  EXPECT_EQ(messages("clicks"), std::vector<std::string>{"paste into text field or note left alone"});
  EXPECT_EQ(answer(), Answer::Note);
  EXPECT_TRUE(openedURLs().empty());
  EXPECT_EQ(posted(), (std::vector<std::string>{"keyDown v", "keyUp v"}));
}

// A reader that posts no notifications: the watch cannot know when its
// answer goes out of date, so it keeps none; the callback asks for itself as
// far as its questions go, and the page is walked after it.
TEST_F(EditingWatchTest, WithoutNotificationsTheCallbackAsksForItself) {
  desk.accessibility().failNotifications(platform::kAXErrorNotificationUnsupported);
  page->set(ax::kSelectedTextRange.name, platform::AXAttributeValue{platform::AXValue{platform::CFRange{0, 0}}});
  reader->focus(page);
  startClicks();
  EXPECT_EQ(messages("watch"), std::vector<std::string>{"cannot watch the reader's focus (error -25207)"});
  EXPECT_EQ(answer(), Answer::Unknown);
  const auto outcome = paste();
  EXPECT_EQ(outcome.axCalls, CallbackAccessibility::kCallbackQuestions + 1u);
  EXPECT_TRUE(outcome.dropped);
  desk.runUntilIdle();
  EXPECT_EQ(openedURLs().size(), 1u);
  EXPECT_EQ(answer(), Answer::Unknown);
}

// A reader that stops answering while the watch walks its focus: the walk
// ends without an answer and is tried again a second later, until the reader
// answers. Meanwhile a paste is decided in the callback, as without a watch.
TEST_F(EditingWatchTest, AWalkThatTheReaderDidNotAnswerIsTriedAgain) {
  desk.platform().accessibility.setMessagingTimeout(desk.platform().accessibility.systemWide(), 0.25);
  startClicks();
  reader->addUnresponsive(sim::toMicros(1.0), sim::toMicros(3.5));
  desk.advanceTo(1.0);
  page->set(ax::kSelectedTextRange.name, platform::AXAttributeValue{platform::AXValue{platform::CFRange{0, 0}}});
  reader->focus(page);
  desk.advanceTo(3.0);
  EXPECT_EQ(answer(), Answer::Unknown);
  EXPECT_FALSE(desk.records("ax.timeout").empty());
  desk.advanceTo(6.0);
  EXPECT_EQ(answer(), Answer::NoNote);
}

// Each step of a walk looks at a few elements: on a page of 5,000 elements
// at 1 ms a question, no step holds the user's input longer than a tap
// callback may.
TEST(EditingWatchSteps, NoStepHoldsTheMainThreadLongerThanACallback) {
  WatchStage stage(2500);
  ASSERT_GE(stage.page->children().size(), 2500u);
  stage.reader->setAccessibilityCost(sim::toMicros(0.001));
  stage.startClicks();
  stage.desk.runFor(60);
  stage.desk.mainQueue().resetLongestBlock();
  stage.page->set(ax::kSelectedTextRange.name, platform::AXAttributeValue{platform::AXValue{platform::CFRange{0, 0}}});
  stage.reader->focus(stage.page);
  stage.desk.runFor(60);
  EXPECT_EQ(stage.answer(), Answer::NoNote);
  EXPECT_LE(stage.desk.mainQueue().longestBlock().micros, 25000);
}

// The reader quits and starts again: the first click in the new process
// makes the watch follow it.
TEST_F(EditingWatchTest, FollowsTheReaderThatRunsNow) {
  startClicks();
  const auto first = reader->pid();
  EXPECT_TRUE(clicks->editingWatchForTesting()->follows(first));
  desk.terminateApplication(*reader);
  addReader();
  reader->addWindow("win2", {0, 25, 1440, 875});
  ASSERT_NE(reader->pid(), first);
  desk.postMouseDown({100, 100});
  desk.runUntilIdle();
  EXPECT_TRUE(clicks->editingWatchForTesting()->follows(reader->pid()));
}

// A walk whose questions the reader refuses says nothing: with the
// permission gone (switched off or the row deleted) in the middle of the
// walk of a page with a note being edited, the answer handed to a handler
// is Unknown, never "no note", and the watch keeps no answer.
TEST_F(EditingWatchTest, AWalkWhoseQuestionsAreRefusedAnswersUnknown) {
  for (bool deleteRow : {false, true}) {
    SCOPED_TRACE(deleteRow ? "row deleted" : "switched off");
    WatchStage s(2000);
    s.reader->setAccessibilityCost(sim::toMicros(0.001));
    s.startClicks();
    s.notes[2]->startEditing(sim::EditMode::TextArea, s.page);
    std::optional<Answer> answered;
    auto& ax = s.desk.platform().accessibility;
    s.clicks->editingWatchForTesting()->request(s.reader->pid(), AXUIElement(ax, s.page->element()),
                                                [&](Answer a, std::optional<NoteEditing::State>) { answered = a; });
    s.desk.runFor(0.2);
    EXPECT_FALSE(answered);
    if (deleteRow) {
      s.desk.deleteAccessibilityRow(false);
    } else {
      s.desk.revokeTrust();
    }
    s.desk.runFor(1);
    ASSERT_TRUE(answered);
    EXPECT_EQ(*answered, Answer::Unknown);
    EXPECT_EQ(s.answer(), Answer::Unknown);
  }
}

}  // namespace
}  // namespace orsolin::testing
