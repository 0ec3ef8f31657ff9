// The simulated reader and its accessibility tree: New Window, notes with
// More and Edit, text bounds, hit testing, identity, writes and URLs.
#include <gtest/gtest.h>

#include "platform/sim/SimContent.h"
#include "platform/sim/SimDesktop.h"

namespace orsolin::sim {
namespace {

using platform::AXAttributeValue;
using platform::kAXErrorSuccess;

class ReaderTest : public ::testing::Test {
 protected:
  SimDesktop desk;
  SimReader& reader = desk.addReader();
  SimNode& win1 = reader.addWindow("win1", Rect(0, 25, 720, 875));
  SimAccessibility& ax = desk.accessibility();

  std::optional<AXAttributeValue> read(const Element& e, std::string_view attribute,
                                       platform::AXError* error = nullptr) {
    std::optional<AXAttributeValue> value;
    auto err = ax.copyAttributeValue(e, attribute, value);
    if (error) *error = err;
    return value;
  }
  std::vector<std::string> names(const std::optional<AXAttributeValue>& list) {
    std::vector<std::string> out;
    if (!list || !list->get<platform::AXValueList>()) return out;
    for (const auto& m : *list->get<platform::AXValueList>()) {
      out.push_back(m.get<Element>() ? SimAccessibility::nameOf(*m.get<Element>()) : "?");
    }
    return out;
  }
  std::vector<std::string> windowNames() { return names(read(reader.element(), "AXWindows")); }
  SimNode* hit(double x, double y, platform::AXError* error = nullptr) {
    std::optional<Element> e;
    auto err = ax.copyElementAtPosition(ax.systemWide(), static_cast<float>(x), static_cast<float>(y), e);
    if (error) *error = err;
    return e ? SimAccessibility::nodeOf(*e) : nullptr;
  }
  std::optional<Rect> bounds(SimNode& node, std::int64_t location, std::int64_t length,
                             platform::AXError* error = nullptr) {
    std::optional<AXAttributeValue> value;
    auto err = ax.copyParameterizedAttributeValue(node.element(), "AXBoundsForRange",
                                                  AXAttributeValue{AXValue{CFRange{location, length}}}, value);
    if (error) *error = err;
    if (!value) return std::nullopt;
    auto rect = platform::axValueGetValue(*value, platform::AXValueType::CGRect);
    if (!rect) return std::nullopt;
    return std::get<Rect>(rect->data);
  }
};

// ------------------------------------------------------------ New Window

TEST_F(ReaderTest, MenuBarHoldsNewWindowThreeLevelsDeepWithCommandN) {
  auto bar = read(reader.element(), "AXMenuBar");
  ASSERT_TRUE(bar && bar->get<Element>());
  SimNode* item = reader.newWindowItem();
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->parent()->text(ax::kRole.name), "AXMenu");
  EXPECT_EQ(item->parent()->parent()->text(ax::kRole.name), "AXMenuBarItem");
  EXPECT_EQ(item->parent()->parent()->parent(), SimAccessibility::nodeOf(*bar->get<Element>()));
  EXPECT_EQ(*read(item->element(), "AXMenuItemCmdChar"), AXAttributeValue{std::string("N")});
  EXPECT_EQ(*read(item->element(), "AXMenuItemCmdModifiers"), AXAttributeValue{std::int64_t{0}});
}

TEST_F(ReaderTest, NewWindowAppearsAfterTheConfiguredDelayInFrontAsMainWindow) {
  reader.config().newWindow.delay = 0.35;
  EXPECT_EQ(ax.performAction(reader.newWindowItem()->element(), "AXPress"), kAXErrorSuccess);
  desk.advance(0.34);
  EXPECT_EQ(windowNames(), (std::vector<std::string>{"win1"}));
  desk.advance(0.01);
  EXPECT_EQ(windowNames(), (std::vector<std::string>{"win2", "win1"}));
  SimNode* win2 = reader.window("win2");
  ASSERT_NE(win2, nullptr);
  EXPECT_EQ(reader.mainWindow(), win2);
  EXPECT_EQ(reader.focusedWindow(), win2);
  EXPECT_EQ(win2->frame(), Rect(30, 55, 720, 875)) << "the front window's frame moved by (30, 30)";
  EXPECT_EQ(win2->text(ax::kSubrole.name), "AXStandardWindow");
  EXPECT_EQ(desk.mainQueue().pendingBlocks(), 0u) << "the reader's own work is not the program's";
}

TEST_F(ReaderTest, NewWindowCanBeConfiguredOrNeverAppear) {
  reader.config().newWindow.frame = Rect(720, 25, 720, 875);
  reader.config().newWindow.subrole = "AXDialog";
  reader.config().newWindow.name = "second";
  reader.pressNewWindow();
  desk.advance(1);
  ASSERT_NE(reader.window("second"), nullptr);
  EXPECT_EQ(reader.window("second")->frame(), Rect(720, 25, 720, 875));
  EXPECT_EQ(reader.window("second")->text(ax::kSubrole.name), "AXDialog");

  reader.config().newWindow.delay.reset();
  reader.pressNewWindow();
  desk.advance(60);
  EXPECT_EQ(reader.windows().size(), 2u);
  EXPECT_EQ(desk.lastRecord("reader")->fields["what"], "newWindowNeverAppears");
}

// ------------------------------------------------------------------- notes

TEST_F(ReaderTest, NoteIsMoreButtonFollowedByTitleAndText) {
  SimNote& note = SimNote::add(win1, "note1", "Morning", "Read Genesis 1:1");
  ASSERT_EQ(win1.children().size(), 3u);
  EXPECT_EQ(win1.children()[0].get(), note.more);
  EXPECT_EQ(note.more->text(ax::kRole.name), "AXButton");
  EXPECT_EQ(note.more->text(ax::kDescription.name), "More");
  EXPECT_EQ(note.title->text(ax::kRole.name), "AXStaticText");
  EXPECT_EQ(note.title->text(ax::kDescription.name), "Morning");
  EXPECT_EQ(note.body->text(ax::kDescription.name), "Read Genesis 1:1");
  EXPECT_EQ(note.body->text("AXValue"), "Read Genesis 1:1");
  SimNote& second = SimNote::add(win1, "note2", "Evening");
  EXPECT_GT(second.more->frame()->minY(), note.body->frame()->maxY()) << "notes stack downwards";
}

TEST_F(ReaderTest, EditingPutsTheFocusRootWithASelectionAndAFocusedFieldAfterTheNote) {
  SimNode& pane = win1.addNode(ax::role::kGroup, "pane");
  SimNote::add(pane, "note1", "One", "first");
  SimNote& two = SimNote::add(pane, "note2", "Two", "second");
  SimNote::add(pane, "note3", "Three");
  two.startEditing();

  auto focused = read(reader.element(), "AXFocusedUIElement");
  ASSERT_TRUE(focused && focused->get<Element>());
  EXPECT_EQ(SimAccessibility::nodeOf(*focused->get<Element>()), &pane);
  EXPECT_TRUE(read(pane.element(), "AXSelectedTextRange"));
  ASSERT_NE(two.editor(), nullptr);
  EXPECT_EQ(two.editor()->text(ax::kRole.name), "AXTextArea");
  EXPECT_EQ(*read(two.editor()->element(), "AXFocused"), AXAttributeValue{true});
  EXPECT_EQ(indexInParent(*two.editor()), indexInParent(*two.body) + 1);

  two.stopEditing();
  EXPECT_EQ(two.editor(), nullptr);
  platform::AXError error = kAXErrorSuccess;
  EXPECT_FALSE(read(reader.element(), "AXFocusedUIElement", &error));
  EXPECT_EQ(error, platform::kAXErrorNoValue);

  two.startEditing(EditMode::TagBox);
  EXPECT_EQ(two.editor()->text(ax::kRole.name), "AXCheckBox");
  EXPECT_EQ(two.editor()->text(ax::kDescription.name), "Add Tag");
}

TEST_F(ReaderTest, MoreShowsEditWhichResumesEditingAndGoesAway) {
  SimNote& note = SimNote::add(win1, "note1", "Morning", "text");
  note.startEditing(EditMode::TextField);
  note.stopEditing();
  ax.performAction(note.more->element(), "AXPress");
  SimNode* edit = note.editButton();
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->parent(), &win1) << "shown in the window";
  EXPECT_EQ(edit->text(ax::kDescription.name), "Edit");
  EXPECT_EQ(edit->text(ax::kRole.name), "AXButton");

