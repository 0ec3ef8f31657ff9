/*
 * Models a reader application's accessibility tree from a scenario and changes it as presses,
 * window changes and note editing would. standInTree runs Builder once: menu bar, windows, main
 * window, edited notes, then focus. Afterwards calls such as press, startEditing and closeWindow
 * change the tree and return StandInChanges, telling what happened or is due after a delay; no
 * clock is kept here, so a delayed step needs a later call. Nodes live in nested vectors that
 * insertions and removals can shift, so state between calls refers to them by name, a note's nodes
 * by suffixes such as .more and .body.
 */
#include "tools/lane/StandInTree.h"

#include <algorithm>
#include <functional>
#include <map>

#include "platform/AXNames.h"
#include "platform/UTF8Character.h"
#include "tools/scenario/ElementKinds.h"

namespace orsolin::lane {

namespace {

using scenario::ElementKind;
using scenario::ElementSpec;

// --------------------------------------------------------------- the nodes

// The place of a node in the tree: its parent's children and its index.
struct Place {
  // Null for the menu bar itself, which sits in no vector; code that erases through a Place tests
  // this first.
  std::vector<StandInElement>* siblings = nullptr;
  std::size_t index = 0;
  StandInElement* parent = nullptr;  // null for a window or the menu bar
};

// Visits each node before its children and stops as soon as visit returns true, passing that true
// up through the levels. The Place holds pointers into the vectors, so it is good only until a
// node is inserted or erased.
template <typename Visit>
bool walk(std::vector<StandInElement>& nodes, StandInElement* parent, const Visit& visit) {
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (visit(Place{&nodes, i, parent})) return true;
    if (walk(nodes[i].children, &nodes[i], visit)) return true;
  }
  return false;
}

// Where the named node is, searching the windows front to back, then the
// menu bar.
std::optional<Place> placeOf(StandInTree& tree, std::string_view name) {
  std::optional<Place> found;
  auto visit = [&](const Place& p) {
    if ((*p.siblings)[p.index].name != name) return false;
    found = p;
    return true;
  };
  if (walk(tree.windows, nullptr, visit)) return found;
  if (tree.menuBar) {
    if (tree.menuBar->name == name) return Place{nullptr, 0, nullptr};
    if (walk(tree.menuBar->children, &*tree.menuBar, visit)) return found;
  }
  return std::nullopt;
}

StandInElement* windowNamed(StandInTree& tree, std::string_view name) {
  for (auto& w : tree.windows) {
    if (w.name == name) return &w;
  }
  return nullptr;
}

// Where the desktop places a child without a frame: at `index` among
// `parent`'s children, below the last framed sibling before it.
std::optional<Rect> autoFrame(const StandInElement& parent, bool parentIsWindow, std::string_view role,
                              std::size_t index, const std::string& text) {
  if (!parent.frame) return std::nullopt;
  const Rect& f = *parent.frame;
  const double x = f.minX() + 8;
  const double width = std::max(f.width() - 16, 1.0);
  // In a window at (0, 0, 800, 600) the first child starts at (8, 28) and is 784 wide. If it is 20
  // high, its lower edge is at 48 and the next child starts at y 52.
  double y = f.minY() + (parentIsWindow ? 28 : 4);
  for (std::size_t i = std::min(index, parent.children.size()); i-- > 0;) {
    if (parent.children[i].frame) {
      y = parent.children[i].frame->maxY() + 4;
      break;
    }
  }
  const TextLayout& layout = parent.layout;
  double height = 100;
  if (role == ax::role::kStaticText || role == ax::role::kLink) {
    // The height follows the text as wrapped in the width above by the parent's layout; a node's
    // own textLayout is set only after the node is placed.
    height = static_cast<double>(layout.lineCount(text, width)) * layout.lineHeight;
  } else if (role == ax::role::kButton || role == ax::role::kCheckBox) {
    height = 20;
  } else if (role == ax::role::kTextArea) {
    height = 3 * layout.lineHeight;
  } else if (role == ax::role::kTextField || role == ax::role::kComboBox) {
    height = 22;
  }
  return Rect(x, y, width, height);
}

// Where each role keeps the text it is made with.
struct TextPlace {
  std::string_view role;
  bool description;
  bool value;
};
constexpr TextPlace kTextPlaces[] = {
    {ax::role::kStaticText, true, true}, {ax::role::kButton, true, false},    {ax::role::kCheckBox, true, false},
    {ax::role::kTextArea, false, true},  {ax::role::kTextField, false, true}, {ax::role::kComboBox, false, true},
};

// The roles that answer "AXPress".
bool pressableRole(std::string_view role) {
  return role == ax::role::kButton || role == ax::role::kCheckBox || role == ax::role::kLink ||
         role == ax::role::kMenuItem || role == ax::role::kMenuBarItem;
}

StandInElement makeNode(std::string_view role, std::string name) {
  StandInElement node;
  node.name = std::move(name);
  node.role = std::string(role);
  node.pressable = pressableRole(role);
  return node;
}

// A node of `role` keeping `text` (if any) where its role does, inserted at
// `index` (at most the end) under `parent`, placed as the desktop places it
// when `frame` is absent.
StandInElement& insertElement(StandInTree& tree, StandInElement& parent, bool parentIsWindow, std::size_t index,
                              std::string_view role, std::string name, const std::string* text,
                              std::optional<Rect> frame) {
  StandInElement node = makeNode(role, std::move(name));
  for (const auto& place : kTextPlaces) {
    if (place.role != role || !text) continue;
    if (place.description) node.description = *text;
    if (place.value) node.value = *text;
  }
  node.layout = parent.layout;
  index = std::min(index, parent.children.size());
  node.frame = frame ? frame : autoFrame(parent, parentIsWindow, role, index, node.layoutText().value_or(""));
  // Registered without a test for duplicates. stopEditing erases an editor but leaves its name in
  // the set, and the next start inserts the same name again with no effect.
  tree.names.insert(node.name);
  // The reference lasts until the next insertion among the same siblings, which may move them; the
  // callers finish with it before that.
  return *parent.children.insert(parent.children.begin() + static_cast<std::ptrdiff_t>(index), std::move(node));
}

StandInElement& addElement(StandInTree& tree, StandInElement& parent, bool parentIsWindow, std::string_view role,
                           std::string name, const std::string* text, std::optional<Rect> frame) {
  return insertElement(tree, parent, parentIsWindow, parent.children.size(), role, std::move(name), text, frame);
}

// Moves a node and everything below it.
void moveBy(StandInElement& node, double dx, double dy) {
  if (node.frame) {
    node.frame->origin.x += dx;
    node.frame->origin.y += dy;
  }
  for (auto& child : node.children) moveBy(child, dx, dy);
}

void setLayout(StandInElement& node, const TextLayout& layout) {
  node.layout = layout;
  for (auto& child : node.children) setLayout(child, layout);
}

// --------------------------------------------------------- the builder

// Builds the reader's tree as DesktopBuilder and the simulated reader
// build it, in the same order, so that made-up names come out the same.
class Builder {
 public:
  Builder(const scenario::Scenario& scenario, StandInTree& tree) : scenario_(scenario), tree_(tree) {}

