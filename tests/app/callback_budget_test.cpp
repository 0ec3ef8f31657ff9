// The tap callback's work is bounded whatever the size of the reader's tree:
// with a reader that answers each question in 1 ms, an option-click and a
// Command-V keep the user's event at most 25 ms, on a 412-element window and
// on a 5,000-element one, and the outcomes stay what they were.

#include <gtest/gtest.h>

#include <string>

#include "reader_stage.h"

namespace orsolin::testing {
namespace {

constexpr double kPerQuestion = 0.001;
constexpr sim::Micros kBudget = 25000;  // 25 ms

std::string references(int count) {
  std::string text = "Vergleiche";
  for (int i = 1; i <= count; ++i) text += (i == 1 ? " " : " und ") + ("Psalm " + std::to_string(i) + ":1");
  return text + ".";
}

// A reader window of the realistic shape: a toolbar, a page of paragraphs
// (three texts and two links each) and a pane of notes, one of them with
// forty scripture references in its text and the seventh being edited.
struct BudgetStage : Stage {
  explicit BudgetStage(int paragraphs, double perQuestion = kPerQuestion) {
    addReader();
    reader->setAccessibilityCost(perQuestion);
    win = &reader->addWindow("win1", {0, 25, 1440, 875});
    auto& toolbar = win->addGroup("toolbar", Rect{0, 25, 1440, 35});
    for (const char* b : {"Back", "Forward", "Home", "Bookmarks", "History", "Share"}) {
      toolbar.addButton(std::string("tb.") + b, b);
    }
    search = &toolbar.addTextField("tb.search");
    page = &win->addNode("AXWebArea", "page", Rect{0, 60, 1000, 840});
    page->addStaticText("heading", "Kapitel 3", Rect{8, 62, 984, 16});
    for (int k = 0; k < paragraphs; ++k) {
      const std::string p = "p" + std::to_string(k);
      const double y = 80 + 60.0 * (k % 13);
      auto& para = page->addGroup(p, Rect{8, y, 984, 56});
      para.addStaticText(p + ".s1", "Und Gott sprach: Es werde Licht.", Rect{16, y + 2, 300, 16});
      para.addStaticText(p + ".s2", "Und es wurde Licht.", Rect{16, y + 20, 300, 16});
      para.addStaticText(p + ".s3", "Und Gott sah das Licht.", Rect{16, y + 38, 300, 16});
      para.addLink(p + ".a", "jwpub://p/X:1102023301/" + std::to_string(k), "siehe Absatz", Rect{330, y + 2, 90, 16});
      para.addLink(p + ".b", kVerseLink, "Fußnote", Rect{430, y + 2, 60, 16});
    }
    pane = &win->addGroup("notes", Rect{1000, 60, 440, 840});
    for (int n = 1; n <= 12; ++n) {
      const std::string id = "note" + std::to_string(n);
      notes.push_back(&pane->addNote(id, "Gedanke " + std::to_string(n), "Notiz " + std::to_string(n)));
    }
    refText = &pane->addStaticText("refs", references(40), Rect{1008, 600, 420, 200});
    startClicks();
  }

  std::size_t elements() const {
    std::size_t count = 0;
    auto walk = [&](auto& self, const sim::SimNode& node) -> void {
      ++count;
      for (const auto& child : node.children()) self(self, *child);
    };
    walk(walk, *win);
    return count;
  }

  // The centre of the n-th reference (1-based) of the reference text.
  Point onReference(int n) {
    const std::string text = refText->description();
    const std::string needle = "Psalm " + std::to_string(n) + ":1";
    const auto at = text.find(needle);
    const auto rect = refText->boundsForRange(
        platform::CFRange{static_cast<std::int64_t>(at), static_cast<std::int64_t>(needle.size())});
    return centre(rect.value());
  }