  ax.performAction(edit->element(), "AXPress");
  EXPECT_EQ(note.editButton(), nullptr);
  EXPECT_FALSE(edit->attached());
  EXPECT_TRUE(note.editing());
  EXPECT_EQ(note.editor()->text(ax::kRole.name), "AXTextField") << "editing resumes the way it was left";
}

TEST_F(ReaderTest, EditButtonNeedsTheConfiguredNumberOfPresses) {
  struct Case {
    const char* name;
    bool moreShowsEdit;
    std::optional<int> pressesToResume;
    int presses;
    bool editStays;
    bool editing;
  };
  const Case cases[] = {
      {"one press", true, 1, 1, false, true},
      {"third press", true, 3, 2, true, false},
      {"third press reached", true, 3, 3, false, true},
      {"never responds", true, std::nullopt, 6, true, false},
      {"More brings no Edit", false, 1, 0, false, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SimNote& note = SimNote::add(win1, "n" + std::to_string(++n), c.name);
    note.behaviour.moreShowsEdit = c.moreShowsEdit;
    note.behaviour.editPressesToResume = c.pressesToResume;
    ax.performAction(note.more->element(), "AXPress");
    for (int i = 0; i < c.presses; ++i) ax.performAction(note.editButton()->element(), "AXPress");
    EXPECT_EQ(note.editButton() != nullptr, c.editStays) << c.name;
    EXPECT_EQ(note.editing(), c.editing) << c.name;
    note.stopEditing();
  }
}

TEST_F(ReaderTest, EditAppearsLaterWithADelay) {
  SimNote& note = SimNote::add(win1, "note1", "Morning");
  note.behaviour.editDelay = 0.2;
  ax.performAction(note.more->element(), "AXPress");
  EXPECT_EQ(note.editButton(), nullptr);
  desk.advance(0.2);
  EXPECT_NE(note.editButton(), nullptr);
}

TEST_F(ReaderTest, EditingEndsWhenAnotherWindowBecomesMain) {
  SimNote& note = SimNote::add(win1, "note1", "Morning", "text");
  SimNode& win2 = reader.addWindow("win2", Rect(720, 25, 720, 875));
  note.startEditing();
  ax.setAttributeValue(win2.element(), "AXMain", AXAttributeValue{true});
  EXPECT_FALSE(note.editing());
  EXPECT_EQ(reader.mainWindow(), &win2);
}

TEST_F(ReaderTest, RebuiltButtonIsANewElement) {
  SimNote& note = SimNote::add(win1, "note1", "Morning", "text");
  Element old = note.more->element();
  SimNode& fresh = note.rebuildButton();
  EXPECT_FALSE(old == fresh.element());
  EXPECT_EQ(fresh.frame(), SimAccessibility::nodeOf(old)->frame());
  EXPECT_EQ(indexInParent(fresh), 0u);
  ax.performAction(fresh.element(), "AXPress");
  EXPECT_NE(note.editButton(), nullptr) << "the new button behaves like the old one";
}

TEST_F(ReaderTest, ARebuiltButtonCanStayAliveElsewhere) {
  SimNode& pane = win1.addNode(ax::role::kGroup, "pane");
  SimNote& note = SimNote::add(pane, "note1", "Morning", "text");
  SimNode& win2 = reader.addWindow("win2", Rect(720, 25, 720, 875));
  SimNode& list = win2.addNode(ax::role::kGroup, "list");
  addElement(list, ax::role::kStaticText, "other", "Evening");
  SimNode* old = note.more;
  Element oldElement = old->element();

  SimNode& fresh = note.rebuildButton(list, 0);
  EXPECT_EQ(note.more, &fresh);
  EXPECT_EQ(fresh.parent(), &pane);
  EXPECT_EQ(indexInParent(fresh), 0u);
  // The old button is the same element, a More button before a sibling,
  // now in the other window.
  EXPECT_TRUE(old->attached());
  EXPECT_TRUE(oldElement == old->element());
  EXPECT_EQ(*read(oldElement, "AXParent"), AXAttributeValue{list.element()});
  EXPECT_EQ(*read(oldElement, "AXWindow"), AXAttributeValue{win2.element()});
  EXPECT_EQ(*read(oldElement, "AXDescription"), AXAttributeValue{std::string("More")});
  EXPECT_EQ(names(read(list.element(), "AXChildren")), (std::vector<std::string>{"note1.more", "other"}));
  // Pressing it does nothing for the note any more; the new one does.
  ax.performAction(oldElement, "AXPress");
  EXPECT_EQ(note.editButton(), nullptr);
  ax.performAction(fresh.element(), "AXPress");
  EXPECT_NE(note.editButton(), nullptr);
}

// ------------------------------------------------------------- text bounds

TEST_F(ReaderTest, BoundsForRangeFollowTheMonospaceModel) {
  // 10 characters a line at 7 points, lines 16 high.
  SimNode& text = addElement(win1, ax::role::kStaticText, "t", "Genesis 1:1 and John 3:16", Rect(100, 200, 70, 48));
  struct Case {
    const char* name;
    std::int64_t location, length;
    Rect expected;
  };
  const Case cases[] = {
      {"first word", 0, 7, Rect(100, 200, 49, 16)},          {"on the second line", 12, 3, Rect(114, 216, 21, 16)},
      {"across a line break", 8, 4, Rect(100, 200, 70, 32)}, {"empty range", 3, 0, Rect(121, 200, 0, 16)},
      {"empty at the end", 25, 0, Rect(135, 232, 0, 16)},
  };
  for (const auto& c : cases) EXPECT_EQ(bounds(text, c.location, c.length), c.expected) << c.name;
}

TEST_F(ReaderTest, BoundsCountSurrogatePairsAsTwoUnitsOfOneCharacter) {
  // "a😀b": a = unit 0, 😀 = units 1-2, b = unit 3.
  SimNode& text = addElement(win1, ax::role::kStaticText, "t",
                             "a\xF0\x9F\x98\x80"
                             "b",
                             Rect(0, 100, 700, 16));
  EXPECT_EQ(bounds(text, 3, 1), Rect(14, 100, 7, 16));
  EXPECT_EQ(bounds(text, 1, 2), Rect(7, 100, 7, 16));
  EXPECT_EQ(bounds(text, 2, 1), Rect(7, 100, 7, 16)) << "half a pair takes the pair";
  platform::AXError error = kAXErrorSuccess;
  EXPECT_FALSE(bounds(text, 3, 2, &error));
  EXPECT_EQ(error, platform::kAXErrorIllegalArgument) << "beyond the 4 units";
}

TEST_F(ReaderTest, BoundsHonourNewlinesAndLayoutAndFaults) {
  SimNode& text = addElement(win1, ax::role::kStaticText, "t", "ab\ncd", Rect(0, 100, 700, 40));
  text.setTextLayout(TextLayout{10, 20});
  EXPECT_EQ(bounds(text, 3, 2), Rect(0, 120, 20, 20));

  platform::AXError error = kAXErrorSuccess;
  std::optional<AXAttributeValue> value;
  error = ax.copyParameterizedAttributeValue(text.element(), "AXBoundsForRange", AXAttributeValue{AXValue{Point{0, 0}}},
                                             value);
  EXPECT_EQ(error, platform::kAXErrorIllegalArgument) << "the parameter must be a range";

  text.set("AXBoundsForRange", AXAttributeValue{AXValue{Point{1, 1}}});
  EXPECT_FALSE(bounds(text, 0, 1, &error)) << "a stored value of the wrong type is answered as is";
  EXPECT_EQ(error, kAXErrorSuccess);
  text.set("AXBoundsForRange", std::nullopt);
  text.faults().set(FaultOn::Read, "AXBoundsForRange", platform::kAXErrorCannotComplete);
  EXPECT_FALSE(bounds(text, 0, 1, &error));
  EXPECT_EQ(error, platform::kAXErrorCannotComplete);

  SimNode& noFrame = win1.addNode("AXStaticText", "nf", std::nullopt);
  noFrame.setFrame(std::nullopt).set("AXDescription", "x").set("AXValue", "x");
  EXPECT_FALSE(bounds(noFrame, 0, 1, &error));
  EXPECT_EQ(error, platform::kAXErrorNoValue);
}

// ----------------------------------------------------------------- hit test

TEST_F(ReaderTest, HitTestFindsTheDeepestNodeInTheFrontWindow) {
  SimNode& group = win1.addNode(ax::role::kGroup, "group", Rect(10, 100, 300, 200));
  SimNode& link = addLink(group, "link", "jwpub://b/NWTR/1:1-1:1", "Genesis 1:1", Rect(20, 110, 100, 16));
  SimNode& win2 = reader.addWindow("win2", Rect(200, 25, 720, 875));

  EXPECT_EQ(hit(30, 115), link.children()[0].get()) << "the link's text, deepest, in win1";
  EXPECT_EQ(hit(250, 115), &win2) << "win2 is in front";
  ax.performAction(win1.element(), "AXRaise");
  EXPECT_EQ(windowNames(), (std::vector<std::string>{"win1", "win2"}));
  EXPECT_EQ(hit(250, 115), &group);
  EXPECT_EQ(hit(310, 115), &win1) << "the group's maximum edge is outside it";
  EXPECT_EQ(hit(10, 100), &group) << "its minimum edges are inside";

  platform::AXError error = kAXErrorSuccess;
  EXPECT_EQ(hit(2000, 2000, &error), nullptr);
  EXPECT_EQ(error, platform::kAXErrorNoValue);
}

TEST_F(ReaderTest, HitTestLooksOnlyAtTheFrontmostApplication) {
  SimApp& other = desk.addApplication("com.example.Other");
  other.addWindow("otherwin", Rect(0, 25, 1440, 875));
  EXPECT_EQ(hit(50, 50), &win1);
  desk.setFrontmost(&other);
  EXPECT_EQ(hit(50, 50)->id(), "otherwin");
  desk.setFrontmost(nullptr);
  EXPECT_EQ(hit(50, 50), nullptr);
}

TEST_F(ReaderTest, HitTestCanFailOrBeScripted) {
  platform::AXError error = kAXErrorSuccess;
  ax.failHitTest(platform::kAXErrorCannotComplete);
  EXPECT_EQ(hit(50, 50, &error), nullptr);
  EXPECT_EQ(error, platform::kAXErrorCannotComplete);
  ax.clearHitTestFault();
  SimNode& target = addElement(win1, ax::role::kStaticText, "target", "x", Rect(600, 600, 10, 10));
  ax.setHitTestOverride([&](Point) { return std::optional<Element>(target.element()); });
  EXPECT_EQ(hit(50, 50), &target);
  ax.clearHitTestOverride();
  EXPECT_EQ(hit(50, 50), &win1);
}

// --------------------------------------------------------- identity, writes

TEST_F(ReaderTest, ElementsOfOneNodeAreEqualAndARemovedNodeStaysAValue) {
  SimNode& text = addElement(win1, ax::role::kStaticText, "t", "x");
  Element a = text.element();
  Element b = text.element();
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a == win1.element());

  text.remove();
  EXPECT_TRUE(a == b) << "still a valid value";
  EXPECT_TRUE(names(read(win1.element(), "AXChildren")).empty());
  platform::AXError error = kAXErrorSuccess;
  EXPECT_FALSE(read(a, "AXRole", &error));
  EXPECT_EQ(error, platform::kAXErrorInvalidUIElement);
  EXPECT_EQ(desk.node("t"), &text) << "still known by name";
}