  std::string build() {
    const auto& spec = *scenario_.reader;
    const auto& app = spec.app;
    const auto& config = spec.config;
    if (scenario_.textLayout) tree_.layout = *scenario_.textLayout;
    tree_.name = config.name;
    tree_.bundleIdentifier = config.bundleIdentifier;
    tree_.names.insert(config.bundleIdentifier);
    tree_.openDelay = config.openDelay;
    tree_.endEditingOnWindowChange = config.endEditingOnWindowChange;
    tree_.newWindow = {config.newWindow.delay, config.newWindow.frame, config.newWindow.subrole, config.newWindow.name};
    tree_.costs.perQuestion = app.accessibilityCost;
    for (const auto& b : app.busy) tree_.costs.busy.push_back({b.from, b.until, b.cost});
    tree_.costs.unresponsive = app.unresponsive;
    // Given names are gathered before any name is made up, so a made-up name avoids an id that
    // appears only later in the scenario.
    collectNames();
    if (config.menuBar) buildMenuBar();
    // Listed front to back, built back to front: each window goes in front.
    for (auto it = app.windows.rbegin(); it != app.windows.rend(); ++it) {
      if (auto error = buildWindow(*it); !error.empty()) return error;
    }
    if (!app.windows.empty()) {
      // While the windows were built, the first one built, which is the backmost, became main;
      // this picks the named window or the front one. A name that no window has changes nothing,
      // so the backmost stays main.
      setMainWindow(tree_, app.mainWindow.empty() ? app.windows.front().id : app.mainWindow);
    }
    // Comes after the main window is settled, since a change of main window can end editing in the
    // others. Each start also ends the edit before it, so of several recorded notes the last one
    // stays edited.
    for (const auto& [note, mode, root] : editing_) {
      if (!root.empty() && !findElement(tree_, root)) return "no element named \"" + root + "\" to edit in";
      startEditing(tree_, note, mode, root);
    }
    if (!app.focus.empty()) {
      if (!findElement(tree_, app.focus)) return "no element named \"" + app.focus + "\" to focus";
      // The explicit focus comes last so that it replaces the focus root that startEditing set.
      focus(app.focus);
    }
    return {};
  }

