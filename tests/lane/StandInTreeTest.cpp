// The stand-in reader's tree against the simulated desktop: the same
// scenario built both ways gives the same nodes (names, roles, texts, URLs,
// frames, children in order, the answers to "AXBoundsForRange"), before
// and after the reader's own changes (More, Edit, New Window, the main
// window moving).
#include "tools/lane/StandInTree.h"
#include "tools/lane/standin/StandInOptions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "platform/AXNames.h"
#include "platform/UTF8Character.h"
#include "platform/sim/SimDesktop.h"
#include "tools/orsolin-sim/DesktopBuilder.h"

namespace orsolin::lane {
namespace {

using platform::AXAttributeValue;

// A missing frame prints as "-", which keeps it apart from an empty rectangle at the origin.
// Streams print six significant digits by default, so tiny differences of floating-point
// arithmetic between the two trees do not show.
std::string rect(const std::optional<Rect>& r) {
  if (!r) return "-";
  std::ostringstream out;
  out << "[" << r->minX() << "," << r->minY() << "," << r->width() << "," << r->height() << "]";
  return out.str();
}

// One line per node, children indented below it: what the two trees must
// agree on. `bounds` answers "AXBoundsForRange" for a range of the node's
// laid-out text (absent: the node has none).
struct Line {
  std::string name, role;
  // Optional, because an absent attribute and an empty one are different answers: an empty title
  // prints as title="" while a missing one prints nothing.
  std::optional<std::string> subrole, title, description, value, url, language;
  // Three states: no such attribute, not focused, focused. The first prints nothing, the others 0
  // or 1.
  std::optional<bool> focused;
  std::optional<platform::CFRange> selected;
  bool fullScreen = false;
  // Unlike the texts above, absent and empty are the same here, and neither is printed.
  std::string cmdChar;
  std::optional<Rect> frame;
  std::optional<std::string> layoutText;
};

// Both sides print through this one function, so a difference in the output is a difference in the
// trees and not in the formatting. The callback hides which kind of node answers; it is asked only
// when the node has laid-out text.
void print(std::ostream& out, int depth, const Line& l, const std::function<std::optional<Rect>(CFRange)>& bounds) {
  out << std::string(static_cast<std::size_t>(depth) * 2, ' ') << l.name << " " << l.role << " " << rect(l.frame);
  auto field = [&](const char* key, const std::optional<std::string>& v) {
    if (v) out << " " << key << "=\"" << *v << "\"";
  };
  field("subrole", l.subrole);
  field("title", l.title);
  field("description", l.description);
  field("value", l.value);
  field("url", l.url);
  field("language", l.language);
  if (l.focused) out << " focused=" << *l.focused;
  if (l.selected) out << " selected=" << l.selected->location << "+" << l.selected->length;
  if (l.fullScreen) out << " fullScreen";
  if (!l.cmdChar.empty()) out << " key=" << l.cmdChar;
  if (l.layoutText) {
    // Ranges count UTF-16 units, not bytes or characters: "é" is one unit and "𝄞" is two. A byte
    // count would ask for other ranges than those meant here.
    const std::int64_t length = platform::utf16Length(*l.layoutText);
    // Samples the edge cases instead of every range. For a text of 5 units these are 0+0 (empty),
    // 0+3 (the beginning), 0+5 (all of it), 2+3 (the second half) and 5+1 (past the end). A text
    // shorter than 3 units shortens the second range. For the last one no answer is prescribed;
    // both trees only have to give the same.
    for (CFRange range : {CFRange{0, 0}, CFRange{0, std::min<std::int64_t>(length, 3)}, CFRange{0, length},
                          CFRange{length / 2, length - length / 2}, CFRange{length, 1}}) {
      out << " bounds(" << range.location << "+" << range.length << ")=" << rect(bounds(range));
    }
  }
  out << "\n";
}

// --------------------------------------------------- the simulated side

std::optional<std::string> storedText(const sim::SimNode& node, std::string_view attribute) {
  // Reads one attribute as text, with a URL given as its absolute string. A value of another type
  // becomes a marker instead of counting as absent, so it shows up as a difference from the model.
  auto v = node.stored(attribute);
  if (!v) return std::nullopt;
  if (const auto* s = v->get<std::string>()) return *s;
  if (const auto* u = v->get<platform::URLValue>()) return u->absoluteString;
  return "<not a text>";
}

// Copies a simulated node into a Line, prints it and goes on to its children in order, one level
// deeper. It has to fill the same fields as dumpModel; a field filled on one side only would make
// matching trees differ.
void dumpSim(std::ostream& out, int depth, sim::SimNode& node) {
  Line l;
  l.name = node.id();
  l.role = storedText(node, ax::kRole.name).value_or("");
  l.subrole = storedText(node, ax::kSubrole.name);
  l.title = storedText(node, ax::kTitle.name);
  l.description = storedText(node, ax::kDescription.name);
  l.value = storedText(node, ax::kValue.name);
  l.url = storedText(node, ax::kURL.name);
  l.language = storedText(node, ax::kLanguage.name);
  // Presumes that the attribute holds a boolean whenever it is stored, as the full-screen flag
  // below does; there is no fallback for another type.
  if (auto v = node.stored(ax::kFocused.name)) l.focused = *v->get<bool>();
  if (auto v = node.stored(ax::kSelectedTextRange.name)) {
    // The selection is wrapped in an AXValue, which can hold several kinds of geometry. Anything
    // but a range makes std::get throw and so fails the test.
    l.selected = std::get<platform::CFRange>(v->get<platform::AXValue>()->data);
  }
  if (auto v = node.stored(ax::kFullScreen.name)) l.fullScreen = *v->get<bool>();
  l.cmdChar = storedText(node, ax::kMenuItemCmdChar.name).value_or("");
  l.frame = node.frame();
  l.layoutText = node.layoutText();
  // The lambda refers to the node by reference, which works because print calls it before
  // returning and does not keep it.
  print(out, depth, l, [&](CFRange r) { return node.boundsForRange(r); });
  for (const auto& child : node.children()) dumpSim(out, depth + 1, *child);
}

// The reader as the simulated desktop shows it: its menu bar and windows,
// front to back, then its main window and focused element.
std::string simTree(sim::SimReader& reader) {
  std::ostringstream out;
  // The reader's own node is left out and its children start at depth 0, because the model has no
  // element for the application itself, only a menu bar and windows.
  for (const auto& child : reader.node().children()) dumpSim(out, 0, *child);
  // A missing main window or focus prints as "-", the same mark modelTree uses for an empty name.
  out << "main " << (reader.mainWindow() ? reader.mainWindow()->id() : "-") << "\n";
  out << "focus " << (reader.focusedElement() ? reader.focusedElement()->id() : "-") << "\n";
  return out.str();
}

// ---------------------------------------------------------- the model

void dumpModel(std::ostream& out, int depth, const StandInElement& e) {
  // The counterpart of dumpSim. The model keeps its attributes as plain fields, so they are copied
  // without looking up names; only the laid-out text and the bounds are computed by the element.
  Line l;
  l.name = e.name;
  l.role = e.role;
  l.subrole = e.subrole;
  l.title = e.title;
  l.description = e.description;
  l.value = e.value;
  l.url = e.url;
  l.language = e.language;
  l.focused = e.focused;
  l.selected = e.selectedRange;
  l.fullScreen = e.fullScreen;
  l.cmdChar = e.cmdChar;
  l.frame = e.frame;
  l.layoutText = e.layoutText();
  print(out, depth, l, [&](CFRange r) { return e.boundsForRange(r); });
  for (const auto& child : e.children) dumpModel(out, depth + 1, child);
}

std::string modelTree(const StandInTree& tree) {
  std::ostringstream out;
  // The menu bar is optional, since a scenario can turn it off, and it comes before the windows,
  // as in the simulated reader's children.
  if (tree.menuBar) dumpModel(out, 0, *tree.menuBar);
  for (const auto& w : tree.windows) dumpModel(out, 0, w);
  // The model refers to its main window and focused element by name, with the empty string for
  // none.
  out << "main " << (tree.mainWindow.empty() ? "-" : tree.mainWindow) << "\n";
  out << "focus " << (tree.focusedElement.empty() ? "-" : tree.focusedElement) << "\n";
  return out.str();
}

// --------------------------------------------------------- both sides

scenario::Scenario parse(const std::string& json) {
  // Turns a scenario text into a value or throws with the loader's message. A mistake in a fixture
  // then fails its test at once with a readable reason, before any tree is compared.
  auto parsed = scenario::parseScenario(json, "fixture.json");
  if (auto* error = std::get_if<scenario::LoadError>(&parsed)) throw std::runtime_error(error->message);
  return std::get<scenario::Scenario>(std::move(parsed));
}

// A layout given at the top of the scenario must reach the desktop when it is constructed, because
// the desktop takes its options there. Without one the options keep their defaults.
sim::SimOptions optionsOf(const scenario::Scenario& scenario) {
  sim::SimOptions options;
  if (scenario.textLayout) options.textLayout = *scenario.textLayout;
  return options;
}

// A scenario's reader built on the simulated desktop and as the stand-in's
// model, side by side.
struct BothSides {
  // The argument is moved into the member first, and the desktop's options are read from the
  // member, no longer from the argument. This relies on the scenario being declared before the
  // desktop, as members are initialised in the order of their declaration.
  explicit BothSides(scenario::Scenario s) : scenario(std::move(s)), desk(optionsOf(scenario)) {
    simtool::DesktopBuilder(scenario, desk).build();
    auto built = standInTree(scenario);
    // A reader the model refuses ends the construction with its reason, so no test goes on with an
    // empty tree.
    if (auto* error = std::get_if<std::string>(&built)) throw std::runtime_error(*error);
    tree = std::get<StandInTree>(std::move(built));
  }
  // Presumes a scenario with a reader; ExampleScenario handles those without one before it builds
  // both sides.
  sim::SimReader& reader() { return *desk.reader(); }
  // AXPress through the simulated accessibility interface (where the node
  // is still there), and on the model.
  StandInChanges press(const std::string& name) {
    // A name the simulated tree does not hold is passed over, as with an Edit button that has
    // gone. The result of the action is not looked at; what the press did is seen by comparing the
    // trees. Delayed effects appear on this side only once the desktop's clock is advanced.
    if (sim::SimNode* node = reader().find(name)) desk.accessibility().performAction(node->element(), ax::kPress.name);
    // Returns the model's list of changes. The qualification is needed because this member
    // function hides the free function of the same name.
    return lane::press(tree, name);
  }