TEST_F(ReaderTest, DerivedAttributesDescribeTheTree) {
  SimNode& text = addElement(win1, ax::role::kStaticText, "t", "x", Rect(5, 40, 10, 16));
  EXPECT_EQ(*read(text.element(), "AXParent"), AXAttributeValue{win1.element()});
  EXPECT_EQ(*read(text.element(), "AXPosition"), (AXAttributeValue{AXValue{Point{5, 40}}}));
  EXPECT_EQ(*read(text.element(), "AXSize"), (AXAttributeValue{AXValue{platform::Size{10, 16}}}));
  EXPECT_EQ(*read(win1.element(), "AXMain"), AXAttributeValue{true});
  EXPECT_EQ(*read(win1.element(), "AXSubrole"), AXAttributeValue{std::string("AXStandardWindow")});
  EXPECT_EQ(*read(reader.element(), "AXFrontmost"), AXAttributeValue{true});
  EXPECT_EQ(*read(reader.element(), "AXFocusedWindow"), AXAttributeValue{win1.element()});
  EXPECT_EQ(*read(win1.element(), "AXParent"), AXAttributeValue{reader.element()});
  platform::AXError error = kAXErrorSuccess;
  EXPECT_FALSE(read(reader.element(), "AXParent", &error));
  EXPECT_EQ(error, platform::kAXErrorNoValue);
  EXPECT_FALSE(read(text.element(), "AXNoSuchThing", &error));
  EXPECT_EQ(error, platform::kAXErrorAttributeUnsupported);

  std::optional<AXAttributeValue> value;
  EXPECT_EQ(ax.copyAttributeValue(ax.createApplication(9999), "AXWindows", value), platform::kAXErrorInvalidUIElement);
  EXPECT_EQ(ax.createApplication(reader.pid()), reader.element());
}