 private:
  void collectNames() {
    std::function<void(const std::vector<ElementSpec>&)> walkSpecs = [&](const std::vector<ElementSpec>& elements) {
      for (const auto& e : elements) {
        if (!e.id.empty()) explicit_.insert(e.id);
        walkSpecs(e.children);
      }
    };
    auto app = [&](const scenario::AppSpec& spec) {
      for (const auto& w : spec.windows) {
        explicit_.insert(w.id);
        walkSpecs(w.content);
      }
    };
    app(scenario_.reader->app);
    for (const auto& spec : scenario_.applications) app(spec);
  }

  void buildMenuBar() {
    StandInElement bar = makeNode(ax::role::kMenuBar, "menubar");
    // Makes a menu bar item with its menu below it and returns the menu. The reference leads into
    // bar.children, which the next call may reallocate, so each menu is filled before another is
    // made.
    auto menu = [&](std::string name, std::string title) -> StandInElement& {
      StandInElement item = makeNode(ax::role::kMenuBarItem, name);
      item.title = std::move(title);
      item.children.push_back(makeNode(ax::role::kMenu, name + ".menu"));
      tree_.names.insert(name);
      tree_.names.insert(name + ".menu");
      bar.children.push_back(std::move(item));
      return bar.children.back().children.back();
    };
    auto item = [&](StandInElement& into, std::string name, std::string title, std::string key) {
      StandInElement node = makeNode(ax::role::kMenuItem, name);
      node.title = std::move(title);
      node.cmdChar = std::move(key);
      tree_.names.insert(name);
      into.children.push_back(std::move(node));
    };
    // makeNode does not register names, so the bar's nodes are entered by hand. This happens
    // before the windows are built, and take then refuses a window or element that claims one of
    // these names.
    tree_.names.insert("menubar");
    StandInElement& app = menu("menu.app", tree_.name);
    item(app, "item.about", "About " + tree_.name, "");
    item(app, "item.quit", "Quit " + tree_.name, "Q");
    StandInElement& file = menu("menu.file", "File");
    item(file, "newWindow", "New Window", "N");
    item(file, "item.close", "Close Window", "W");
    StandInElement& window = menu("menu.window", "Window");
    item(window, "item.minimize", "Minimize", "M");
    tree_.menuBar = std::move(bar);
  }

  std::string buildWindow(const scenario::WindowSpec& w) {
    if (auto error = take(w.id); !error.empty()) return error;
    tree_.names.insert(w.id);
    StandInElement window = makeNode(ax::role::kWindow, w.id);
    if (!w.subrole.empty()) window.subrole = w.subrole;
    window.title = w.title;
    window.frame = w.frame;
    window.fullScreen = w.fullScreen;
    window.layout = w.textLayout.value_or(tree_.layout);
    tree_.windows.insert(tree_.windows.begin(), std::move(window));
    ++tree_.windowsOpened;
    if (tree_.mainWindow.empty()) setMainWindow(tree_, w.id);
    for (const auto& e : w.content) {
      // The window stays first while its content is built.
      if (auto error = buildElement(tree_.windows.front(), true, e); !error.empty()) return error;
    }
    return {};
  }

