// What the tap callback costs: the accessibility calls made synchronously
// inside it for an option-click and for Command-V on a realistic page of the
// reader, and that nothing deferred runs before the callback has answered.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "ReaderStage.h"
#include "app/CallbackAccessibility.h"
#include "platform/sim/SimContent.h"

namespace orsolin::testing {
namespace {

constexpr int kParagraphs = 40;
constexpr int kNotes = 12;
constexpr int kEditedNote = 7;

// A publication page of a few hundred elements beside a dozen notes, the
// seventh being edited:
//   win1
//     toolbar: 6 buttons and a search field
//     page (AXWebArea): a heading and 40 paragraphs, each 3 static texts and
//       2 links (each link with its text inside)
//     notes: 12 notes (More, title, text), note7 with its editing field
// The callback asks at most CallbackAccessibility::kCallbackQuestions
// questions; the application element is made without asking.
constexpr std::size_t kMostCallsInTheTap = CallbackAccessibility::kCallbackQuestions + 1;

class CallbackCost : public StageTest {
 protected:
  CallbackCost() {
    addReader();
    win1 = &reader->addWindow("win1", {0, 25, 1440, 875});
    auto& toolbar = win1->addNode(ax::role::kGroup, "toolbar", Rect{0, 25, 1440, 35});
    for (const char* b : {"Back", "Forward", "Home", "Bookmarks", "History", "Share"}) {
      addElement(toolbar, ax::role::kButton, std::string("tb.") + b, b);
    }
    addElement(toolbar, ax::role::kTextField, "tb.search");

    page = &win1->addNode("AXWebArea", "page", Rect{0, 60, 1000, 840});
    addElement(*page, ax::role::kStaticText, "heading", "Kapitel 3", Rect{8, 62, 984, 16});
    for (int k = 0; k < kParagraphs; ++k) {
      const std::string p = "p" + std::to_string(k);
      const double y = 80 + 60.0 * k;
      auto& para = page->addNode(ax::role::kGroup, p, Rect{8, y, 984, 56});
      addElement(para, ax::role::kStaticText, p + ".s1", "Und Gott sprach: Es werde Licht.", Rect{16, y + 2, 300, 16});
      addElement(para, ax::role::kStaticText, p + ".s2", "Und es wurde Licht.", Rect{16, y + 20, 300, 16});
      addElement(para, ax::role::kStaticText, p + ".s3", "Und Gott sah das Licht.", Rect{16, y + 38, 300, 16});
      addLink(para, p + ".a", "jwpub://p/X:1102023301/" + std::to_string(k), "siehe Absatz", Rect{330, y + 2, 90, 16});
      addLink(para, p + ".b", kVerseLink, "Fußnote", Rect{430, y + 2, 60, 16});
    }
    clicked = page->find("p3.a");

    pane = &win1->addNode(ax::role::kGroup, "notes", Rect{1000, 60, 440, 840});
    for (int n = 1; n <= kNotes; ++n) {
      const std::string id = "note" + std::to_string(n);
      notes.push_back(&sim::SimNote::add(*pane, id, "Gedanke " + std::to_string(n),
                                         "Notiz zu Kapitel 3, Vers " + std::to_string(n)));
    }
    notes[kEditedNote - 1]->startEditing();
    startClicks();
  }