TEST_F(ReaderTest, WindowOfANodeIsTheWindowThatHoldsIt) {
  SimNode& group = win1.addNode(ax::role::kGroup, "g", Rect(0, 60, 300, 300));
  SimNode& text = addElement(group, ax::role::kStaticText, "t", "x");
  EXPECT_EQ(*read(text.element(), "AXWindow"), AXAttributeValue{win1.element()});
  EXPECT_EQ(*read(group.element(), "AXWindow"), AXAttributeValue{win1.element()});
  EXPECT_EQ(*read(win1.element(), "AXWindow"), AXAttributeValue{win1.element()}) << "a window holds itself";
  // Outside any window: no value.
  for (SimNode* outside : {&reader.node(), reader.newWindowItem(), &ax.systemWideNode()}) {
    platform::AXError error = kAXErrorSuccess;
    EXPECT_FALSE(read(outside->element(), "AXWindow", &error)) << outside->id();
    EXPECT_EQ(error, platform::kAXErrorNoValue) << outside->id();
  }
  // A removed node is no element at all.
  text.remove();
  platform::AXError error = kAXErrorSuccess;
  EXPECT_FALSE(read(text.element(), "AXWindow", &error));
  EXPECT_EQ(error, platform::kAXErrorInvalidUIElement);
}