  std::string buildElement(StandInElement& parent, bool parentIsWindow, const ElementSpec& e) {
    std::string name = e.id;
    if (name.empty()) {
      name = freshName(e.kind);
    } else if (auto error = take(name); !error.empty()) {
      return error;
    }
    const scenario::ElementDetails& d = e.details();
    StandInElement* node = nullptr;
    switch (e.kind) {
      // A note becomes several sibling nodes and has no node of its own, so the details and
      // children handled below do not apply to it; buildNote reads the details it needs itself.
      case ElementKind::Note: buildNote(parent, parentIsWindow, name, e); return {};
      case ElementKind::Link: node = &buildLink(parent, parentIsWindow, name, e); break;
      // For this kind the spec's text is the role, and no text is kept.
      case ElementKind::Node: node = &addElement(tree_, parent, parentIsWindow, e.text, name, nullptr, e.frame); break;
      default: node = &addElement(tree_, parent, parentIsWindow, roleOf(e.kind), name, &e.text, e.frame); break;
    }
    // These replace what insertElement set, after the frame was worked out. A static text given
    // with a short text and a longer value keeps the automatic height of the short text.
    if (d.description) node->description = *d.description;
    if (d.value) node->value = *d.value;
    if (d.title) node->title = *d.title;
    if (d.language) node->language = *d.language;
    if (d.subrole) node->subrole = *d.subrole;
    if (d.url) node->url = *d.url;
    if (d.focused) node->focused = *d.focused;
    if (d.selectedRange) node->selectedRange = *d.selectedRange;
    // Children built below inherit this layout; a link's text child, which exists already, is
    // reached by the recursion.
    if (d.textLayout) setLayout(*node, *d.textLayout);
    // The node stays last among its parent's children while its own are built.
    for (const auto& child : e.children) {
      if (auto error = buildElement(parent.children.back(), false, child); !error.empty()) return error;
    }
    return {};
  }

  static std::string_view roleOf(ElementKind kind) {
    switch (kind) {
      case ElementKind::StaticText: return ax::role::kStaticText;
      case ElementKind::Button: return ax::role::kButton;
      case ElementKind::CheckBox: return ax::role::kCheckBox;
      case ElementKind::TextArea: return ax::role::kTextArea;
      case ElementKind::TextField: return ax::role::kTextField;
      case ElementKind::ComboBox: return ax::role::kComboBox;
      case ElementKind::Group: return ax::role::kGroup;
      case ElementKind::Link: return ax::role::kLink;
      case ElementKind::Node:
      case ElementKind::Note: break;
    }
    return {};
  }

  // A link: "AXURL", and with a text, the text as its description and a
  // static text child filling it.
  StandInElement& buildLink(StandInElement& parent, bool parentIsWindow, const std::string& name,
                            const ElementSpec& e) {
    const std::string& text = e.details().linkText;
    // Placed twice: addElement positions the link as if it were empty, and the frame is worked out
    // again below with the text. The index size() - 1 is the link's own place, so only siblings
    // before it count.
    StandInElement& link = addElement(tree_, parent, parentIsWindow, ax::role::kLink, name, nullptr, std::nullopt);
    link.url = e.text;
    if (!text.empty()) link.description = text;
    // Placed once its text is known, as the desktop places it.
    link.frame =
        e.frame ? e.frame : autoFrame(parent, parentIsWindow, ax::role::kLink, parent.children.size() - 1, text);
    if (!text.empty()) addElement(tree_, link, false, ax::role::kStaticText, name + ".text", &text, link.frame);
    return link;
  }

  // A note: More, its title and its text as consecutive siblings.
  void buildNote(StandInElement& container, bool containerIsWindow, const std::string& name, const ElementSpec& e) {
    const scenario::ElementDetails& d = e.details();
    const std::string& body = d.noteBody;
    std::optional<Rect> box = e.frame;
    if (!box) {
      // The body's automatic text frame gives the corner and width, and 24 is added for the title
      // row. With two lines of 17 the box is 24 + 34 = 58 high; without a body it is 24.
      if (auto text = autoFrame(container, containerIsWindow, ax::role::kStaticText, container.children.size(), body))
        box = Rect(text->minX(), text->minY(), text->width(), 24 + (body.empty() ? 0 : text->height()));
    }
    auto part = [&](double x, double y, double w, double h) -> std::optional<Rect> {
      if (!box) return std::nullopt;
      return Rect(x, y, std::max(w, 1.0), std::max(h, 1.0));
    };
    const Rect b = box.value_or(Rect());
    const std::string more = "More";
    // In a box at (8, 28), 300 wide and 58 high, More is at x 284 and 24 wide; the title is at x 8
    // and 272 wide, which leaves 4 between them; the body starts at y 52 and is 34 high.
    addElement(tree_, container, containerIsWindow, ax::role::kButton, name + ".more", &more,
               part(b.maxX() - 24, b.minY(), 24, 20));
    StandInElement& title = addElement(tree_, container, containerIsWindow, ax::role::kStaticText, name + ".title",
                                       &e.text, part(b.minX(), b.minY(), b.width() - 28, 20));
    // Set before the body is added, because that insertion may move the title and void the
    // reference.
    if (d.language) title.language = *d.language;
    if (!body.empty()) {
      StandInElement& text = addElement(tree_, container, containerIsWindow, ax::role::kStaticText, name + ".body",
                                        &body, part(b.minX(), b.minY() + 24, b.width(), b.height() - 24));
      if (d.language) text.language = *d.language;
    }
    StandInNote note;
    note.name = name;
    note.container = container.name;
    const auto& defaults = scenario_.reader->config.notes;
    note.moreShowsEdit = d.behaviour.moreShowsEdit.value_or(defaults.moreShowsEdit);
    note.editDelay = d.behaviour.editDelay.value_or(defaults.editDelay);
    note.editPressesToResume = d.behaviour.editPressesToResume.value_or(defaults.editPressesToResume);
    tree_.notes.push_back(std::move(note));
    if (d.editing) editing_.emplace_back(name, *d.editing, d.focusRoot);
  }

