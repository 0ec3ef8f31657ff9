// Walks of the reader's tree: each element is visited once however often the
// reader lists it, and no walk goes past its budget of elements.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "ReaderStage.h"
#include "app/NoteEditing.h"
#include "app/TreeWalk.h"
#include "app/WindowManager.h"
#include "platform/sim/SimContent.h"

namespace orsolin::testing {
namespace {

// The reader with one window: a page of four paragraphs with a link each and,
// below it, three notes, the second being edited.
//   win1
//     page: p0..p3, each a text and a link (with its text)
//     pane: note1, note2 (its editing field after its text), note3
// `afterNote1` runs once note1 is in the pane: the place to list something
// again, so that notes follow the second listing.
struct WalkStage : Stage {
  explicit WalkStage(const std::function<void(WalkStage&)>& afterNote1 = {}) {
    addReader();
    win = &reader->addWindow("win1", {0, 25, 1000, 875});
    page = &win->addNode("AXWebArea", "page", Rect{0, 60, 1000, 300});
    for (int k = 0; k < 4; ++k) {
      const std::string p = "p" + std::to_string(k);
      const double y = 70 + 60.0 * k;
      auto& para = page->addNode(ax::role::kGroup, p, Rect{8, y, 984, 56});
      addElement(para, ax::role::kStaticText, p + ".text", "Und Gott sprach: Es werde Licht.",
                 Rect{16, y + 2, 300, 16});
      addLink(para, p + ".link", kParagraphLink, "siehe Absatz", Rect{330, y + 2, 90, 16});
    }
    link = page->find("p1.link");
    pane = &win->addNode(ax::role::kGroup, "pane", Rect{0, 400, 1000, 480});
    note1 = &sim::SimNote::add(*pane, "note1", "Morgen", "Erster");
    if (afterNote1) afterNote1(*this);
    note2 = &sim::SimNote::add(*pane, "note2", "Abend", "Zweiter");
    note3 = &sim::SimNote::add(*pane, "note3", "Nacht", "Dritter");
    note2->startEditing();
    startClicks();
  }

  // Static texts appended to `parent`, "<id>0" to "<id><count - 1>".
  static void addTexts(sim::SimNode& parent, const std::string& id, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) addElement(parent, ax::role::kStaticText, id + std::to_string(i), "Vers");
  }

  sim::SimNode* win;
  sim::SimNode* page;
  sim::SimNode* link;
  sim::SimNode* pane;
  sim::SimNote* note1;
  sim::SimNote* note2;
  sim::SimNote* note3;
};

// What the option-click on the link and everything after it did: the log of
// each class and every accessibility call, the tap callback's included.
struct Road {
  std::vector<std::string> clicks;
  std::vector<std::string> windows;
  std::vector<std::string> notes;
  std::vector<std::string> calls;
};

Road optionClickAndWait(WalkStage& s) {
  auto& ax = s.desk.accessibility();
  const Point p = centre(*s.link);
  Road road;
  auto keep = [&](const std::vector<std::string>& calls) {
    road.calls.insert(road.calls.end(), calls.begin(), calls.end());
  };
  keep(s.desk.postMouseDown(p, kOption).calls);
  ax.beginCapture();
  s.desk.advance(0.05);
  keep(ax.endCapture());
  keep(s.desk.postMouseUp(p).calls);
  ax.beginCapture();
  s.desk.advance(10);
  keep(ax.endCapture());
  road.clicks = s.messages("clicks");
  road.windows = s.messages("windows");
  road.notes = s.messages("notes");
  return road;
}

std::size_t count(const std::vector<std::string>& calls, const std::string& call) {
  return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), call));
}

// Reads of `attribute` on its own.
std::size_t reads(const std::vector<std::string>& calls, const std::string& attribute) {
  return static_cast<std::size_t>(std::count_if(calls.begin(), calls.end(), [&](const std::string& c) {
    return c.starts_with("copy ") && c.ends_with(" " + attribute);
  }));
}

// Reads of `attribute`, on its own or among others in one exchange.
std::size_t anyReads(const std::vector<std::string>& calls, const std::string& attribute) {
  return reads(calls, attribute) +
         static_cast<std::size_t>(std::count_if(calls.begin(), calls.end(), [&](const std::string& c) {
           return c.starts_with("copyMultiple ") && (c + " ").find(" " + attribute + " ") != std::string::npos;
         }));
}