  // Keep this before the desktop: the constructor reads it to build the desktop's options.
  scenario::Scenario scenario;
  sim::SimDesktop desk;
  StandInTree tree;
};

class ExampleScenario : public testing::TestWithParam<std::string> {};

TEST_P(ExampleScenario, BuildsTheTreeTheSimulatedDesktopBuilds) {
  auto loaded = scenario::loadScenario(std::filesystem::path(ORSOLIN_SOURCE_DIR) / GetParam());
  ASSERT_TRUE(std::holds_alternative<scenario::Scenario>(loaded));
  auto& scenario = std::get<scenario::Scenario>(loaded);
  // Without a reader there is no tree to compare, so the model must refuse the scenario. Returning
  // here also keeps BothSides from using a reader that does not exist.
  if (!scenario.reader) {
    EXPECT_FALSE(std::holds_alternative<StandInTree>(standInTree(scenario)));
    return;
  }
  // The loaded scenario is moved from here on; the check for its reader has to come before this.
  BothSides both(std::move(scenario));
  EXPECT_EQ(modelTree(both.tree), simTree(both.reader()));
}

// The shipped examples and the lane's own scenarios.
std::vector<std::string> exampleFiles() {
  // Called while googletest registers its parameterised tests, before any test runs, so each file
  // becomes a test with its own name.
  std::vector<std::string> files;
  for (const char* folder : {"examples", "examples/lane"}) {
    const auto path = std::filesystem::path(ORSOLIN_SOURCE_DIR) / folder;
    // Opening an iterator on a missing folder would throw during registration; a folder that is
    // not there just adds no tests.
    if (!std::filesystem::is_directory(path)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(path))
      if (entry.path().extension() == ".json")
        files.push_back(std::string(folder) + "/" + entry.path().filename().string());
  }
  // A directory is listed in no particular order. Sorting gives the same sequence of tests on each
  // machine.
  std::sort(files.begin(), files.end());
  return files;
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleScenario, testing::ValuesIn(exampleFiles()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           // Cuts the five characters of ".json" and replaces what a test name may
                           // not contain: examples/lane/paste-note.json becomes
                           // examples_lane_paste_note.
                           std::string name = info.param.substr(0, info.param.size() - 5);
                           std::replace_if(
                               name.begin(), name.end(), [](char c) { return c == '-' || c == '/'; }, '_');
                           return name;
                         });

// Small readers that each show one rule of the building.
struct Fixture {
  // The name doubles as the test's name, so it may contain only letters, digits and underscores
  // and must be unique.
  const char* name;
  const char* json;
};

// No expected tree is written down: the simulated desktop's tree is the expectation, and each
// fixture sets up a situation where the model could differ. In the first, the names text2 and
// text3 are given, one in another application, so made-up names have to pass over both. In the
// third, the window and the group inside it have layouts of their own, and the wrapped text has a
// character of two UTF-16 units.
const Fixture kFixtures[] = {
    {"made_up_names_skip_given_ones_and_go_back_to_front",
     R"({"reader": {"windows": [
          {"id": "front", "frame": [0, 25, 600, 400], "content": [{"staticText": "a"}, {"staticText": "b", "id": "text2"}]},
          {"id": "back", "frame": [50, 60, 600, 400], "content": [{"staticText": "c"}, {"button": "OK"}, {"link": "jwpub://p/E:1/2"}]}]},
        "applications": [{"name": "Other", "windows": [{"id": "text3", "frame": [0, 0, 10, 10]}]}]})"},
    {"unframed_elements_stack_below_each_other",
     R"({"textLayout": {"charWidth": 10, "lineHeight": 20},
        "reader": {"windows": [{"id": "w", "title": "T", "frame": [10, 30, 200, 500], "content": [
          {"staticText": "a line long enough to wrap twice or more in here"},
          {"group": [{"textArea": "typed"}, {"textField": "f", "frame": [20, 300, 100, 22]}, {"comboBox": "c"}, {"checkBox": "x"}]},
          {"role": "AXStaticText", "id": "raw", "description": "kept apart"},
          {"note": "Unframed note", "body": "Its text, long enough to take two lines here"},
          {"link": "jwpub://p/E:9/1", "text": "a link's text", "children": [{"staticText": "inner"}]}]}]}})"},
    {"layouts_given_by_window_and_element",
     R"({"reader": {"windows": [{"id": "w", "frame": [0, 25, 300, 300], "textLayout": {"charWidth": 5, "lineHeight": 10},
          "content": [{"group": [{"staticText": "héllo wörld 𝄞 and more text to wrap"}], "textLayout": {"charWidth": 9, "lineHeight": 18},
                       "frame": [0, 50, 120, 200]},
                      {"staticText": "plain", "language": "de", "value": "another value", "title": "t", "subrole": "AXX"}]}]}})"},
    {"notes_edited_from_the_start_with_their_focus",
     R"({"reader": {"notes": {"moreShowsEdit": true},
        "windows": [{"id": "w1", "frame": [0, 25, 700, 600], "content": [
          {"group": [{"note": "First", "id": "n1", "body": "body one", "frame": [10, 100, 300, 60], "language": "en"},
                     {"note": "Second", "id": "n2", "editing": "tagBox", "focusRoot": "page"}],
           "id": "page", "frame": [0, 50, 700, 500]}]},
          {"id": "w2", "fullScreen": true, "subrole": "", "frame": [0, 0, 1440, 900],
           "content": [{"textField": "search", "id": "field", "focused": true, "selectedRange": [1, 2]}]}],
        "main": "w2"}})"},
    {"no_menu_bar_and_a_focused_element",
     R"({"reader": {"menuBar": false, "focus": "t1",
        "windows": [{"id": "w", "frame": [0, 25, 400, 300], "content": [{"staticText": "x", "id": "t1"}]}]}})"},
};