  // The one move of the keyboard focus, as the reader makes it.
  void focus(const std::string& name) {
    if (!tree_.focusedElement.empty() && tree_.focusedElement != name) {
      if (StandInElement* old = findElement(tree_, tree_.focusedElement)) old->focused = false;
    }
    tree_.focusedElement = name;
    // The element must exist, as the result is used without a test; build has looked it up before
    // calling.
    findElement(tree_, name)->focused = true;
  }

  // An explicit name must be free (a note's own name is no node: its
  // nodes' names are made from it).
  std::string take(const std::string& name) {
    if (tree_.names.count(name)) return "the name \"" + name + "\" is already taken on the desktop";
    return {};
  }

  // The kind's prefix and the first number, counted per prefix, that no
  // given name and no node takes.
  std::string freshName(ElementKind kind) {
    const std::string prefix(scenario::elementKind(kind).namePrefix);
    // With a prefix b and b1 given in the scenario, the first made-up name is b2 and the next b3:
    // numbers skipped over are used up too, so a search never starts again from 1.
    for (std::size_t n = ++counters_[prefix];; n = ++counters_[prefix]) {
      std::string name = prefix + std::to_string(n);
      if (!explicit_.count(name) && !tree_.names.count(name)) return name;
    }
  }

  const scenario::Scenario& scenario_;
  StandInTree& tree_;
  std::set<std::string> explicit_;
  std::map<std::string, std::size_t> counters_;
  std::vector<std::tuple<std::string, EditMode, std::string>> editing_;
};

// ------------------------------------------------------------ behaviours

StandInChanges stopOtherEditing(StandInTree& tree, std::string_view keep) {
  StandInChanges changes;
  for (auto& note : tree.notes) {
    if (note.name != keep && note.editing) {
      auto more = stopEditing(tree, note.name);
      changes.insert(changes.end(), more.begin(), more.end());
    }
  }
  return changes;
}

std::string editorName(const StandInNote& note) {
  // Follows the note's current mode, so an old editor has to be removed before the mode is
  // changed, as startEditing does.
  return note.name + (note.mode == EditMode::TagBox ? ".tag" : ".editor");
}

StandInChanges pressEdit(StandInTree& tree, StandInNote& note) {
  StandInChanges changes;
  ++note.editPresses;
  changes.push_back({StandInChange::Kind::EditPressed, note.name});
  const auto& limit = note.editPressesToResume;
  // With a limit of 3, presses 1 and 2 are only reported and the third resumes. A limit below 0
  // counts as 0, and with either the first press resumes; without a limit none does.
  // showEditButton sets the count back to 0.
  const bool resumes = limit && static_cast<std::size_t>(std::max(*limit, 0)) <= note.editPresses;
  if (!resumes) return changes;
  if (tree.editButtonFor == note.name) {
    if (auto place = placeOf(tree, note.name + ".edit"); place && place->siblings) {
      place->siblings->erase(place->siblings->begin() + static_cast<std::ptrdiff_t>(place->index));
    }
    // Without an owner press ignores the button's name until showEditButton adds the button again.
    tree.editButtonFor.clear();
  }
  auto started = startEditing(tree, note.name, note.mode);
  changes.insert(changes.end(), started.begin(), started.end());
  changes.push_back({StandInChange::Kind::EditingResumed, note.name});
  return changes;
}

// With a delay the tree stays as it is: the change carries the delay, and showEditButton does the
// work when it is called later. A delay of zero or below shows the button at once.
StandInChanges pressMore(StandInTree& tree, StandInNote& note) {
  if (!note.moreShowsEdit) return {{StandInChange::Kind::MoreWithoutEdit, note.name}};
  if (note.editDelay > 0) return {{StandInChange::Kind::EditShownLater, note.name, note.editDelay}};
  return showEditButton(tree, note.name);
}

// Another window became main: the notes edited outside it stop being edited
// (as following a link out of a note does), unless the reader keeps them.
StandInChanges endEditingOutside(StandInTree& tree, std::string_view main) {
  StandInChanges changes;
  if (!tree.endEditingOnWindowChange) return changes;
  for (auto& note : tree.notes) {
    if (!note.editing) continue;
    // The .more node tells which window a note is in. A note whose window was closed has no home
    // and is ended too, which also covers the closing of the last window.
    const StandInElement* home = windowOf(tree, note.name + ".more");
    if (!home || home->name != main) {
      auto ended = stopEditing(tree, note.name);
      changes.insert(changes.end(), ended.begin(), ended.end());
    }
  }
  return changes;
}

}  // namespace