TEST_F(ReaderTest, AReadFaultOfEveryNodeReachesNodesMadeLater) {
  SimNode& before = addElement(win1, ax::role::kButton, "before", "More");
  ax.failReads("AXWindow", platform::kAXErrorAttributeUnsupported);
  SimNode& after = addElement(win1, ax::role::kButton, "after", "More");
  after.faults().set(FaultOn::Read, "AXWindow", platform::kAXErrorCannotComplete);
  SimNode& plain = addElement(win1, ax::role::kButton, "plain", "More");

  platform::AXError error = kAXErrorSuccess;
  EXPECT_FALSE(read(before.element(), "AXWindow", &error));
  EXPECT_EQ(error, platform::kAXErrorAttributeUnsupported);
  EXPECT_FALSE(read(after.element(), "AXWindow", &error));
  EXPECT_EQ(error, platform::kAXErrorCannotComplete) << "the node's own fault comes first";
  // In one exchange of several attributes, only the refused one is absent.
  std::vector<std::optional<AXAttributeValue>> values;
  EXPECT_EQ(ax.copyMultipleAttributeValues(plain.element(), {"AXWindow", "AXParent"}, values), kAXErrorSuccess);
  ASSERT_EQ(values.size(), 2u);
  EXPECT_FALSE(values[0]);
  EXPECT_EQ(values[1], AXAttributeValue{win1.element()});

  ax.clearReadFaults();
  EXPECT_EQ(*read(before.element(), "AXWindow"), AXAttributeValue{win1.element()});
}