void PrintTo(const Fixture& fixture, std::ostream* out) { *out << fixture.name; }

class FixtureScenario : public testing::TestWithParam<Fixture> {};

TEST_P(FixtureScenario, BuildsTheTreeTheSimulatedDesktopBuilds) {
  // Builds both sides afresh for each fixture, so nothing carries over from one to the next.
  BothSides both(parse(GetParam().json));
  EXPECT_EQ(modelTree(both.tree), simTree(both.reader()));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FixtureScenario, testing::ValuesIn(kFixtures),
                         [](const testing::TestParamInfo<Fixture>& info) { return info.param.name; });

// ------------------------------------------------------- the changes

using Kind = StandInChange::Kind;

// The state the tests of the changes start from: note1 is being edited in its text area, while
// note2 is not and needs two presses of Edit. The main window is not named, and a new window opens
// 0.3 seconds after the press.
const char* kTwoNotes = R"({"reader": {
  "newWindow": {"delay": 0.3},
  "windows": [{"id": "win1", "title": "Page", "frame": [120, 80, 900, 700], "content": [
    {"group": [{"note": "My notes", "id": "note1", "body": "Compare John 3:16.", "frame": [140, 300, 420, 60],
                "editing": "textArea"},
               {"note": "Other", "id": "note2", "editPressesToResume": 2},
               {"link": "jwpub://p/E:1/2", "text": "p. 2", "id": "link1"}],
     "id": "page", "frame": [120, 102, 900, 678]}]}]}})";