// ------------------------------------------------------------------ API

std::optional<Rect> StandInElement::boundsForRange(CFRange range) const {
  const auto& text = layoutText();
  if (!text || !frame) return std::nullopt;
  return layout.boundsForRange(*text, *frame, range);
}

double StandInCosts::delayAt(double at) const {
  // Unresponsive periods that overlap or touch make one stretch.
  double answers = at;
  // With periods 2 to 5 and 5 to 7, a question at 3 is moved to 5 and then to 7. Passes repeat
  // because the list need not be in order of time; each move goes forward to the end of some
  // period, so the loop ends.
  for (bool moved = true; moved;) {
    moved = false;
    for (const auto& [from, until] : unresponsive) {
      if (from < until && from <= answers && answers < until) {
        answers = until;
        moved = true;
      }
    }
  }
  // The cost is chosen by the time of the answer, not of the question, and the first listed busy
  // period that holds it wins. Continuing the example, a busy period from 6 to 8 costing 0.5 gives
  // 7 - 3 + 0.5 = 4.5. A negative cost counts as 0.
  double cost = perQuestion;
  for (const auto& b : busy) {
    if (b.from < b.until && b.from <= answers && answers < b.until) {
      cost = b.cost;
      break;
    }
  }
  return answers - at + std::max(cost, 0.0);
}

std::variant<StandInTree, std::string> standInTree(const scenario::Scenario& scenario) {
  if (!scenario.reader) return std::string("the scenario has no reader");
  StandInTree tree;
  if (auto error = Builder(scenario, tree).build(); !error.empty()) return error;
  // Names of the other applications are taken on the desktop too.
  for (const auto& app : scenario.applications) {
    tree.names.insert(app.bundleIdentifier.value_or(app.name));
    for (const auto& w : app.windows) tree.names.insert(w.id);
  }
  return tree;
}

StandInElement* findElement(StandInTree& tree, std::string_view name) {
  if (tree.menuBar && tree.menuBar->name == name) return &*tree.menuBar;
  auto place = placeOf(tree, name);
  return place && place->siblings ? &(*place->siblings)[place->index] : nullptr;
}

const StandInElement* findElement(const StandInTree& tree, std::string_view name) {
  return findElement(const_cast<StandInTree&>(tree), name);
}

// Searches each window to its full depth, front to back, its own name included, so a window is its
// own home. The menu bar is not searched.
const StandInElement* windowOf(const StandInTree& tree, std::string_view name) {
  for (const auto& w : tree.windows) {
    std::function<bool(const StandInElement&)> holds = [&](const StandInElement& node) {
      if (node.name == name) return true;
      return std::any_of(node.children.begin(), node.children.end(), holds);
    };
    if (holds(w)) return &w;
  }
  return nullptr;
}

StandInNote* findNote(StandInTree& tree, std::string_view name) {
  for (auto& note : tree.notes) {
    if (note.name == name) return &note;
  }
  return nullptr;
}

// Elements are matched by name alone, so pressing one with no behaviour here, such as an ordinary
// button, changes nothing and returns no changes. For newWindow only a report comes back;
// openNewWindow is what adds the window.
StandInChanges press(StandInTree& tree, std::string_view name) {
  if (name == "newWindow" && tree.menuBar) {
    if (!tree.newWindow.delay) return {{StandInChange::Kind::NewWindowNever, {}}};
    return {{StandInChange::Kind::NewWindowLater, {}, *tree.newWindow.delay}};
  }
  for (auto& note : tree.notes) {
    if (name == note.name + ".more") return pressMore(tree, note);
    if (name == note.name + ".edit" && tree.editButtonFor == note.name) return pressEdit(tree, note);
  }
  return {};
}