  // Checks that the callback only read: nothing deferred ran inside it, and
  // `pending` blocks wait (the hand-over, and a step of the editing watch
  // when the reader changed just before).
  void expectNothingDeferredRan(const sim::EventOutcome& outcome, std::size_t pending = 1) {
    for (const auto& call : outcome.calls) {
      EXPECT_NE(call.rfind("set ", 0), 0u) << call;
      EXPECT_NE(call.rfind("perform ", 0), 0u) << call;
    }
    EXPECT_TRUE(desk.records("openURLs").empty());
    EXPECT_TRUE(desk.records("ax.action").empty());
    EXPECT_TRUE(desk.records("ax.set").empty());
    EXPECT_EQ(clicks->windowManagerForTesting(), nullptr);
    EXPECT_EQ(desk.mainQueue().pendingBlocks(), pending);
  }
  // Command-V of a link with the focus on the page, which has a selection
  // and holds no note being edited; `walked`: the editing watch has walked
  // the page since the focus moved there.
  void pasteOnThePageWithASelection(bool walked) {
    notes[kEditedNote - 1]->stopEditing();
    page->set(ax::kSelectedTextRange.name, platform::AXAttributeValue{platform::AXValue{platform::CFRange{0, 0}}});
    reader->focus(page);
    if (walked) desk.runUntilIdle();
    const std::string link = "jwpub://p/X:1102023301/3";
    desk.setClipboard(link);

    auto outcome = desk.postKeyDown(kCommand, "v");
    EXPECT_TRUE(outcome.dropped);
    EXPECT_EQ(outcome.axCalls, walked ? 3u : kMostCallsInTheTap);
    RecordProperty("pasteOnPageCalls", static_cast<int>(outcome.axCalls));
    desk.runUntilIdle();
    EXPECT_EQ(messages("clicks"), std::vector<std::string>{"pasted " + link + " -> " + finderURL(link)});
    EXPECT_EQ(openedURLs().size(), 1u);
    EXPECT_TRUE(posted().empty());
  }

  // Calls on elements whose names begin with `prefix`; "p" stands for the
  // paragraphs ("p0" to "p39" and everything in them).
  static std::size_t callsOn(const sim::EventOutcome& outcome, const std::string& prefix) {
    return static_cast<std::size_t>(
        std::count_if(outcome.calls.begin(), outcome.calls.end(), [&](const std::string& c) {
          auto space = c.find(' ');
          if (space == std::string::npos) return false;
          const std::string element = c.substr(space + 1, c.find(' ', space + 1) - space - 1);
          if (prefix == "p")
            return element.size() > 1 && element[0] == 'p' && std::isdigit(static_cast<unsigned char>(element[1]));
          return element.rfind(prefix, 0) == 0;
        }));
  }

  // The note walk over the notes pane: the pane's children and frame (2);
  // for each note its More button (role, description, frame, the next
  // sibling's role and description: 5), its title and its text (role, then
  // descended into: children and frame, 3 each); the editing field (role
  // and focus: 2).
  static constexpr std::size_t kNoteWalk = 2 + kNotes * (5 + 3 + 3) + 2;