// Goes through the life of a second window: opened, sent behind the first, and main again once the
// first is closed. Each step is done on both sides, the model's changes are checked, and then the
// whole trees are compared.
TEST(StandInChanges, NewWindowOpensAWindowAfterTheDelayThatBecomesMainAndEndsEditingElsewhere) {
  BothSides both(parse(kTwoNotes));
  EXPECT_EQ(windowForNextURL(both.tree), std::optional<std::string>("win1"));

  const auto pressed = both.press("newWindow");
  // The model has no clock. It answers with the change still to come and its delay, and the caller
  // has to call openNewWindow when that time is over. The simulated desktop does the same work by
  // itself when its clock reaches the moment.
  ASSERT_EQ(pressed, (StandInChanges{{Kind::NewWindowLater, "", 0.3}}));
  both.desk.advance(0.3);
  // The list is in the order of the events: the window is there, then it is main, and then the
  // editing in the window that lost this place ends.
  EXPECT_EQ(
      openNewWindow(both.tree),
      (StandInChanges{{Kind::WindowOpened, "win2"}, {Kind::MainWindowChanged, "win2"}, {Kind::EditingEnded, "note1"}}));
  EXPECT_EQ(modelTree(both.tree), simTree(both.reader()));
  EXPECT_EQ(windowForNextURL(both.tree), std::optional<std::string>("win2"));

  // The main window back: the note stays unedited until Edit resumes it.
  both.reader().setMainWindow(both.reader().window("win1"));
  // Only the main window changes. Editing that ended when the window lost its place does not start
  // again by itself, so no change for note1 is listed.
  EXPECT_EQ(setMainWindow(both.tree, "win1"), (StandInChanges{{Kind::MainWindowChanged, "win1"}}));
  // Making a window main does not bring it to the front; raising is a separate step on both sides.
  // Leaving it out on one side would give the trees a different order of windows.
  both.reader().raise(*both.reader().window("win1"));
  raiseWindow(both.tree, "win1");
  EXPECT_EQ(modelTree(both.tree), simTree(both.reader()));

  // The main window closed: the front one is main again.
  both.reader().closeWindow(*both.reader().window("win1"));
  // Closing the main window lists two changes, as win2 takes its place. The editing of note1 had
  // already ended, so it is not reported a second time.
  EXPECT_EQ(closeWindow(both.tree, "win1"),
            (StandInChanges{{Kind::WindowClosed, "win1"}, {Kind::MainWindowChanged, "win2"}}));
  EXPECT_EQ(modelTree(both.tree), simTree(both.reader()));
}