  sim::SimNode* win;
  sim::SimNode* search;
  sim::SimNode* page;
  sim::SimNode* pane;
  sim::SimNode* refText;
  std::vector<sim::SimNote*> notes;
};

constexpr int kRealistic = 46;  // paragraphs of a window of about 400 elements
constexpr int kLarge = 620;     // about 5,000

TEST(CallbackBudget, TheTwoWindowsHaveTheirSizes) {
  EXPECT_GE(BudgetStage(kRealistic).elements(), 412u);
  EXPECT_LT(BudgetStage(kRealistic).elements(), 450u);
  EXPECT_GE(BudgetStage(kLarge).elements(), 5000u);
}

struct Road {
  const char* name;
  void (*stage)(BudgetStage&);
  bool option;  // an option-click on `target`, else Command-V
  Point (*target)(BudgetStage&);
  bool dropped;
  const char* log;  // the first "clicks" line, or "" for none
};

const Road kRoads[] = {
    {"option-click on a page link while a note is edited",
     [](BudgetStage& s) {
       s.notes[6]->startEditing();
       s.desk.runFor(60);
     },
     true, [](BudgetStage& s) { return centre(*s.desk.node("p3.a")); }, true, "jwpub://p/X:1102023301/"},
    {"option-click on the 25th of 40 references in a text", [](BudgetStage&) {}, true,
     [](BudgetStage& s) { return s.onReference(25); }, true, "jwpub://b/NWTR/19:25:1 -> "},
    {"option-click beside the references", [](BudgetStage&) {}, true,
     [](BudgetStage&) {
       return Point{1420, 790};
     },
     false, ""},
    {"Command-V while a note is edited",
     [](BudgetStage& s) {
       s.notes[6]->startEditing();
       s.desk.runFor(60);
     },
     false, nullptr, false, "paste into text field or note left alone"},
    {"Command-V just after a note began editing", [](BudgetStage& s) { s.notes[6]->startEditing(); }, false, nullptr,
     false, "paste into text field or note left alone"},
    {"Command-V in the search field", [](BudgetStage& s) { s.reader->setFocusedElement(s.search); }, false, nullptr,
     false, "paste into text field or note left alone"},
    {"Command-V with the focus on the page without a selection",
     [](BudgetStage& s) { s.reader->setFocusedElement(s.page); }, false, nullptr, true, "pasted "},
    // The page has a selection: only a walk of the whole page can rule out
    // a note being edited in it. The editing watch walks it in main-queue
    // steps once the focus has moved there; until it is done, ruling it out
    // takes more questions than the callback may ask, so the paste is the
    // reader's.
    {"Command-V with the focus just moved to the page with a selection",
     [](BudgetStage& s) {
       s.page->setSelectedTextRange(platform::CFRange{0, 0});
       s.reader->setFocusedElement(s.page);
     },
     false, nullptr, false, "paste into text field or note left alone"},
    {"Command-V with the focus on the page with a selection, walked",
     [](BudgetStage& s) {
       s.page->setSelectedTextRange(platform::CFRange{0, 0});
       s.reader->setFocusedElement(s.page);
       s.desk.runFor(60);
     },
     false, nullptr, true, "pasted "},
};

// Every main-queue block or step of a road, from the event to the end of
// its work (the window opened, the note found in it and resumed, the
// editing watch's walk of a new focus), at 1 ms a question: the walks of the
// reader's tree go in steps of a few elements, so no block keeps the user's
// input much longer than a tap callback may.
constexpr sim::Micros kLongestBlock = 30000;  // 30 ms

TEST(CallbackBudget, EveryRoadStaysWithin25MillisecondsOnBothWindows) {
  for (int paragraphs : {kRealistic, kLarge}) {
    for (const Road& road : kRoads) {
      for (double perQuestion : {0.0002, kPerQuestion, 0.002}) {
        SCOPED_TRACE(std::to_string(paragraphs) + " paragraphs, " + std::to_string(perQuestion) +
                     " s a question: " + road.name);
        BudgetStage stage(paragraphs, perQuestion);
        road.stage(stage);
        stage.desk.setClipboard(kParagraphLink);
        stage.desk.mainQueue().resetLongestBlock();
        const auto outcome =
            road.option ? stage.desk.postMouseDown(road.target(stage), kOption) : stage.desk.postKeyDown(kCommand, "v");
        EXPECT_EQ(outcome.dropped, road.dropped);
        stage.desk.runFor(120);
        const auto longest = stage.desk.mainQueue().longestBlock().micros;
        if (perQuestion <= kPerQuestion) {
          EXPECT_LE(outcome.tapTime, kBudget) << outcome.axCalls << " calls";
          EXPECT_LE(longest, kLongestBlock);
        }
        const auto lines = stage.messages("clicks");
        if (std::string(road.log).empty()) {
          EXPECT_TRUE(lines.empty());
        } else {
          ASSERT_FALSE(lines.empty());
          EXPECT_EQ(lines.front().rfind(road.log, 0), 0u) << lines.front();
        }
        // The note edited before an option-click is found again in the
        // window, walked in steps, and editing resumes.
        if (road.option && road.dropped && std::string(road.name).find("note") != std::string::npos) {
          EXPECT_EQ(stage.messages("notes").back(), "resumed editing: Gedanke 7");
        }
        const std::string key = std::to_string(paragraphs) + "/" + road.name + "/" + std::to_string(perQuestion);
        RecordProperty(key + "/calls", static_cast<int>(outcome.axCalls));
        RecordProperty(key + "/tapMicros", static_cast<int>(outcome.tapTime));
        RecordProperty(key + "/longestBlockMicros", static_cast<int>(longest));
      }
    }
  }
}

}  // namespace
}  // namespace orsolin::testing