// ---------------------------------------------------------------- the helper

TEST(DepthFirst, PreOrderOnceEachWithinDepthAndBudget) {
  // root > a > (a1 > a11), (a2); root > b; b lists a again, root lists itself.
  Stage s;
  s.addReader();
  auto& root = s.reader->addWindow("root", {0, 25, 800, 600});
  auto& a = root.addNode(ax::role::kGroup, "a");
  a.addNode(ax::role::kGroup, "a1").addNode(ax::role::kGroup, "a11");
  a.addNode(ax::role::kGroup, "a2");
  root.addNode(ax::role::kGroup, "b").addChildReferenceForTesting(a);
  root.addChildReferenceForTesting(root);

  struct Case {
    const char* name;
    int maxDepth;
    std::size_t budget;
    std::string stopAt;  // empty: never stops
    std::string pass;    // the element whose children are passed over
    std::vector<std::string> visited;
  };
  const Case cases[] = {
      {"everything once", 40, 100, "", "", {"root", "a", "a1", "a11", "a2", "b"}},
      {"two levels", 2, 100, "", "", {"root", "a", "a1", "a2", "b"}},
      {"a passed over", 40, 100, "", "a", {"root", "a", "b"}},
      {"stop at a1", 40, 100, "a1", "", {"root", "a", "a1"}},
      {"a budget of four", 40, 4, "", "", {"root", "a", "a1", "a11"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> visited;
    TreeWalk walk(c.budget);
    depthFirst(s.ax(root), c.maxDepth, walk, [&](const AXUIElement& element, int) {
      visited.push_back(sim::SimAccessibility::nameOf(element.ref()));
      if (visited.back() == c.stopAt) return Visit::Stop;
      return visited.back() == c.pass ? Visit::Pass : Visit::Descend;
    });
    EXPECT_EQ(visited, c.visited);
    EXPECT_EQ(walk.visits(), c.visited.size());
  }
}

// ---------------------------------------------------------------- listed again

TEST(ListedAgain, AnOptionClickAndTheRestoreEndAsWithoutTheSecondListingWithTheSameCalls) {
  WalkStage plain;
  const Road expected = optionClickAndWait(plain);
  ASSERT_EQ(expected.clicks.back(), "editing note Abend, will resume");
  ASSERT_EQ(expected.notes, (std::vector<std::string>{"found note Abend by reference", "resumed editing: Abend"}));

  struct Shape {
    const char* name;
    // Lists an element again and answers the node whose children list it.
    std::function<sim::SimNode&(WalkStage&)> listAgain;
  };
  const Shape shapes[] = {
      // Taken twice, the second More button would make a note of its own
      // (the next button follows it), and the edited note would be the third.
      {"a More button listed twice among its siblings",
       [](WalkStage& s) -> sim::SimNode& { return s.pane->addChildReferenceForTesting(*s.note1->more); }},
      {"a note's text listed twice",
       [](WalkStage& s) -> sim::SimNode& { return s.pane->addChildReferenceForTesting(*s.note1->body); }},
      // The pane is the focused element: the walk of the tap callback starts there.
      {"the notes pane listed under itself",
       [](WalkStage& s) -> sim::SimNode& { return s.pane->addChildReferenceForTesting(*s.pane); }},
      {"the notes pane listed under a note's text",
       [](WalkStage& s) -> sim::SimNode& { return s.note1->body->addChildReferenceForTesting(*s.pane); }},
  };
  for (const auto& shape : shapes) {
    SCOPED_TRACE(shape.name);
    sim::SimNode* listing = nullptr;
    WalkStage s([&](WalkStage& stage) { listing = &shape.listAgain(stage); });
    ASSERT_NE(listing, nullptr);
    // The reader lists one element more than the tree holds there.
    ASSERT_EQ(s.ax(*listing).children().size(), listing->children().size() + 1);
    // The edited note is still the second one found.
    auto state = s.clicks->noteEditingForTesting()->editingState(s.appElement());
    ASSERT_TRUE(state);
    EXPECT_EQ(state->index, 2);
    EXPECT_EQ(state->title, "Abend");

    const Road road = optionClickAndWait(s);
    EXPECT_EQ(road.clicks, expected.clicks);
    EXPECT_EQ(road.windows, expected.windows);
    EXPECT_EQ(road.notes, expected.notes);
    EXPECT_TRUE(s.note2->editing());
    // Every walk passed over the second listing: the same calls in the same
    // order as on the plain tree, where each element is visited once.
    EXPECT_EQ(road.calls.size(), expected.calls.size());
    EXPECT_EQ(road.calls, expected.calls);
  }
}

// The note walk in main-queue steps of any size finds what the walk at once
// finds, with the same questions in the same order, also where the reader
// lists an element again.
TEST(InSteps, TheNoteWalkFindsTheSameWhateverTheStep) {
  const std::function<void(WalkStage&)> shapes[] = {
      {},
      [](WalkStage& s) { s.pane->addChildReferenceForTesting(*s.note1->more); },
      [](WalkStage& s) { s.note1->body->addChildReferenceForTesting(*s.pane); },
  };
  for (const auto& shape : shapes) {
    WalkStage s(shape);
    auto& ax = s.desk.accessibility();
    ax.beginCapture();
    const auto whole = NoteEditing::notes(s.ax(*s.win));
    const auto wholeCalls = ax.endCapture();
    ASSERT_EQ(whole.notes.size(), 3u);
    ASSERT_EQ(whole.edited, 2);
    for (std::size_t step : {std::size_t{1}, std::size_t{2}, std::size_t{8}}) {
      SCOPED_TRACE("steps of " + std::to_string(step));
      ax.beginCapture();
      NoteEditing::Scan scan(s.ax(*s.win));
      std::size_t steps = 1;
      auto elements = [step] { return [left = step]() mutable { return left-- > 0; }; };
      while (!scan.step(elements())) ++steps;
      const auto calls = ax.endCapture();
      const auto found = scan.result();
      EXPECT_EQ(found.edited, whole.edited);
      ASSERT_EQ(found.notes.size(), whole.notes.size());
      for (std::size_t i = 0; i < found.notes.size(); ++i) {
        EXPECT_TRUE(found.notes[i].button == whole.notes[i].button);
        EXPECT_EQ(found.notes[i].offset, whole.notes[i].offset);
        EXPECT_EQ(found.notes[i].title, whole.notes[i].title);
      }
      EXPECT_EQ(calls, wholeCalls);
      // The window holds some fifty elements: every step size took several.
      EXPECT_GT(steps, 1u);
    }
  }
}

TEST(ListedAgain, TheLinkWalkStopsWhereTheParentChainComesBack) {
  struct Case {
    const char* name;
    // Gives the chain its loop: image -> group -> ...
    std::function<void(sim::SimNode& image, sim::SimNode& group)> loop;
  };
  const Case cases[] = {
      {"an element that is its own parent",
       [](sim::SimNode&, sim::SimNode& group) { group.set("AXParent", platform::AXAttributeValue{group.element()}); }},
      {"a parent chain back to the hit element",
       [](sim::SimNode& image, sim::SimNode& group) {
         group.set("AXParent", platform::AXAttributeValue{image.element()});
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Stage s;
    s.addReader();
    auto& win = s.reader->addWindow("win1", {0, 25, 800, 600});
    auto& group = win.addNode(ax::role::kGroup, "group", Rect{0, 60, 400, 200});
    auto& image = group.addNode("AXImage", "image", Rect{10, 70, 100, 100});
    c.loop(image, group);
    s.startClicks();

    auto outcome = s.desk.postMouseDown(centre(image), kOption);
    EXPECT_FALSE(outcome.dropped);
    EXPECT_TRUE(s.messages("clicks").empty());
    // Each element of the chain once: its URL and its parent, in one exchange.
    EXPECT_EQ(reads(outcome.calls, "AXURL"), 0u);
    EXPECT_EQ(count(outcome.calls, "copyMultiple image AXURL AXParent"), 1u);
    EXPECT_EQ(count(outcome.calls, "copyMultiple group AXURL AXParent"), 1u);
    EXPECT_EQ(reads(outcome.calls, "AXParent"), 0u);
  }
}

TEST(ListedAgain, AWindowListedTwiceIsListedAndReadOnce) {
  // A panel listed twice before the second window, which is listed twice too.
  WalkStage s;
  auto& panel = s.reader->addWindow("panel", {50, 50, 300, 200}, "AXFloatingWindow");
  auto& win2 = s.reader->addWindow("win2", {100, 100, 800, 600});
  s.reader->node().set(
      "AXWindows", platform::AXAttributeValue{platform::AXValueList{
                       {panel.element()}, {panel.element()}, {win2.element()}, {s.win->element()}, {win2.element()}}});
  auto windows = WindowManager::create(s.desk.platform(), s.clicks->noteEditingForTesting());
  std::vector<std::string> names;
  for (const auto& w : windows->windows(s.appElement())) names.push_back(sim::SimAccessibility::nameOf(w.ref()));
  EXPECT_EQ(names, (std::vector<std::string>{"panel", "win2", "win1"}));

  s.desk.accessibility().beginCapture();
  auto target = windows->findTarget(s.appElement(), s.ax(*s.win));
  const auto calls = s.desk.accessibility().endCapture();
  ASSERT_TRUE(target);
  EXPECT_EQ(sim::SimAccessibility::nameOf(target->ref()), "win2");
  EXPECT_EQ(count(calls, "copy panel AXSubrole"), 1u);
}

TEST(ListedAgain, TheMenuSearchFindsNewWindowWithTheCallsOfThePlainMenuBar) {
  struct Shape {
    const char* name;
    std::function<void(sim::SimDesktop&)> listAgain;
  };
  const Shape shapes[] = {
      {"none", [](sim::SimDesktop&) {}},
      {"a menu listed twice under its menu bar item",
       [](sim::SimDesktop& d) { d.node("menu.app")->addChildReferenceForTesting(*d.node("menu.app.menu")); }},
      {"an item listed twice before New Window",
       [](sim::SimDesktop& d) { d.node("menu.app.menu")->addChildReferenceForTesting(*d.node("item.about")); }},
      {"the menu bar listed under a menu",
       [](sim::SimDesktop& d) { d.node("menu.app.menu")->addChildReferenceForTesting(*d.node("menubar")); }},
      {"a menu listed under itself",
       [](sim::SimDesktop& d) { d.node("menu.app.menu")->addChildReferenceForTesting(*d.node("menu.app.menu")); }},
  };
  std::vector<std::string> expected;
  for (const auto& shape : shapes) {
    SCOPED_TRACE(shape.name);
    WalkStage s;
    shape.listAgain(s.desk);
    auto windows = WindowManager::create(s.desk.platform(), s.clicks->noteEditingForTesting());
    s.desk.accessibility().beginCapture();
    auto item = windows->newWindowItem(s.appElement());
    const auto calls = s.desk.accessibility().endCapture();
    ASSERT_TRUE(item);
    EXPECT_EQ(sim::SimAccessibility::nameOf(item->ref()), "newWindow");
    if (expected.empty()) {
      expected = calls;
    } else {
      EXPECT_EQ(calls, expected);
    }
  }
}

// ---------------------------------------------------------------- budgets

TEST(Budget, TheNoteWalkStopsAtItsBudget) {
  // A page of texts and then a note: a page of 5,000 texts is walked through
  // to the note; one longer than the budget is not.
  struct Case {
    const char* name;
    std::size_t texts;
    std::size_t notes;
  };
  const Case cases[] = {
      {"5,000 texts", 5'000, 1},
      {"more texts than the budget", NoteEditing::kNoteWalkBudget + 10, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WalkStage s;
    auto& longPage = s.win->addNode("AXWebArea", "long", Rect{0, 60, 1000, 800});
    WalkStage::addTexts(longPage, "t", c.texts);
    sim::SimNote::add(longPage, "late", "Spät", "Text");

    s.desk.accessibility().beginCapture();
    const auto found = NoteEditing::notes(s.ax(longPage));
    const auto calls = s.desk.accessibility().endCapture();
    EXPECT_EQ(found.notes.size(), c.notes);
    // Each element entered, the root included, is read once: its role, the
    // rest the walk looks at and its children in one exchange.
    const std::size_t visited = std::min(1 + c.texts + 3, NoteEditing::kNoteWalkBudget);
    EXPECT_EQ(anyReads(calls, "AXRole"), visited);
    EXPECT_EQ(calls.size(), visited);
  }
}

TEST(Budget, AWindowBeyondAWalksBudgetEndsTheRestoreWithItsLoggedOutcome) {
  // The window of the stage with a long page added: before the notes, or
  // after them (the Edit button the reader shows comes last in the window).
  // The recorded More button is asked first, and the Edit button is looked
  // for among the window's own children first: only a note whose button the
  // reader rebuilt makes the restore walk the window.
  struct Case {
    const char* name;
    std::size_t texts;
    bool beforeTheNotes;
    bool rebuilt;
    std::string outcome;
  };
  const Case cases[] = {
      {"a window of some 5,000 elements", 5'000, true, false, "resumed editing: Abend"},
      {"a rebuilt note beyond the note walk's budget", NoteEditing::kNoteWalkBudget, true, true,
       "note not found, cannot resume editing"},
      {"a page longer than the search's budget before the Edit button", NoteEditing::kEditSearchBudget, false, false,
       "resumed editing: Abend"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WalkStage s;
    auto& longPage = c.beforeTheNotes ? s.win->insertNode(indexInParent(*s.pane), "AXWebArea", "long")
                                      : s.win->addNode("AXWebArea", "long");
    WalkStage::addTexts(longPage, "t", c.texts);
    if (c.rebuilt) s.desk.mainQueue().scheduleDesktopTask(1.0, [&s] { s.note2->rebuildButton(); });

    const Road road = optionClickAndWait(s);
    // The click itself does not walk the window: the focused pane is small.
    EXPECT_EQ(road.clicks.back(), "editing note Abend, will resume");
    EXPECT_EQ(road.notes.back(), c.outcome);
    // No walk went past its budget: the end of the long page is never read.
    const std::string last = " t" + std::to_string(c.texts - 1) + " ";
    EXPECT_EQ(std::count_if(road.calls.begin(), road.calls.end(),
                            [&](const std::string& call) { return call.find(last) != std::string::npos; }),
              0);
  }
}

TEST(Budget, AMenuBarBeyondItsBudgetHasNoNewWindowItem) {
  WalkStage s;
  // A first menu longer than the search's budget, before File.
  auto& appMenu = *s.desk.node("menu.app.menu");
  for (std::size_t i = 0; i < WindowManager::kMenuSearchBudget; ++i) {
    addMenuItem(appMenu, "extra" + std::to_string(i), "Eintrag");
  }
  const Road road = optionClickAndWait(s);
  EXPECT_EQ(road.windows, std::vector<std::string>{"New Window menu item not found: the link opens in the current "
                                                   "window, editing of note Abend is not resumed"});
  // Every element entered, the bar included, is read once.
  EXPECT_EQ(anyReads(road.calls, "AXMenuItemCmdChar"), WindowManager::kMenuSearchBudget);
  EXPECT_EQ(s.reader->newWindowsOpened(), 0u);
  EXPECT_EQ(s.openedURLs().size(), 1u);
}

TEST(Budget, AWindowListEndsAtItsBudget) {
  WalkStage s;
  // As many panels as the budget, then a standard window.
  platform::AXValueList listed(WindowManager::kWindowListBudget + 1);
  for (std::size_t i = 0; i < WindowManager::kWindowListBudget; ++i) {
    listed[i].v = s.reader->addWindow("panel" + std::to_string(i), {50, 50, 300, 200}, "AXFloatingWindow").element();
  }
  listed.back().v = s.reader->addWindow("late", {100, 100, 800, 600}).element();
  s.reader->node().set("AXWindows", platform::AXAttributeValue{listed});

  auto windows = WindowManager::create(s.desk.platform(), s.clicks->noteEditingForTesting());
  EXPECT_EQ(windows->windows(s.appElement()).size(), WindowManager::kWindowListBudget);
  // The window past the budget counts as not open: there is no target.
  s.desk.accessibility().beginCapture();
  EXPECT_FALSE(windows->findTarget(s.appElement(), s.ax(*s.win)));
  const auto calls = s.desk.accessibility().endCapture();
  EXPECT_EQ(reads(calls, "AXSubrole"), WindowManager::kWindowListBudget);
}

}  // namespace
}  // namespace orsolin::testing