TEST(StandInChanges, NewWindowsAreNamedAndPlacedAsTheReaderNamesAndPlacesThem) {
  struct Case {
    const char* name;
    const char* json;
  } cases[] = {
      {"a given name (taken at the second press), frame and subrole",
       R"({"reader": {"newWindow": {"delay": 0.1, "id": "second", "frame": [700, 25, 700, 850],
                                    "subrole": "AXDialog"},
                      "windows": [{"id": "win1", "frame": [0, 25, 600, 400]}]}})"},
      {"win<n> counts every window and skips taken names",
       R"({"reader": {"newWindow": {"delay": 0.1},
                      "windows": [{"id": "win1", "frame": [0, 25, 600, 400]}, {"id": "w", "frame": [5, 30, 600, 400]}]},
           "applications": [{"name": "Other", "windows": [{"id": "win3", "frame": [0, 0, 9, 9]}]}]})"},
      {"no window: the default frame", R"({"reader": {"newWindow": {"delay": 0.1}}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BothSides both(parse(c.json));
    // The second press covers what the first cannot: the name "second" given in the scenario is
    // taken by then, and the placing starts from a desktop that already has the first new window.
    for (int press = 0; press < 2; ++press) {
      ASSERT_EQ(both.press("newWindow"), (StandInChanges{{Kind::NewWindowLater, "", 0.1}}));
      // The simulated window opens only now; comparing before this call would find it in the model
      // alone.
      both.desk.advance(0.1);
      openNewWindow(both.tree);
      EXPECT_EQ(modelTree(both.tree), simTree(both.reader()));
    }
  }
}