StandInChanges showEditButton(StandInTree& tree, std::string_view noteName) {
  StandInNote* note = findNote(tree, noteName);
  if (!note) return {};
  const std::string more = note->name + ".more";
  const StandInElement* window = windowOf(tree, more);
  if (!window) return {};
  const std::string windowName = window->name;
  // There is one Edit button for the whole tree: the earlier one, even this note's own, goes
  // before the new one is added.
  if (!tree.editButtonFor.empty()) {
    if (auto place = placeOf(tree, tree.editButtonFor + ".edit"); place && place->siblings) {
      place->siblings->erase(place->siblings->begin() + static_cast<std::ptrdiff_t>(place->index));
    }
  }
  std::optional<Rect> frame;
  if (const StandInElement* button = findElement(tree, more); button && button->frame) {
    const Rect& m = *button->frame;
    // Right-aligned under More with a gap of 2: for More at (284, 28, 24, 20) the button is at
    // (248, 50, 60, 20). It becomes a child of the window itself, even when the note lies deeper.
    frame = Rect(m.maxX() - 60, m.maxY() + 2, 60, 20);
  }
  const std::string edit = "Edit";
  addElement(tree, *windowNamed(tree, windowName), true, ax::role::kButton, note->name + ".edit", &edit, frame);
  tree.editButtonFor = note->name;
  note->editPresses = 0;
  return {{StandInChange::Kind::EditShown, note->name}};
}

StandInChanges openNewWindow(StandInTree& tree) {
  const auto& rule = tree.newWindow;
  Rect frame(200, 100, 800, 600);
  if (rule.frame) {
    frame = *rule.frame;
  } else if (!tree.windows.empty() && tree.windows.front().frame) {
    // Copied before the new window goes in front. A front window at (100, 50) gives a new one of
    // equal size at (130, 80); the fixed frame serves only when there is no front window with a
    // frame.
    frame = *tree.windows.front().frame;
    frame.origin.x += 30;
    frame.origin.y += 30;
  }
  std::string name;
  // closeWindow leaves names in the set, so the rule's name is not given again after its window
  // has closed.
  if (rule.name && !tree.names.count(*rule.name)) {
    name = *rule.name;
  } else {
    // Closed windows count as well: after two opened windows the search starts at win3.
    std::size_t n = tree.windowsOpened + 1;
    while (tree.names.count("win" + std::to_string(n))) ++n;
    name = "win" + std::to_string(n);
  }
  StandInElement window = makeNode(ax::role::kWindow, name);
  if (!rule.subrole.empty()) window.subrole = rule.subrole;
  window.title = "";
  window.frame = frame;
  window.layout = tree.layout;
  tree.names.insert(name);
  tree.windows.insert(tree.windows.begin(), std::move(window));
  ++tree.windowsOpened;
  StandInChanges changes{{StandInChange::Kind::WindowOpened, name}};
  // The window must already be in the tree, or setMainWindow would ignore it. The changes then
  // read in order: opened, main window changed, editing ended.
  auto main = setMainWindow(tree, name);
  changes.insert(changes.end(), main.begin(), main.end());
  return changes;
}

StandInChanges closeWindow(StandInTree& tree, std::string_view window) {
  auto it = std::find_if(tree.windows.begin(), tree.windows.end(), [&](const auto& w) { return w.name == window; });
  if (it == tree.windows.end()) return {};
  StandInChanges changes{{StandInChange::Kind::WindowClosed, it->name}};
  tree.windows.erase(it);
  if (tree.mainWindow != window) return changes;
  // The front window, if any, is main now.
  tree.mainWindow = tree.windows.empty() ? std::string() : tree.windows.front().name;
  if (!tree.mainWindow.empty()) changes.push_back({StandInChange::Kind::MainWindowChanged, tree.mainWindow});
  // Notes in the closed window no longer have a home, so their editing ends here if the reader's
  // setting asks for it.
  auto ended = endEditingOutside(tree, tree.mainWindow);
  changes.insert(changes.end(), ended.begin(), ended.end());
  return changes;
}

StandInChanges setMainWindow(StandInTree& tree, std::string_view window) {
  // For a window that is already main or unknown, nothing is reported and no editing ends.
  // Becoming main does not raise a window; raiseWindow does that separately.
  if (tree.mainWindow == window || !windowNamed(tree, window)) return {};
  tree.mainWindow = std::string(window);
  StandInChanges changes{{StandInChange::Kind::MainWindowChanged, tree.mainWindow}};
  auto ended = endEditingOutside(tree, window);
  changes.insert(changes.end(), ended.begin(), ended.end());
  return changes;
}

