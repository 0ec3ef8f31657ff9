// The tap callback's work is bounded in time whatever the size of the
// reader's tree and however slowly it answers: on a 412-element window and on
// a 5,000-element one, every road of the user keeps its event no longer than
// the callback's time plus one answer, and the outcomes stay what they were.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "ReaderStage.h"
#include "platform/sim/SimContent.h"

namespace orsolin::testing {
namespace {

constexpr double kPerQuestion = 0.001;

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
    reader->setAccessibilityCost(sim::toMicros(perQuestion));
    win = &reader->addWindow("win1", {0, 25, 1440, 875});
    auto& toolbar = win->addNode(ax::role::kGroup, "toolbar", Rect{0, 25, 1440, 35});
    for (const char* b : {"Back", "Forward", "Home", "Bookmarks", "History", "Share"}) {
      addElement(toolbar, ax::role::kButton, std::string("tb.") + b, b);
    }
    search = &addElement(toolbar, ax::role::kTextField, "tb.search");
    page = &win->addNode("AXWebArea", "page", Rect{0, 60, 1000, 840});
    addElement(*page, ax::role::kStaticText, "heading", "Kapitel 3", Rect{8, 62, 984, 16});
    for (int k = 0; k < paragraphs; ++k) {
      const std::string p = "p" + std::to_string(k);
      const double y = 80 + 60.0 * (k % 13);
      auto& para = page->addNode(ax::role::kGroup, p, Rect{8, y, 984, 56});
      addElement(para, ax::role::kStaticText, p + ".s1", "Und Gott sprach: Es werde Licht.", Rect{16, y + 2, 300, 16});
      addElement(para, ax::role::kStaticText, p + ".s2", "Und es wurde Licht.", Rect{16, y + 20, 300, 16});
      addElement(para, ax::role::kStaticText, p + ".s3", "Und Gott sah das Licht.", Rect{16, y + 38, 300, 16});
      addLink(para, p + ".a", "jwpub://p/X:1102023301/" + std::to_string(k), "siehe Absatz", Rect{330, y + 2, 90, 16});
      addLink(para, p + ".b", kVerseLink, "Fußnote", Rect{430, y + 2, 60, 16});
    }
    pane = &win->addNode(ax::role::kGroup, "notes", Rect{1000, 60, 440, 840});
    for (int n = 1; n <= 12; ++n) {
      const std::string id = "note" + std::to_string(n);
      notes.push_back(&sim::SimNote::add(*pane, id, "Gedanke " + std::to_string(n), "Notiz " + std::to_string(n)));
    }
    refText = &addElement(*pane, ax::role::kStaticText, "refs", references(40), Rect{1008, 600, 420, 200});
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
    const std::string text = refText->text(ax::kDescription.name);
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

// One road of the user's: what is staged, then the gesture (an option-click
// on `target` with its mouse-up 80 ms later, or Command-V), made 1 s after the
// stage was set.
struct Road {
  const char* name;
  void (*stage)(BudgetStage&);
  bool option;
  Point (*target)(BudgetStage&);
  bool resumes;       // a note is being edited and is to be resumed
  bool hung = false;  // the reader does not answer: a question costs the messaging timeout
  double after = 1;   // seconds from the stage to the gesture
};

void editLate(BudgetStage& s) {
  s.notes[6]->startEditing();
  s.desk.runFor(60);
}
void editEarly(BudgetStage& s) {
  s.notes[6]->startEditing();
  s.desk.runFor(3);
}
Point pageLink(BudgetStage& s) { return centre(*s.desk.node("p3.a")); }
Point reference(BudgetStage& s) { return s.onReference(25); }

const Road kRoads[] = {
    {"option-click on a page link", [](BudgetStage&) {}, true, pageLink, false},
    {"option-click on a scripture reference", [](BudgetStage&) {}, true, reference, false},
    {"option-click on a page link, a note edited for 3 s", editEarly, true, pageLink, true},
    {"option-click on a page link, a note edited for a minute", editLate, true, pageLink, true},
    {"option-click on a scripture reference, a note edited for a minute", editLate, true, reference, true},
    {"Command-V in the search field", [](BudgetStage& s) { s.reader->focus(s.search); }, false, nullptr, false},
    {"Command-V on the page without a selection", [](BudgetStage& s) { s.reader->focus(s.page); }, false, nullptr,
     false},
    {"Command-V on the page with a selection, 0.3 s after the focus moved",
     [](BudgetStage& s) {
       s.page->set(ax::kSelectedTextRange.name, platform::AXAttributeValue{platform::AXValue{platform::CFRange{0, 0}}});
       s.reader->focus(s.page);
     },
     false, nullptr, false, false, 0.3},
    {"Command-V while a note is edited", editLate, false, nullptr, false},
    {"option-click on a page link, the reader not answering",
     [](BudgetStage& s) {
       s.reader->addUnresponsive(s.desk.nowMicros() + sim::toMicros(0.5), s.desk.nowMicros() + sim::toMicros(30));
     },
     true, pageLink, false, true},
};

// What one road did, on the simulated clock, counted from the gesture.
struct Figures {
  sim::Micros tap = 0;       // the gesture's time in the callback
  sim::Micros longest = 0;   // the longest main-queue block after it
  bool switchedOff = false;  // the system switched the tap off
  bool dropped = false;
  bool halfGesture = false;  // a mouse-down and its mouse-up fared differently
  std::optional<double> linkShown;
  std::optional<double> noteResumed;
  std::optional<double> pasted;  // the Command-V given to the reader
};

Figures drive(const Road& road, int paragraphs, double perQuestion) {
  BudgetStage s(paragraphs, perQuestion);
  s.desk.accessibility().setMessagingTimeout(s.desk.accessibility().systemWide(), 0.25);
  road.stage(s);
  s.desk.setClipboard(kParagraphLink);
  const double at = s.desk.now() + road.after;
  s.desk.advanceTo(at);
  s.desk.mainQueue().resetLongestBlock();
  s.desk.setInputTime(at);
  Figures f;
  sim::EventOutcome outcome;
  if (road.option) {
    const Point where = road.target(s);
    outcome = s.desk.postMouseDown(where, kOption);
    s.desk.advanceTo(at + 0.08);
    s.desk.setInputTime(at + 0.08);
    const auto up = s.desk.postMouseUp(where);
    f.halfGesture = up.dropped != outcome.dropped;
  } else {
    outcome = s.desk.postKeyDown(kCommand, "v");
  }
  s.desk.setInputTime(std::nullopt);
  s.desk.runFor(60);
  f.tap = outcome.tapTime;
  f.dropped = outcome.dropped;
  f.longest = s.desk.mainQueue().longestBlock().micros;
  f.switchedOff = !s.recordsWhere("tap", "change", "disabledBySystem").empty();
  if (const auto* opened = s.desk.lastRecord("openURLs")) f.linkShown = opened->seconds() - at;
  if (const auto* resumed = s.logLine("resumed editing: Gedanke 7")) f.noteResumed = resumed->seconds() - at;
  for (const auto& r : s.desk.records("event")) {
    if (r.fields.value("posted", false) && r.fields.value("type", "") == "keyDown") f.pasted = r.seconds() - at;
  }
  if (!road.option && !outcome.dropped) f.pasted = 0;
  return f;
}

std::string show(const std::optional<double>& t) {
  if (!t) return "-";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", *t);
  return buf;
}

// Every road, on a window of about 400 and one of about 5,000 elements, with
// a reader that answers each question in 0.2 ms, 1 ms or 150 ms: no event is
// kept in the callback longer than its time plus one answer, no main-queue
// block keeps the next event waiting longer than 100 ms beyond one answer,
// the system never switches the tap off, no gesture is split, every
// Command-V opens the link or is pasted (a held one within the decision's
// time of the key press), a link is shown within half a
// second of its time with an instant reader, and a note known at the click
// is resumed within a few seconds of its time. ORSOLIN_ROAD_TABLE=1 prints
// the figures.
TEST(CallbackBudget, EveryRoadOnBothWindowsAtEverySpeed) {
  const bool print = std::getenv("ORSOLIN_ROAD_TABLE") != nullptr;
  for (int paragraphs : {kRealistic, kLarge}) {
    for (const Road& road : kRoads) {
      const Figures instant = drive(road, paragraphs, 0);
      for (double perQuestion : {0.0002, kPerQuestion, 0.15}) {
        SCOPED_TRACE(std::to_string(paragraphs) + " paragraphs, " + std::to_string(perQuestion) +
                     " s a question: " + road.name);
        const Figures f = drive(road, paragraphs, perQuestion);
        const sim::Micros question = sim::toMicros(road.hung ? 0.25 : std::min(perQuestion, 0.25));
        EXPECT_LE(f.tap, static_cast<sim::Micros>(CallbackAccessibility::kCallbackTime / 1000) + question);
        EXPECT_LE(f.longest, sim::toMicros(0.1) + question);
        EXPECT_FALSE(f.switchedOff);
        EXPECT_FALSE(f.halfGesture);
        if (!road.option) {
          EXPECT_TRUE(f.linkShown.has_value() != f.pasted.has_value());
        }
        // A held Command-V is given back within the decision's time of the
        // key press, give or take one answer before the callback and one
        // before the posted copy passes the tap.
        if (f.pasted) {
          EXPECT_LE(*f.pasted, HeldPaste::kDecisionTime + 0.1 + 2 * sim::toSeconds(question));
        }
        if (f.linkShown && instant.linkShown) {
          EXPECT_LE(*f.linkShown, *instant.linkShown + 0.5);
        }
        if (road.resumes && f.noteResumed && instant.noteResumed) {
          EXPECT_LE(*f.noteResumed, *instant.noteResumed + 3);
        }
        if (perQuestion <= kPerQuestion && road.resumes) {
          EXPECT_TRUE(f.noteResumed.has_value()) << "known at the click";
        }
        if (print) {
          std::printf(
              "%5d | %-70s | %6.1f ms | tap %7.1f ms | longest %7.1f ms | link %s (%s) | note %s (%s) | "
              "paste %s%s\n",
              paragraphs, road.name, perQuestion * 1000, f.tap / 1000.0, f.longest / 1000.0, show(f.linkShown).c_str(),
              show(instant.linkShown).c_str(), show(f.noteResumed).c_str(), show(instant.noteResumed).c_str(),
              show(f.pasted).c_str(), f.switchedOff ? " SWITCHED OFF" : "");
        }
      }
    }
  }
}

}  // namespace
}  // namespace orsolin::testing