// Editing belongs to one note at a time: resuming one note ends the editing of the other, and the
// end is listed before the start. With editPressesToResume at 2, the first press of note2's Edit
// is only counted, and the second resumes the editing. For note1, without that setting, one press
// is enough.
TEST(StandInChanges, MoreShowsEditAndEditResumesEditingAfterItsPresses) {
  BothSides both(parse(kTwoNotes));
  // A note not being edited: its Edit button takes two presses.
  EXPECT_EQ(both.press("note2.more"), (StandInChanges{{Kind::EditShown, "note2"}}));
  EXPECT_EQ(modelTree(both.tree), simTree(both.reader()));
  EXPECT_EQ(both.press("note2.edit"), (StandInChanges{{Kind::EditPressed, "note2"}}));
  EXPECT_EQ(both.press("note2.edit"), (StandInChanges{{Kind::EditPressed, "note2"},
                                                      {Kind::EditingEnded, "note1"},
                                                      {Kind::EditingStarted, "note2"},
                                                      {Kind::EditingResumed, "note2"}}));
  EXPECT_EQ(modelTree(both.tree), simTree(both.reader()));

  // More of the first note replaces nothing edited, Edit resumes it at once.
  EXPECT_EQ(both.press("note1.more"), (StandInChanges{{Kind::EditShown, "note1"}}));
  EXPECT_EQ(both.press("note1.edit"), (StandInChanges{{Kind::EditPressed, "note1"},
                                                      {Kind::EditingEnded, "note2"},
                                                      {Kind::EditingStarted, "note1"},
                                                      {Kind::EditingResumed, "note1"}}));
  EXPECT_EQ(modelTree(both.tree), simTree(both.reader()));
  // A pressed Edit button that is gone, a link: nothing changes.
  EXPECT_EQ(both.press("note1.edit"), StandInChanges{});
  // Pressed on the model alone, so that the simulated desktop is not asked to act on the link. No
  // comparison of the trees follows.
  EXPECT_EQ(lane::press(both.tree, "link1"), StandInChanges{});
}