TEST_F(ReaderTest, AMovedNodeTakesItsSubtreeToItsNewParentAndWindow) {
  SimNode& group = win1.addNode(ax::role::kGroup, "g", Rect(0, 60, 300, 300));
  SimNode& moved = group.addNode(ax::role::kGroup, "moved", Rect(10, 70, 100, 100));
  SimNode& inside = addElement(moved, ax::role::kStaticText, "inside", "x", Rect(10, 70, 50, 16));
  addElement(group, ax::role::kStaticText, "stays", "y");
  SimNode& panel = reader.addWindow("panel", Rect(800, 100, 300, 400), "");
  SimNode& list = panel.addNode(ax::role::kGroup, "list");
  addElement(list, ax::role::kStaticText, "first", "z");
  Element element = moved.element();

  moved.moveTo(list, 0);
  EXPECT_TRUE(element == moved.element()) << "still the same element";
  EXPECT_EQ(names(read(group.element(), "AXChildren")), std::vector<std::string>{"stays"});
  EXPECT_EQ(names(read(list.element(), "AXChildren")), (std::vector<std::string>{"moved", "first"}));
  EXPECT_EQ(*read(element, "AXParent"), AXAttributeValue{list.element()});
  EXPECT_EQ(*read(inside.element(), "AXWindow"), AXAttributeValue{panel.element()});
  EXPECT_EQ(inside.frame(), Rect(10, 70, 50, 16)) << "frames are kept";
  EXPECT_EQ(panel.find("inside"), &inside);
  EXPECT_EQ(win1.find("inside"), nullptr);
  // An index past the end appends.
  moved.moveTo(group, 99);
  EXPECT_EQ(names(read(group.element(), "AXChildren")), (std::vector<std::string>{"stays", "moved"}));

  // What cannot move: a window, a node under itself, into another
  // application, a removed node.
  SimApp& other = desk.addApplication("com.example.Other");
  SimNode& otherWindow = other.addWindow("otherwin", Rect(0, 25, 400, 400));
  SimNode& gone = addElement(win1, ax::role::kStaticText, "gone", "g");
  gone.remove();
  EXPECT_THROW(panel.moveTo(group, 0), std::invalid_argument);
  EXPECT_THROW(moved.moveTo(inside, 0), std::invalid_argument);
  EXPECT_THROW(moved.moveTo(moved, 0), std::invalid_argument);
  EXPECT_THROW(moved.moveTo(otherWindow, 0), std::invalid_argument);
  EXPECT_THROW(gone.moveTo(group, 0), std::invalid_argument);
  EXPECT_THROW(moved.moveTo(gone, 0), std::invalid_argument);
  EXPECT_EQ(moved.parent(), &group);
}