void raiseWindow(StandInTree& tree, std::string_view window) {
  auto it = std::find_if(tree.windows.begin(), tree.windows.end(), [&](const auto& w) { return w.name == window; });
  // The rotation keeps the order of the rest: raising C in A, B, C gives C, A, B. The main window
  // is left as it is.
  if (it != tree.windows.end()) std::rotate(tree.windows.begin(), it, it + 1);
}

StandInChanges startEditing(StandInTree& tree, std::string_view noteName, EditMode mode, std::string_view root) {
  StandInNote* note = findNote(tree, noteName);
  if (!note) return {};
  // Ending other edits erases nodes and may shift their siblings, so the container is looked up
  // only after this and after the note's own stop.
  StandInChanges changes = stopOtherEditing(tree, note->name);
  if (note->editing) {
    auto ended = stopEditing(tree, note->name);
    changes.insert(changes.end(), ended.begin(), ended.end());
  }
  StandInElement* container = findElement(tree, note->container);
  if (!container) return changes;
  const bool inWindow = windowNamed(tree, note->container) != nullptr;
  // After the note's last node still in its container.
  std::size_t index = 0;
  // With More, title and body at 2, 3 and 4, the editor goes in at 5. If none of them is left in
  // the container, it goes in first.
  for (std::string part : {".more", ".title", ".body"}) {
    for (std::size_t i = 0; i < container->children.size(); ++i) {
      if (container->children[i].name == note->name + part) index = std::max(index, i + 1);
    }
  }
  std::string text;
  if (const StandInElement* body = findElement(tree, note->name + ".body"); body && body->value) text = *body->value;
  note->mode = mode;
  if (mode == EditMode::TagBox) {
    StandInElement& box =
        insertElement(tree, *container, inWindow, index, ax::role::kCheckBox, editorName(*note), nullptr, std::nullopt);
    box.description = "Add Tag";
  } else {
    StandInElement& field = insertElement(tree, *container, inWindow, index,
                                          mode == EditMode::TextArea ? ax::role::kTextArea : ax::role::kTextField,
                                          editorName(*note), nullptr, std::nullopt);
    field.value = text;
    field.focused = true;
    // An empty selection behind the last character, counted in UTF-16 units as accessibility
    // ranges are.
    field.selectedRange = CFRange{platform::utf16Length(text), 0};
  }
  note->editing = true;
  // An empty root keeps the one from an earlier start; without either, the container serves as the
  // root.
  if (!root.empty()) note->focusRoot = std::string(root);
  const std::string focusRoot = note->focusRoot.empty() ? note->container : note->focusRoot;
  if (StandInElement* r = findElement(tree, focusRoot); r && !r->selectedRange) r->selectedRange = CFRange{0, 0};
  tree.focusedElement = focusRoot;
  changes.push_back({StandInChange::Kind::EditingStarted, note->name});
  return changes;
}

StandInChanges stopEditing(StandInTree& tree, std::string_view noteName) {
  StandInNote* note = findNote(tree, noteName);
  if (!note || !note->editing) return {};
  // The editor may already have gone with its window; the flag and the focus are still updated.
  if (auto place = placeOf(tree, editorName(*note)); place && place->siblings) {
    place->siblings->erase(place->siblings->begin() + static_cast<std::ptrdiff_t>(place->index));
  }
  note->editing = false;
  const std::string focusRoot = note->focusRoot.empty() ? note->container : note->focusRoot;
  if (tree.focusedElement == focusRoot) tree.focusedElement.clear();
  return {{StandInChange::Kind::EditingEnded, note->name}};
}

bool setWindowFrame(StandInTree& tree, std::string_view window, const Rect& frame) {
  StandInElement* w = windowNamed(tree, window);
  if (!w || w->fullScreen || !w->frame) return false;
  const Rect old = *w->frame;
  // The content moves with the corner and keeps its size: going from (100, 100) to (150, 80)
  // shifts every framed node by 50 and -20, whatever the new size. The new size is then set on the
  // window alone.
  moveBy(*w, frame.minX() - old.minX(), frame.minY() - old.minY());
  w->frame = frame;
  return true;
}

std::optional<std::string> windowForNextURL(const StandInTree& tree) {
  // No window is named ahead when URLs open after a delay, as the main window may change in the
  // meantime.
  if (tree.openDelay > 0 || tree.mainWindow.empty()) return std::nullopt;
  return tree.mainWindow;
}

}  // namespace orsolin::lane
