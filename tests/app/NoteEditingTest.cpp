// Recording the note being edited and resuming it after a link was followed.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "ReaderStage.h"
#include "app/NoteEditing.h"
#include "platform/sim/SimContent.h"

namespace orsolin::testing {
namespace {

struct NoteStage : Stage {
  NoteStage() {
    addReader();
    win = &reader->addWindow("win1", {0, 25, 720, 875});
    pane = &win->addNode(ax::role::kGroup, "pane", Rect{0, 400, 720, 450});
    notes = NoteEditing::create(desk.platform());
  }
  NoteEditing::Notes walk(sim::SimNode& root) { return NoteEditing::notes(ax(root)); }
  std::string nameOf(const AXUIElement& e) { return sim::SimAccessibility::nameOf(e.ref()); }

  sim::SimNode* win;
  sim::SimNode* pane;
  std::shared_ptr<NoteEditing> notes;
};

class NoteWalkTest : public ::testing::Test, public NoteStage {};

// ---------------------------------------------------------------- the walk

TEST_F(NoteWalkTest, NotesInTreeOrderWithOffsetAndTitle) {
  auto& first = sim::SimNote::add(*pane, "note1", "Morgen", "Erster");
  auto& nested = pane->addNode(ax::role::kGroup, "nested");
  auto& second = sim::SimNote::add(nested, "note2", "Abend", "Zweiter");
  auto found = walk(*pane);
  ASSERT_EQ(found.notes.size(), 2u);
  EXPECT_FALSE(found.edited);

  EXPECT_EQ(nameOf(found.notes[0].button), first.more->id());
  EXPECT_EQ(found.notes[0].title, "Morgen");
  EXPECT_EQ(found.notes[0].offset, first.more->frame()->minY() - pane->frame()->minY());
  EXPECT_EQ(nameOf(found.notes[1].button), second.more->id());
  EXPECT_EQ(found.notes[1].title, "Abend");
  EXPECT_EQ(found.notes[1].offset, second.more->frame()->minY() - nested.frame()->minY());
}

TEST_F(NoteWalkTest, WhatMakesANote) {
  // A More button that is the last child is no note.
  addElement(pane->addNode(ax::role::kGroup, "g1"), ax::role::kButton, "lonely", "More");
  // Followed by something other than static text: a note without a title.
  auto& g2 = pane->addNode(ax::role::kGroup, "g2");
  addElement(g2, ax::role::kButton, "more2", "More");
  addElement(g2, ax::role::kButton, "share2", "Share");
  // Whose parent has no frame: a note without an offset.
  auto& g3 = pane->addNode(ax::role::kGroup, "g3");
  addElement(g3, ax::role::kButton, "more3", "More");
  addElement(g3, ax::role::kStaticText, "title3", "Ohne Rahmen");
  g3.setFrame(std::nullopt);
  // Static text without description: no title.
  auto& g4 = pane->addNode(ax::role::kGroup, "g4");
  addElement(g4, ax::role::kButton, "more4", "More");
  addElement(g4, ax::role::kStaticText, "title4", "x").set("AXDescription", std::nullopt);
  // Buttons described otherwise, and a More that is no button.
  auto& g5 = pane->addNode(ax::role::kGroup, "g5");
  addElement(g5, ax::role::kButton, "more5", "more");
  addElement(g5, ax::role::kStaticText, "title5a", "klein");
  addElement(g5, ax::role::kCheckBox, "more5b", "More");
  addElement(g5, ax::role::kStaticText, "title5b", "Kästchen");

  auto found = walk(*pane);
  ASSERT_EQ(found.notes.size(), 3u);
  EXPECT_EQ(nameOf(found.notes[0].button), "more2");
  EXPECT_FALSE(found.notes[0].title);
  EXPECT_TRUE(found.notes[0].offset);
  EXPECT_EQ(nameOf(found.notes[1].button), "more3");
  EXPECT_EQ(found.notes[1].title, "Ohne Rahmen");
  EXPECT_FALSE(found.notes[1].offset);
  EXPECT_EQ(nameOf(found.notes[2].button), "more4");
  EXPECT_FALSE(found.notes[2].title);
}

TEST_F(NoteWalkTest, FieldsBoxesAndMoreButtonsAreNotDescendedInto) {
  auto& field = addElement(*pane, ax::role::kTextArea, "field");
  addElement(field, ax::role::kButton, "inField", "More");
  addElement(field, ax::role::kStaticText, "inFieldTitle", "versteckt");
  auto& box = addElement(*pane, ax::role::kCheckBox, "box", "Add Tag");
  addElement(box, ax::role::kButton, "inBox", "More");
  addElement(box, ax::role::kStaticText, "inBoxTitle", "versteckt");
  auto& more = addElement(*pane, ax::role::kButton, "outer", "More");
  addElement(more, ax::role::kButton, "inMore", "More");
  addElement(more, ax::role::kStaticText, "inMoreTitle", "versteckt");
  addElement(*pane, ax::role::kStaticText, "outerTitle", "sichtbar");
  // A check box described otherwise and an unknown role are descended into.
  auto& other = addElement(*pane, ax::role::kCheckBox, "other", "Favorit");
  addElement(other, ax::role::kButton, "inOther", "More");
  addElement(other, ax::role::kStaticText, "inOtherTitle", "gefunden");

  auto found = walk(*pane);
  ASSERT_EQ(found.notes.size(), 2u);
  EXPECT_EQ(found.notes[0].title, "sichtbar");
  EXPECT_EQ(found.notes[1].title, "gefunden");
}

TEST_F(NoteWalkTest, MoreButtonsAreFoundDownTo41LevelsBelowTheRoot) {
  // level k is k levels below the pane; the More button is a child of the
  // deepest group.
  for (int depth : {40, 41, 42}) {
    SCOPED_TRACE(depth);
    NoteStage s;
    sim::SimNode* node = s.pane;
    for (int level = 1; level < depth; ++level) node = &node->addNode(ax::role::kGroup, "l" + std::to_string(level));
    addElement(*node, ax::role::kButton, "deep.more", "More");
    addElement(*node, ax::role::kStaticText, "deep.title", "tief");
    EXPECT_EQ(s.walk(*s.pane).notes.size(), depth <= 41 ? 1u : 0u);
  }
}

TEST_F(NoteWalkTest, EditedNoteIsTheOneBeforeTheFocusedFieldOrTheTagBox) {
  struct Case {
    const char* name;
    std::vector<std::string> layout;  // "note", "field", "focused", "tag" in order
    std::optional<int> edited;
  };
  const Case cases[] = {
      {"focused area after the second note", {"note", "note", "focused", "note"}, 2},
      {"focused field before any note", {"focusedField", "note"}, 0},
      {"unfocused field does not count", {"note", "field"}, std::nullopt},
      {"tag box after the third note", {"note", "note", "note", "tag"}, 3},
      {"focused field wins over a later tag box", {"note", "focused", "note", "tag"}, 1},
      {"the last focused field wins", {"note", "focused", "note", "focused"}, 2},
      {"the last tag box wins", {"note", "tag", "note", "tag"}, 2},
      {"a focused field whose focus reads as a number does not count", {"note", "numberFocus"}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NoteStage s;
    int n = 0;
    for (const auto& what : c.layout) {
      const std::string id = what + std::to_string(++n);
      if (what == "note") {
        sim::SimNote::add(*s.pane, id, "Titel " + id, "Text");
      } else if (what == "field") {
        addElement(*s.pane, ax::role::kTextArea, id);
      } else if (what == "focused") {
        addElement(*s.pane, ax::role::kTextArea, id).set(ax::kFocused.name, platform::AXAttributeValue{true});
      } else if (what == "focusedField") {
        addElement(*s.pane, ax::role::kTextField, id).set(ax::kFocused.name, platform::AXAttributeValue{true});
      } else if (what == "tag") {
        addElement(*s.pane, ax::role::kCheckBox, id, "Add Tag");
      } else if (what == "numberFocus") {
        addElement(*s.pane, ax::role::kTextArea, id).set("AXFocused", platform::AXAttributeValue{std::int64_t{1}});
      }
    }
    EXPECT_EQ(s.walk(*s.pane).edited, c.edited);
  }
}

// ---------------------------------------------------------------- the editing state

TEST_F(NoteWalkTest, EditingStateNamesTheEditedNote) {
  sim::SimNote::add(*pane, "note1", "Morgen", "Erster");
  auto& second = sim::SimNote::add(*pane, "note2", "Abend", "Zweiter");
  sim::SimNote::add(*pane, "note3", "Nacht", "Dritter");
  second.startEditing();

  auto state = notes->editingState(appElement());
  ASSERT_TRUE(state);
  EXPECT_EQ(nameOf(state->button), second.more->id());
  EXPECT_EQ(state->index, 2);
  EXPECT_EQ(state->title, "Abend");
  EXPECT_EQ(state->offset, second.more->frame()->minY() - pane->frame()->minY());
}

TEST_F(NoteWalkTest, NoEditingStateWithoutASelectionOrANoteBeforeTheField) {
  auto& note = sim::SimNote::add(*pane, "note1", "Morgen", "Erster");
  EXPECT_FALSE(notes->editingState(appElement()));  // nothing focused

  note.startEditing();
  pane->set("AXSelectedTextRange", std::nullopt);
  const auto before = desk.accessibility().callCount();
  EXPECT_FALSE(notes->editingState(appElement()));
  // The focused element and its selection were asked for, nothing walked.
  EXPECT_EQ(desk.accessibility().callCount() - before, 2u);

  // A selection read that succeeds without a value is no selection either.
  pane->set(ax::kSelectedTextRange.name, platform::AXAttributeValue{platform::AXValue{platform::CFRange{0, 0}}});
  pane->faults().set(sim::FaultOn::Read, "AXSelectedTextRange", platform::kAXErrorSuccess);
  EXPECT_FALSE(notes->editingState(appElement()));

  // A focused field before any note names no note.
  pane->faults().clearAll();
  note.stopEditing();
  auto& other = win->addNode(ax::role::kGroup, "other", Rect{0, 50, 720, 300});
  addElement(other, ax::role::kTextField, "search").set(ax::kFocused.name, platform::AXAttributeValue{true});
  sim::SimNote::add(other, "later", "Später", "Text");
  other.set(ax::kSelectedTextRange.name, platform::AXAttributeValue{platform::AXValue{platform::CFRange{0, 0}}});
  reader->focus(&other);
  EXPECT_FALSE(notes->editingState(appElement()));
}

// ---------------------------------------------------------------- finding the note again

TEST(FindNote, RulesInOrderReferencePositionTitleIndex) {
  NoteStage s;
  std::vector<AXUIElement> buttons;
  for (int i = 0; i < 6; ++i)
    buttons.push_back(s.ax(addElement(*s.pane, ax::role::kButton, "b" + std::to_string(i), "More")));
  auto gone = s.ax(addElement(*s.pane, ax::role::kButton, "gone", "More"));
  using Note = NoteEditing::Note;
  using State = NoteEditing::State;
  auto note = [&](int i, std::optional<double> offset, std::optional<std::string> title) {
    return Note{buttons[static_cast<std::size_t>(i)], offset, std::move(title)};
  };

  struct Case {
    const char* name;
    State state;
    std::vector<Note> notes;
    std::optional<std::string> button;  // absent: none found
    std::string method;
  };
  const std::vector<Case> cases = {
      {"the recorded button is still there",
       State{buttons[1], 500, 1, "Abend"},
       {note(0, 100, "Morgen"), note(1, 200, "Abend")},
       "b1",
       "reference"},
      {"rebuilt list, a button 9.5 points away",
       State{gone, 209.5, 1, "Abend"},
       {note(0, 100, "Morgen"), note(1, 200, "Abend"), note(2, 300, "Nacht")},
       "b1",
       "position"},
      {"rebuilt list, 10 points away is too far: by title",
       State{gone, 110, 2, "Abend"},
       {note(0, 100, "Morgen"), note(1, 200, "Abend")},
       "b1",
       "title"},
      {"only the closest note counts for position",
       State{gone, 100, 3, "keiner"},
       {note(0, 111, "a"), note(1, 89, "b"), note(2, std::nullopt, "c")},
       "b2",
       "index"},
      {"equal distances: the first in walk order",
       State{gone, 150, 1, "x"},
       {note(0, 145, "a"), note(1, 155, "b")},
       "b0",
       "position"},
      {"notes without offset are not compared",
       State{gone, 100, 2, "b"},
       {note(0, std::nullopt, "a"), note(1, std::nullopt, "b")},
       "b1",
       "title"},
      {"no recorded offset: position is skipped",
       State{gone, std::nullopt, 2, "Abend"},
       {note(0, 0, "Abend"), note(1, 0, "Abend"), note(2, 0, "Abend")},
       "b1",
       "title"},
      {"two notes with the title: nearest the recorded index",
       State{gone, std::nullopt, 3, "Abend"},
       {note(0, 0, "Abend"), note(1, 0, "x"), note(2, 0, "y"), note(3, 0, "Abend")},
       "b3",
       "title"},
      {"equally near: the first",
       State{gone, std::nullopt, 2, "Abend"},
       {note(0, 0, "Abend"), note(1, 0, "x"), note(2, 0, "Abend")},
       "b0",
       "title"},
      {"no title recorded: the untitled note nearest the index",
       State{gone, std::nullopt, 4, std::nullopt},
       {note(0, 0, "Morgen"), note(1, 0, std::nullopt), note(2, 0, "Abend"), note(3, 0, "x"), note(4, 0, std::nullopt)},
       "b4",
       "title"},
      {"an absent title does not match a present one",
       State{gone, std::nullopt, 2, std::nullopt},
       {note(0, 0, "Morgen"), note(1, 0, "Abend")},
       "b1",
       "index"},
      {"title matches nothing: by index",
       State{gone, std::nullopt, 3, "verschwunden"},
       {note(0, 0, "a"), note(1, 0, "b"), note(2, 0, "c")},
       "b2",
       "index"},
      {"index beyond the list: none",
       State{gone, std::nullopt, 4, "verschwunden"},
       {note(0, 0, "a"), note(1, 0, "b"), note(2, 0, "c")},
       std::nullopt,
       ""},
      {"no notes: none", State{gone, 0, 1, std::nullopt}, {}, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto found = NoteEditing::find(c.state, c.notes);
    if (!c.button) {
      EXPECT_FALSE(found);
      continue;
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(s.nameOf(found->button), *c.button);
    EXPECT_EQ(found->method, c.method);
  }
}

// ---------------------------------------------------------------- resuming

struct RestoreStage : NoteStage {
  RestoreStage() {
    sim::SimNote::add(*pane, "note1", "Morgen", "Erster");
    note = &sim::SimNote::add(*pane, "note2", "Abend", "Zweiter");
  }
  NoteEditing::State recorded() { return NoteEditing::State{ax(*note->more), 0, 2, "Abend"}; }
  std::vector<double> editPresses() {
    std::vector<double> out;
    for (const auto& r : actions("note2.edit", "AXPress")) out.push_back(r.seconds());
    return out;
  }
  sim::SimNote* note;
};

class RestoreTest : public ::testing::Test, public RestoreStage {};

TEST_F(RestoreTest, MoreThenEditUntilTheEditButtonGoes) {
  notes->restore(recorded(), ax(*win));
  // The recorded button is asked one question a block: found at once.
  desk.runUntilIdle();
  EXPECT_EQ(messages("notes"), std::vector<std::string>{"found note Abend by reference"});
  ASSERT_EQ(actions(note->more->id(), "AXPress").size(), 1u);
  desk.advance(5);
  EXPECT_EQ(editPresses(), std::vector<double>{0.5});
  const auto* resumed = logLine("resumed editing: Abend");
  ASSERT_NE(resumed, nullptr);
  EXPECT_TRUE(at(*resumed, 0.9));
  EXPECT_EQ(resumed->fields["level"], "info");
  EXPECT_TRUE(note->editing());
}

TEST_F(RestoreTest, EditButtonThatNeedsThreePresses) {
  note->behaviour.editPressesToResume = 3;
  notes->restore(recorded(), ax(*win));
  desk.advance(5);
  EXPECT_EQ(editPresses(), (std::vector<double>{0.5, 0.9, 1.3}));
  const auto* resumed = logLine("resumed editing: Abend");
  ASSERT_NE(resumed, nullptr);
  EXPECT_TRUE(at(*resumed, 1.7));
}

TEST_F(RestoreTest, EditButtonThatNeverGoesIsPressedFiveTimes) {
  note->behaviour.editPressesToResume.reset();
  notes->restore(recorded(), ax(*win));
  desk.advance(5);
  EXPECT_EQ(editPresses(), (std::vector<double>{0.5, 0.9, 1.3, 1.7, 2.1}));
  const auto* gaveUp = logLine("Edit button does not respond, cannot resume editing");
  ASSERT_NE(gaveUp, nullptr);
  EXPECT_TRUE(at(*gaveUp, 2.5));
  EXPECT_EQ(gaveUp->fields["level"], "error");
  EXPECT_EQ(messages("notes").size(), 2u);
  EXPECT_EQ(desk.mainQueue().pendingBlocks(), 0u);
}

TEST_F(RestoreTest, NoEditButtonAfterMore) {
  note->behaviour.moreShowsEdit = false;
  notes->restore(recorded(), ax(*win));
  desk.advance(5);
  const auto* missing = logLine("Edit button not found, cannot resume editing");
  ASSERT_NE(missing, nullptr);
  EXPECT_TRUE(at(*missing, 0.5));
  EXPECT_EQ(messages("notes").size(), 2u);
}

TEST_F(RestoreTest, WindowClosedDuringTheChain) {
  note->behaviour.editPressesToResume.reset();
  notes->restore(recorded(), ax(*win));
  desk.advance(0.7);  // the Edit button was pressed once
  reader->closeWindow(*win);
  desk.advance(5);
  // The Edit button is gone with the window: the chain ends as if resumed.
  const auto* end = logLine("resumed editing: Abend");
  ASSERT_NE(end, nullptr);
  EXPECT_TRUE(at(*end, 0.9));
}

TEST_F(RestoreTest, NoteThatCannotBeFoundIsNotPressed) {
  auto state = recorded();
  state.button = ax(addElement(*win, ax::role::kButton, "elsewhere", "More"));
  state.offset.reset();
  state.title = "verschwunden";
  state.index = 3;
  notes->restore(state, ax(*win));
  desk.advance(5);
  const auto lines = logs("notes");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].fields["message"], "note not found, cannot resume editing");
  EXPECT_EQ(lines[0].fields["level"], "error");
  EXPECT_TRUE(desk.records("ax.action").empty());
}

TEST_F(RestoreTest, RebuiltNoteIsFoundByPositionAndUntitledLogsAQuestionMark) {
  auto state = recorded();
  state.offset = note->more->frame()->minY() - pane->frame()->minY();
  state.title.reset();
  note->rebuildButton();
  notes->restore(state, ax(*win));
  EXPECT_EQ(messages("notes"), std::vector<std::string>{"found note ? by position"});
  desk.advance(5);
  EXPECT_EQ(messages("notes").back(), "resumed editing: ?");
}

// The recorded More button is pressed only while it is in the restore's
// window: the reader answers its "AXWindow", or, when it does not, its
// chain of parents reaches that window within 40 levels. Anywhere else the
// note is looked for in the window, and its new button is pressed there.
TEST(RestoreWindow, TheRecordedButtonIsPressedOnlyInTheSourceWindow) {
  // The note's pane moved down a chain of groups, so that the More button
  // is `levels` below the window.
  auto deepen = [](RestoreStage& s, int levels) {
    sim::SimNode* parent = s.win;
    for (int level = 2; level < levels; ++level) {
      parent = &parent->addNode(ax::role::kGroup, "level" + std::to_string(level));
    }
    s.pane->moveTo(*parent, 0);
  };
  // The note list rebuilt: the recorded button reused before a text of
  // another window's list.
  auto rebuiltInto = [](RestoreStage& s, sim::SimNode& window) {
    auto& list = window.addNode(ax::role::kGroup, window.id() + ".list");
    addElement(list, ax::role::kStaticText, window.id() + ".text", "Fremd");
    s.note->rebuildButton(list, 0);
  };
  struct Case {
    const char* name;
    std::function<void(RestoreStage&)> arrange;  // after the note was recorded
    bool windowRefused;                          // the reader does not answer "AXWindow"
    std::string found;
    bool recordedPressed;                  // else the note's new button
    std::size_t climbed;                   // questions about parents
    bool walked;                           // the window's notes walked
    std::optional<std::size_t> questions;  // before More is pressed
  };
  const Case cases[] = {
      {"in the source window", nullptr, false, "found note Abend by reference", true, 0, false, 2},
      // The pane is asked; its parent is the source window.
      {"in the source window, its window not answered", nullptr, true, "found note Abend by reference", true, 1, false,
       3},
      {"reused in another window",
       [&](RestoreStage& s) {
         rebuiltInto(s, s.reader->addWindow("win2", {720, 25, 720, 875}));
       },
       false, "found note Abend by position", false, 0, true, std::nullopt},
      // The list and the panel are asked: a window, not the source.
      {"reused in a panel, its window not answered",
       [&](RestoreStage& s) {
         rebuiltInto(s, s.reader->addWindow("panel", {720, 25, 300, 400}, "AXFloatingWindow"));
       },
       true, "found note Abend by position", false, 2, true, std::nullopt},
      {"40 levels below the source window, its window not answered", [&](RestoreStage& s) { deepen(s, 40); }, true,
       "found note Abend by reference", true, 39, false, 41},
      // Beyond the bound: the walk finds the note, by reference.
      {"41 levels below, its window not answered", [&](RestoreStage& s) { deepen(s, 41); }, true,
       "found note Abend by reference", true, 39, true, std::nullopt},
      {"a chain of parents that loops, its window not answered",
       [](RestoreStage& s) { s.pane->set(ax::kParent.name, platform::AXAttributeValue{s.pane->element()}); }, true,
       "found note Abend by reference", true, 39, true, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RestoreStage s;
    auto state = s.recorded();
    state.offset = s.note->more->frame()->minY() - s.pane->frame()->minY();
    sim::SimNode* recorded = s.note->more;
    if (c.arrange) c.arrange(s);
    if (c.windowRefused) s.desk.accessibility().failReads(ax::kWindow.str(), platform::kAXErrorAttributeUnsupported);

    s.desk.accessibility().beginCapture();
    s.notes->restore(state, s.ax(*s.win));
    s.desk.runUntilIdle();
    const auto calls = s.desk.accessibility().endCapture();
    s.desk.advance(5);

    EXPECT_EQ(s.messages("notes"), (std::vector<std::string>{c.found, "resumed editing: Abend"}));
    EXPECT_TRUE(s.note->editing());
    // Nothing outside the source window was pressed.
    EXPECT_EQ(recorded->pressCountForTesting(), c.recordedPressed ? 1u : 0u);
    EXPECT_EQ(s.note->more->pressCountForTesting(), 1u);
    EXPECT_EQ(s.note->more->window(), s.win);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0], "copyMultiple note2.more AXRole AXDescription AXParent AXWindow") << "one exchange";
    const auto press =
        std::find_if(calls.begin(), calls.end(), [](const std::string& call) { return call.starts_with("perform "); });
    ASSERT_NE(press, calls.end());
    EXPECT_EQ(*press, "perform note2.more AXPress");
    EXPECT_EQ(
        std::count_if(calls.begin(), press, [](const std::string& call) { return call.ends_with(" AXRole AXParent"); }),
        static_cast<std::ptrdiff_t>(c.climbed));
    EXPECT_EQ(std::any_of(calls.begin(), press,
                          [](const std::string& call) { return call.find(" AXFocused") != std::string::npos; }),
              c.walked);
    if (c.questions) {
      EXPECT_EQ(static_cast<std::size_t>(press - calls.begin()), *c.questions);
    }
  }
}

TEST(RestoreEditDepth, EditButtonsDeeperThan40LevelsAreNotFound) {
  for (int depth : {40, 41}) {
    SCOPED_TRACE(depth);
    NoteStage s;
    auto& note = sim::SimNote::add(*s.pane, "note1", "Morgen", "Text");
    note.behaviour.moreShowsEdit = false;
    // An Edit button `depth` levels below the window that never goes away.
    sim::SimNode* node = s.win;
    for (int level = 1; level < depth; ++level) node = &node->addNode(ax::role::kGroup, "l" + std::to_string(level));
    addElement(*node, ax::role::kButton, "deepEdit", "Edit");
    s.notes->restore(NoteEditing::State{s.ax(*note.more), 0, 1, "Morgen"}, s.ax(*s.win));
    s.desk.advance(5);
    EXPECT_EQ(s.messages("notes").back(), depth <= 40 ? "Edit button does not respond, cannot resume editing"
                                                      : "Edit button not found, cannot resume editing");
  }
}

}  // namespace
}  // namespace orsolin::testing