// One scenario with all the answers that differ from the defaults: a New Window that never opens,
// an Edit button that comes 0.2 seconds after More, and a note whose More shows no Edit at all.
TEST(StandInChanges, DelaysAndRefusalsComeFromTheScenario) {
  BothSides both(parse(R"({"reader": {"newWindow": "never", "openDelay": 0.5,
      "notes": {"editDelay": 0.2},
      "windows": [{"id": "w", "frame": [0, 25, 500, 500], "fullScreen": true, "content": [
        {"note": "a", "id": "n1"}, {"note": "b", "id": "n2", "moreShowsEdit": false}]}]}})"));
  EXPECT_EQ(both.press("newWindow"), (StandInChanges{{Kind::NewWindowNever, ""}}));
  EXPECT_EQ(both.press("n1.more"), (StandInChanges{{Kind::EditShownLater, "n1", 0.2}}));
  EXPECT_EQ(both.press("n2.more"), (StandInChanges{{Kind::MoreWithoutEdit, "n2"}}));
  both.desk.advance(0.2);
  // As with new windows, the model leaves the waiting to its caller: the press announced a delay
  // of 0.2, the desktop's clock is moved by that much, and this call then puts the button in
  // place.
  EXPECT_EQ(showEditButton(both.tree, "n1"), (StandInChanges{{Kind::EditShown, "n1"}}));
  EXPECT_EQ(modelTree(both.tree), simTree(both.reader()));
  // Shown later, so no window can be named for the next URL; a window in
  // full screen keeps its frame.
  EXPECT_EQ(windowForNextURL(both.tree), std::nullopt);
  EXPECT_FALSE(setWindowFrame(both.tree, "w", Rect(0, 25, 100, 100)));
}

TEST(StandInChanges, AMovedWindowTakesItsContentAlong) {
  BothSides both(parse(kTwoNotes));
  ASSERT_TRUE(setWindowFrame(both.tree, "win1", Rect(0, 25, 720, 875)));
  // The model does in one call what takes two here. Moving by (0 - 120, 25 - 80) = (-120, -55)
  // shifts the window with its content, so note1 goes from (140, 300) to (20, 245). Setting the
  // frame afterwards changes only the window's size, from 900 by 700 to 720 by 875; the content is
  // not scaled.
  both.reader().window("win1")->moveBy(-120, -55);
  both.reader().window("win1")->setFrame(Rect(0, 25, 720, 875));
  EXPECT_EQ(modelTree(both.tree), simTree(both.reader()));
}