TEST_F(ReaderTest, AChildReferenceListsANodeAgainInTheChildrenOnly) {
  SimNode& group = win1.addNode(ax::role::kGroup, "g", Rect(0, 60, 300, 300));
  SimNode& a = addElement(group, ax::role::kStaticText, "a", "A");
  SimNode& b = addElement(group, ax::role::kStaticText, "b", "B");
  group.addChildReferenceForTesting(a);  // after b, the last child now
  addElement(group, ax::role::kStaticText, "c", "C");
  group.addChildReferenceForTesting(group);  // under itself, after c
  SimNode& empty = win1.addNode(ax::role::kGroup, "empty");
  empty.addChildReferenceForTesting(win1);  // an ancestor, before any child
  addElement(empty, ax::role::kStaticText, "x", "X");

  EXPECT_EQ(names(read(group.element(), "AXChildren")), (std::vector<std::string>{"a", "b", "a", "c", "g"}));
  EXPECT_EQ(names(read(empty.element(), "AXChildren")), (std::vector<std::string>{"win1", "x"}));
  // The tree itself is unchanged: one place, one parent, one hit.
  EXPECT_EQ(group.children().size(), 3u);
  EXPECT_EQ(*read(a.element(), "AXParent"), AXAttributeValue{group.element()});
  EXPECT_EQ(*read(group.element(), "AXParent"), AXAttributeValue{win1.element()});
  EXPECT_EQ(hit(a.frame()->midX(), a.frame()->midY()), &a);
  EXPECT_EQ(win1.find("a"), &a);

  // The child a listing followed leaves: the listing goes last. A node that
  // leaves the tree is listed nowhere.
  b.remove();
  EXPECT_EQ(names(read(group.element(), "AXChildren")), (std::vector<std::string>{"a", "c", "g", "a"}));
  a.remove();
  EXPECT_EQ(names(read(group.element(), "AXChildren")), (std::vector<std::string>{"c", "g"}));
}

TEST_F(ReaderTest, PositionAndSizeWritesMoveTheWindowWithItsContent) {
  SimNode& text = addElement(win1, ax::role::kStaticText, "t", "x", Rect(5, 40, 10, 16));
  EXPECT_EQ(ax.setAttributeValue(win1.element(), "AXPosition", AXAttributeValue{AXValue{Point{100, 50}}}),
            kAXErrorSuccess);
  EXPECT_EQ(win1.frame(), Rect(100, 50, 720, 875));
  EXPECT_EQ(text.frame(), Rect(105, 65, 10, 16));
  EXPECT_EQ(ax.setAttributeValue(win1.element(), "AXSize", AXAttributeValue{AXValue{platform::Size{300, 400}}}),
            kAXErrorSuccess);
  EXPECT_EQ(win1.frame(), Rect(100, 50, 300, 400));

  EXPECT_EQ(ax.setAttributeValue(win1.element(), "AXSize", AXAttributeValue{AXValue{Point{1, 1}}}),
            platform::kAXErrorIllegalArgument);
  win1.faults().set(FaultOn::Write, "AXPosition", platform::kAXErrorCannotComplete);
  EXPECT_EQ(ax.setAttributeValue(win1.element(), "AXPosition", AXAttributeValue{AXValue{Point{0, 0}}}),
            platform::kAXErrorCannotComplete);
  EXPECT_EQ(win1.frame(), Rect(100, 50, 300, 400));
  EXPECT_EQ(desk.records("ax.set").size(), 4u) << "refused writes are recorded too";
}

TEST_F(ReaderTest, MainFrontmostRaiseAndPressAreRecordedAndApplied) {
  SimNode& win2 = reader.addWindow("win2", Rect(720, 25, 720, 875));
  SimApp& other = desk.addApplication("com.example.Other");
  desk.setFrontmost(&other);
  EXPECT_EQ(reader.mainWindow(), &win1);

  ax.setAttributeValue(reader.element(), "AXFrontmost", AXAttributeValue{true});
  ax.setAttributeValue(win2.element(), "AXMain", AXAttributeValue{true});
  ax.performAction(win2.element(), "AXRaise");
  EXPECT_EQ(desk.frontmost(), &reader);
  EXPECT_EQ(reader.mainWindow(), &win2);
  EXPECT_EQ(reader.windows().front(), &win2);

  EXPECT_EQ(ax.performAction(win1.element(), "AXZoom"), platform::kAXErrorActionUnsupported);
  win1.faults().set(FaultOn::Action, "AXRaise", platform::kAXErrorCannotComplete);
  EXPECT_EQ(ax.performAction(win1.element(), "AXRaise"), platform::kAXErrorCannotComplete);
  EXPECT_EQ(reader.windows().front(), &win2);
  EXPECT_EQ(desk.records("ax.action").size(), 3u);
  EXPECT_EQ(desk.lastRecord("ax.set")->text, "win2.AXMain = true");
}