  sim::SimNode* win1;
  sim::SimNode* page;
  sim::SimNode* clicked;
  sim::SimNode* pane;
  std::vector<sim::SimNote*> notes;
};

TEST_F(CallbackCost, TheTreeIsRealistic) {
  std::size_t elements = 0;
  auto count = [&](auto& self, const sim::SimNode& node) -> void {
    ++elements;
    for (const auto& child : node.children()) self(self, *child);
  };
  count(count, *win1);
  EXPECT_GT(elements, 300u);
  EXPECT_EQ(kNoteWalk, 136u);
  ASSERT_FALSE(LinkConverter::marginalReference("siehe Absatz", "X"));
  ASSERT_TRUE(LinkConverter::scriptures("siehe Absatz", "X").empty());
  ASSERT_FALSE(LinkConverter::textURL("siehe Absatz"));
}

TEST_F(CallbackCost, OptionClickOnAPublicationLinkWhileANoteIsEdited) {
  ASSERT_NE(clicked, nullptr);
  const Point p = centre(*clicked);
  auto outcome = desk.postMouseDown(p, kOption);
  ASSERT_TRUE(outcome.dropped);
  expectNothingDeferredRan(outcome);

  // onMouseDown: the application element (1). linkAt: the system-wide
  // element, made once (1); the hit test (1); the link's text: role,
  // language, description and value (4); the walk up, each element's URL
  // and parent in one exchange: the text's (1), the link's (1). The window
  // with the focus and the note being edited are read after the callback.
  const std::size_t lookup = 1 + 1 + 1 + 4 + 1 + 1;
  EXPECT_EQ(outcome.axCalls, lookup);
  RecordProperty("optionClickCalls", static_cast<int>(outcome.axCalls));
  // The page is touched only where the pointer is: the link's text (5) and
  // the link (1); nothing of the notes inside the tap.
  EXPECT_EQ(callsOn(outcome, "p3.a"), 6u);
  EXPECT_EQ(callsOn(outcome, "p"), 6u);
  EXPECT_EQ(callsOn(outcome, "page"), 0u);
  EXPECT_EQ(callsOn(outcome, "note"), 0u);
  ASSERT_EQ(messages("clicks").size(), 1u);

  // The first block finds the note being edited, as the user left it.
  desk.runUntilIdle();
  ASSERT_EQ(messages("clicks").size(), 2u);
  EXPECT_EQ(messages("clicks")[1], "editing note Gedanke 7, will resume");

  desk.advance(0.05);
  EXPECT_TRUE(desk.postMouseUp(p).dropped);
  desk.advance(10);

  // The second click finds the system-wide element made.
  desk.advanceTo(20);
  outcome = desk.postMouseDown(centre(*clicked), kOption);
  ASSERT_TRUE(outcome.dropped);
  EXPECT_EQ(outcome.axCalls, lookup - 1);
}

TEST_F(CallbackCost, PasteWhileANoteIsEdited) {
  desk.setClipboard("jwpub://p/X:1102023301/3");
  auto outcome = desk.postKeyDown(kCommand, "v");
  EXPECT_FALSE(outcome.dropped);
  EXPECT_EQ(messages("clicks"), std::vector<std::string>{"paste into text field or note left alone"});
  // The application element, its focused element and that element's role:
  // the editing watch has walked that element since the note began
  // editing, and its answer is for this very element.
  EXPECT_EQ(outcome.axCalls, 3u);
  RecordProperty("pasteWhileEditingCalls", static_cast<int>(outcome.axCalls));
  EXPECT_EQ(desk.mainQueue().pendingBlocks(), 0u);
}

// The note began editing a moment before the paste: the watch has heard of
// it but not walked the focus again, so the callback asks for itself: the
// focused element and its selection (2) and the note walk, until the
// callback's questions run out. A note may be being edited, so the paste is
// the reader's either way.
TEST_F(CallbackCost, PasteJustAfterANoteBeganEditing) {
  notes[kEditedNote - 1]->stopEditing();
  desk.runUntilIdle();
  notes[2]->startEditing();
  desk.setClipboard("jwpub://p/X:1102023301/3");

  auto outcome = desk.postKeyDown(kCommand, "v");
  EXPECT_FALSE(outcome.dropped);
  EXPECT_EQ(messages("clicks"), std::vector<std::string>{"paste into text field or note left alone"});
  EXPECT_EQ(outcome.axCalls, kMostCallsInTheTap);
  EXPECT_LT(outcome.axCalls, 3 + 2 + kNoteWalk);
}

// A page with a selection could hold a note being edited: ruling that out
// takes a walk of the whole page, more questions than the callback may ask.
// Once the editing watch has walked the page, its answer settles it in the
// callback and the link opens; before, the key-down is held while the watch
// walks the page, and the link opens after it.
TEST_F(CallbackCost, PasteWithTheFocusOnALargePageWithASelectionOpensOnceTheWatchHasWalkedIt) {
  pasteOnThePageWithASelection(true);
}

TEST_F(CallbackCost, PasteWithTheFocusJustMovedToALargePageWithASelectionIsDecidedAfterTheCallback) {
  pasteOnThePageWithASelection(false);
}

TEST_F(CallbackCost, PasteWithTheFocusOnThePageWithoutASelectionOpensTheLink) {
  notes[kEditedNote - 1]->stopEditing();
  reader->focus(page);
  desk.setClipboard("jwpub://p/X:1102023301/3");

  auto outcome = desk.postKeyDown(kCommand, "v");
  EXPECT_TRUE(outcome.dropped);
  expectNothingDeferredRan(outcome, 2);
  // The application element, the focused element, its role, and (the watch
  // not having walked the new focus yet) its selection: no selection, no
  // walk.
  EXPECT_EQ(outcome.axCalls, 4u);
  desk.runUntilIdle();
  EXPECT_EQ(openedURLs().size(), 1u);
}

}  // namespace
}  // namespace orsolin::testing