// A stretch includes its start and excludes its end: at 10 the cost is 0.15, at 30 it is the usual
// 0.002 again. Where two busy stretches overlap, the one listed first counts, so 16 costs 0.15 and
// not 0.5. Unresponsive stretches that touch are waited out together: from 42 to 45 and on to 50
// is 8 seconds, plus 0.002 for the question. A stretch without length, 60 to 60, costs nothing.
TEST(StandInCosts, AQuestionWaitsOutUnresponsiveStretchesThenCostsWhatItsTimeCosts) {
  StandInCosts costs;
  costs.perQuestion = 0.002;
  costs.busy = {{10, 20, 0.15}, {15, 30, 0.5}};
  costs.unresponsive = {{40, 45}, {45, 50}, {60, 60}};
  struct Case {
    double at, delay;
  } cases[] = {{0, 0.002}, {10, 0.15}, {16, 0.15}, {25, 0.5}, {30, 0.002}, {42, 8.002}, {60, 0.002}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(costs.delayAt(c.at), c.delay) << "at " << c.at;
}

// A refusal comes back as a text in place of the tree, not as an exception, and the text is
// compared in full. The second case shows that names are shared by the whole desktop: the content
// may not use the name of an item in the menu bar.
TEST(StandInTreeErrors, ABadReaderIsRefusedWithItsReason) {
  struct Case {
    const char* json;
    const char* error;
  } cases[] = {
      {R"({"applications": [{"name": "Safari"}]})", "the scenario has no reader"},
      // A name the reader's menu bar already has.
      {R"({"reader": {"windows": [{"id": "w", "frame": [0, 0, 9, 9], "content": [{"staticText": "x", "id": "newWindow"}]}]}})",
       "the name \"newWindow\" is already taken on the desktop"},
  };
  for (const auto& c : cases) {
    auto built = standInTree(parse(c.json));
    ASSERT_TRUE(std::holds_alternative<std::string>(built)) << c.json;
    EXPECT_EQ(std::get<std::string>(built), c.error);
  }
}

// A row without an error must be accepted, in whichever order the options come. The refusals cover
// a missing option, an option at the end without its value, an unknown option, and times to quit
// after that are out of range, not a number, or followed by other characters, as in "5s".
TEST(StandInCommandLine, TakesAScenarioARecordsFileAndATimeToQuitAfter) {
  struct Case {
    std::vector<const char*> arguments;
    const char* error;  // null: accepted
  } cases[] = {
      {{"--scenario", "s.json", "--records", "r.jsonl"}, nullptr},
      {{"--records", "r.jsonl", "--scenario", "s.json", "--quit-after", "12.5"}, nullptr},
      {{"--scenario", "s.json"}, "--scenario and --records are needed"},
      {{"--scenario", "s.json", "--records"}, "missing the value of --records"},
      {{"--scenario", "s.json", "--records", "r", "--quit-after", "-1"},
       "--quit-after: expected seconds from 0 to 86400, got -1"},
      {{"--scenario", "s.json", "--records", "r", "--quit-after", "nan"},
       "--quit-after: expected seconds from 0 to 86400, got nan"},
      {{"--scenario", "s.json", "--records", "r", "--quit-after", "5s"},
       "--quit-after: expected seconds from 0 to 86400, got 5s"},
      {{"--scenario", "s.json", "--records", "r", "--verbose"}, "unknown option --verbose"},
  };
  for (const auto& c : cases) {
    // The program's name takes the first place, as in the arguments of main, so the options start
    // at index 1.
    std::vector<const char*> argv{"orsolin-stand-in"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    auto parsed = parseStandInOptions(static_cast<int>(argv.size()), argv.data());
    if (!c.error) {
      // The error text is fetched only if the assertion fails, when the variant holds it; fetching
      // it from accepted options would throw.
      ASSERT_TRUE(std::holds_alternative<StandInOptions>(parsed)) << std::get<std::string>(parsed);
      EXPECT_EQ(std::get<StandInOptions>(parsed).scenario, "s.json");
    } else {
      ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << c.error;
      EXPECT_EQ(std::get<std::string>(parsed), c.error);
    }
  }
  const char* quitting[] = {"orsolin-stand-in", "--scenario", "s", "--records", "r", "--quit-after", "12.5"};
  // The count passed has to match the seven entries of the array, which has no null at its end.
  // Had the options been refused, std::get would throw and fail the test.
  EXPECT_EQ(std::get<StandInOptions>(parseStandInOptions(7, quitting)).quitAfter, std::optional<double>(12.5));
}

}  // namespace
}  // namespace orsolin::lane