TEST_F(ReaderTest, ClosingTheMainWindowMakesTheFrontWindowMain) {
  SimNode& win2 = reader.addWindow("win2", Rect(720, 25, 720, 875));
  SimNode& win3 = reader.addWindow("win3", Rect(720, 25, 720, 875));
  reader.closeWindow(win1);
  EXPECT_EQ(reader.mainWindow(), &win3);
  EXPECT_EQ(windowNames(), (std::vector<std::string>{"win3", "win2"}));
  (void)win2;
}

// --------------------------------------------------------------- showing URLs

TEST_F(ReaderTest, AUrlHandedToTheReaderIsShownInItsMainWindow) {
  SimNode& win2 = reader.addWindow("win2", Rect(720, 25, 720, 875));
  reader.setMainWindow(&win2);
  desk.workspace().openURLs({"jwlibrary:///finder?srcid=jwlshare&prefer=lang&wtlocale=X"}, reader.bundleURL().value(),
                            {});
  const Record* open = desk.lastRecord("openURLs");
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->fields["app"], "org.jw.jwlibrary");
  EXPECT_EQ(open->fields["window"], "win2");
  EXPECT_EQ(reader.shownURLs(win2).size(), 1u);

  reader.config().openDelay = 0.5;
  reader.setMainWindow(&win1);
  desk.workspace().openURLs({"jwlibrary:///finder?x=1"}, reader.bundleURL().value(), {});
  EXPECT_TRUE(desk.lastRecord("openURLs")->fields["window"].is_null()) << "shown later";
  reader.setMainWindow(&win2);
  desk.advance(0.5);
  EXPECT_EQ(desk.lastRecord("show")->fields["window"], "win2") << "the main window when it is shown";

  desk.workspace().openURLs({"jwlibrary:///finder?y=1"}, "file:///Applications/Other.app/", {});
  EXPECT_TRUE(desk.lastRecord("openURLs")->fields["app"].is_null());
}

TEST_F(ReaderTest, OpeningInTheBrowserChecksTheUrl) {
  EXPECT_TRUE(desk.workspace().open("https://www.jw.org/finder?wtlocale=X"));
  EXPECT_EQ(desk.lastRecord("open")->fields["handler"], "browser");
  EXPECT_FALSE(desk.workspace().open("not a url"));
  EXPECT_EQ(desk.lastRecord("open")->fields["valid"], false);
}

TEST_F(ReaderTest, TerminatedApplicationIsGoneFromEverything) {
  Element app = reader.element();
  desk.terminateApplication(reader);
  EXPECT_EQ(desk.frontmost(), nullptr);
  EXPECT_FALSE(desk.workspace().frontmostApplication());
  platform::AXError error = kAXErrorSuccess;
  EXPECT_FALSE(read(app, "AXWindows", &error));
  EXPECT_EQ(error, platform::kAXErrorInvalidUIElement);
  EXPECT_FALSE(read(win1.element(), "AXRole", &error));
  EXPECT_EQ(error, platform::kAXErrorInvalidUIElement);
}

// The focus moves from element to element, by the application or by a
// write of "AXFocused": the element that had it loses "AXFocused", the one
// that gets it has it and is the application's focused element; moving it
// away leaves none.
TEST(Focus, MovesFromElementToElementAndAway) {
  SimDesktop desk;
  auto& reader = desk.addReader();
  auto& win = reader.addWindow("win1", Rect(0, 25, 700, 800));
  SimNode& first = addElement(win, ax::role::kTextField, "first");
  SimNode& second = addElement(win, ax::role::kTextField, "second");
  auto focused = [](const SimNode& node) { return node.stored("AXFocused") == AXAttributeValue{true}; };
  reader.focus(&first);
  EXPECT_TRUE(focused(first));
  EXPECT_EQ(reader.focusedElement(), &first);

  ASSERT_EQ(desk.accessibility().setAttributeValue(second.element(), "AXFocused", AXAttributeValue{true}),
            platform::kAXErrorSuccess);
  EXPECT_FALSE(focused(first));
  EXPECT_TRUE(focused(second));
  EXPECT_EQ(reader.focusedElement(), &second);

  reader.focus(nullptr);
  EXPECT_FALSE(focused(second));
  EXPECT_EQ(reader.focusedElement(), nullptr);
}

}  // namespace
}  // namespace orsolin::sim
