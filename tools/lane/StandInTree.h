// The stand-in reader's accessibility tree: what a scenario's "reader" shows
// (its menu bar, its windows front to back and their content, its notes),
// as plain values, and the few changes the reader makes to it (Edit shown
// after More, editing resumed after Edit, a window after New Window, the
// main window moving). The macOS stand-in is a shell over this model: it
// answers the accessibility interface from it and applies the changes it
// returns, and the same scenario on the simulated desktop gives the same
// tree, node for node.
//
// Names are the simulated desktop's: a window's or element's "id", or the
// name the desktop makes up for an element without one (the kind's prefix
// and the first free number, counted per prefix, the windows built back to
// front); a note's nodes are <note>.more, <note>.title, <note>.body,
// <note>.editor or <note>.tag while it is edited, and <note>.edit for its
// Edit button; a link's text is <link>.text; the menu bar's nodes are
// menubar, menu.app, menu.file, menu.window, their menus <item>.menu, and
// item.about, item.quit, newWindow, item.close, item.minimize.
//
// Frames are accessibility coordinates (origin top-left of the primary
// screen, y down). An element the scenario gives no frame is placed as the
// desktop places it: below its last framed sibling (or the top of its
// parent, below the title bar in a window), 8 points in from both sides,
// as high as its role makes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/Geometry.h"
#include "platform/TextLayout.h"
#include "tools/scenario/Scenario.h"

namespace orsolin::lane {

using platform::CFRange;
using platform::Point;
using platform::Rect;
using platform::Size;
using platform::TextLayout;
using scenario::EditMode;

// One node of the tree: a window, an element of its content or of the menu
// bar. Absent attributes are not answered at all.
struct StandInElement {
  std::string name;
  std::string role;
  std::optional<std::string> subrole, title, description, value, url, language;
  std::optional<Rect> frame;
  std::optional<bool> focused;
  std::optional<CFRange> selectedRange;
  bool fullScreen = false;  // windows: "AXFullScreen", keeps its place and size
  // Menu items: "AXMenuItemCmdChar" (empty: no shortcut) and
  // "AXMenuItemCmdModifiers".
  std::string cmdChar;
  std::int64_t cmdModifiers = 0;
  // "AXPress" is answered (buttons, check boxes, links, menu items).
  bool pressable = false;
  // The layout of its text for "AXBoundsForRange": its own, its nearest
  // ancestor's, or the scenario's.
  TextLayout layout;
  std::vector<StandInElement> children;

  // The text laid out for "AXBoundsForRange": the value, else the description.
  const std::optional<std::string>& layoutText() const { return value ? value : description; }
  // The answer to "AXBoundsForRange" for a UTF-16 range; absent without a
  // text or a frame, or for a range outside the text.
  std::optional<Rect> boundsForRange(CFRange range) const;
};

// A note: its nodes are consecutive children of `container`.
struct StandInNote {
  std::string name;
  std::string container;
  std::string focusRoot;  // empty: the container
  bool moreShowsEdit = true;
  double editDelay = 0;  // seconds from the More press to the Edit button
  std::optional<int> editPressesToResume = 1;
  EditMode mode = EditMode::TextArea;  // of the last editing
  bool editing = false;
  std::size_t editPresses = 0;
};

// How slowly the reader answers: seconds a question, from `from` until
// `until` seconds of the stand-in's run.
struct StandInCosts {
  struct Busy {
    double from = 0;
    double until = 0;
    double cost = 0;
  };
  double perQuestion = 0;
  std::vector<Busy> busy;                               // the first listed that holds a time decides
  std::vector<std::pair<double, double>> unresponsive;  // no answer from..until

  // Seconds a question asked at `at` takes to answer: the wait for the end
  // of an unresponsive stretch, then the cost at that time.
  double delayAt(double at) const;
};

struct StandInNewWindow {
  std::optional<double> delay;  // absent: New Window opens nothing
  std::optional<Rect> frame;    // absent: the front window's moved by (30, 30)
  std::string subrole;
  std::optional<std::string> name;  // absent or taken: "win<n>"
};

struct StandInTree {
  std::string name;  // the application's, "JW Library"
  std::string bundleIdentifier;
  std::optional<StandInElement> menuBar;
  std::vector<StandInElement> windows;  // front to back
  std::string mainWindow;               // also the focused window; empty: none
  std::string focusedElement;           // empty: none
  std::vector<StandInNote> notes;
  std::string editButtonFor;  // the note whose Edit button is shown
  StandInNewWindow newWindow;
  double openDelay = 0;  // seconds between a URL handed over and its window showing it
  bool endEditingOnWindowChange = true;
  StandInCosts costs;
  std::size_t windowsOpened = 0;  // windows ever added, the first ones included
  TextLayout layout;              // of texts that set none
  std::set<std::string> names;    // every name given so far, on the whole desktop
};

// What a change did, for the stand-in's records and its timers.
struct StandInChange {
  enum class Kind {
    EditingStarted,     // `name`: the note
    EditingEnded,       // `name`: the note
    EditShownLater,     // `name`: the note; call showEditButton after `delay`
    EditShown,          // `name`: the note
    MoreWithoutEdit,    // `name`: the note
    EditPressed,        // `name`: the note
    EditingResumed,     // `name`: the note
    NewWindowLater,     // call openNewWindow after `delay`
    NewWindowNever,     // New Window pressed, no window will come
    WindowOpened,       // `name`: the window
    WindowClosed,       // `name`: the window
    MainWindowChanged,  // `name`: the window
  };
  Kind kind;
  std::string name;
  double delay = 0;
  friend bool operator==(const StandInChange&, const StandInChange&) = default;
};
using StandInChanges = std::vector<StandInChange>;

// The tree of the scenario's reader, or why it cannot be made (a name given
// twice, a focus or focus root that names no element). A scenario without a
// reader gives an error too.
std::variant<StandInTree, std::string> standInTree(const scenario::Scenario& scenario);

// A node by name: a window, or an element of a window or of the menu bar.
StandInElement* findElement(StandInTree& tree, std::string_view name);
const StandInElement* findElement(const StandInTree& tree, std::string_view name);
// The window that holds a node (the window itself for a window).
const StandInElement* windowOf(const StandInTree& tree, std::string_view name);
StandInNote* findNote(StandInTree& tree, std::string_view name);

// "AXPress" on a node: New Window, a note's More or Edit button; anything
// else pressable changes nothing. Unknown names change nothing either.
StandInChanges press(StandInTree& tree, std::string_view name);
// The Edit button of a note appears, as the last child of its window.
StandInChanges showEditButton(StandInTree& tree, std::string_view note);
// New Window's window appears, in front, and becomes main.
StandInChanges openNewWindow(StandInTree& tree);
// A window goes away (closed by the user); the front window becomes main
// when it was the main one.
StandInChanges closeWindow(StandInTree& tree, std::string_view window);
// A window becomes main (and focused); editing of the notes of other
// windows ends.
StandInChanges setMainWindow(StandInTree& tree, std::string_view window);
// A window comes to the front.
void raiseWindow(StandInTree& tree, std::string_view window);
// A note is edited: its editing field or tag box follows its last node; any
// other note's editing ends.
StandInChanges startEditing(StandInTree& tree, std::string_view note, EditMode mode, std::string_view focusRoot = {});
StandInChanges stopEditing(StandInTree& tree, std::string_view note);
// A window's frame as the window server made it: everything in it moves
// with its origin; a new size moves nothing inside. False for a window in
// full screen (it keeps its frame) or an unknown one.
bool setWindowFrame(StandInTree& tree, std::string_view window, const Rect& frame);
// The window that shows a URL handed over now; absent when it has none or
// shows it later (openDelay).
std::optional<std::string> windowForNextURL(const StandInTree& tree);

}  // namespace orsolin::lane
