#include "app/NoteEditing.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <iterator>

#include "app/Bundle.h"
#include "app/TreeWalk.h"
#include "platform/AXNames.h"

namespace orsolin {

namespace {

// The walks never go deeper than this below the element they start from.
constexpr int kMaxDepth = 40;

// The delays of the restore: the reader needs time to show the Edit button
// after More is pressed, and to take it away once editing has resumed.
constexpr double kMoreToEdit = 0.5;
constexpr double kEditToCheck = 0.4;
// Edit is pressed at most this many times before the restore gives up.
constexpr int kMaxEditPresses = 6;

std::string titleOrUnknown(const std::optional<std::string>& title) { return title.value_or("?"); }

// What the note walk reads of each element, with its children, in one
// exchange.
enum NoteValue : std::size_t { kRole, kDescription, kFocused, kFrame };
const std::vector<ax::Attribute>& noteAttributes() {
  static const std::vector<ax::Attribute> attributes{ax::kRole, ax::kDescription, ax::kFocused, ax::kFrame};
  return attributes;
}

bool isButton(const TreeScan::Values& values, std::string_view description) {
  return TreeScan::get<std::string>(values, kRole) == ax::role::kButton &&
         TreeScan::get<std::string>(values, kDescription) == description;
}

}  // namespace

// One run of the restore: the recorded note, the window, the More button
// pressed, the Edit button last found and the presses so far, shared by
// every step.
struct NoteEditing::Resume {
  State state;
  AXUIElement window;
  std::optional<Scan> notes;
  std::optional<AXUIElement> more;
  std::shared_ptr<EditSearch> search;
  std::optional<AXUIElement> edit;
  int attempts = 0;
};

// A search for the Edit button that pressing More brings up, nearest
// places first: the window's own children (where the reader shows it), then
// the note around the More button, and, unless the search only checks that
// the button has gone, the whole window depth first, no deeper than
// kMaxDepth. When the search budget runs out before one is met, there is
// none, and pressEdit ends the restore as for a missing button: "not found"
// at the first search, "resumed" at a later one.
struct NoteEditing::EditSearch {
  EditSearch(const AXUIElement& window, const std::optional<AXUIElement>& more, bool wide)
      : window(window), more(more), wide(wide) {}

  // Looks while `moreTime()` answers true; answers whether the search is
  // over: the button found, or every place searched.
  bool step(const std::function<bool()>& moreTime) {
    while (!found && moreTime()) {
      if (!scan && !next()) return true;
      scan->step(
          [&](const TreeScan::Level& level, std::size_t index, const TreeScan::Values& values) {
            if (!isButton(values, "Edit")) return Visit::Descend;
            found = level.children[index];
            return Visit::Stop;
          },
          moreTime);
      if (scan->done() && !found) scan.reset();
    }
    return found.has_value();
  }

  // The next place to search, or false when every place has been searched.
  bool next() {
    static const std::vector<ax::Attribute> attributes{ax::kRole, ax::kDescription};
    switch (phase++) {
      case 0: scan.emplace(window, attributes, 0, NoteEditing::kEditSearchBudget); return true;
      case 1:
        if (more) {
          if (auto parent = more->element(ax::kParent)) {
            scan.emplace(*parent, attributes, kMaxDepth - 1, NoteEditing::kEditSearchBudget);
            return true;
          }
        }
        return next();
      case 2:
        if (!wide) return false;
        scan.emplace(window, attributes, kMaxDepth - 1, NoteEditing::kEditSearchBudget);
        return true;
      default: return false;
    }
  }

  AXUIElement window;
  std::optional<AXUIElement> more;
  bool wide;
  int phase = 0;
  std::optional<TreeScan> scan;
  std::optional<AXUIElement> found;
};

std::shared_ptr<NoteEditing> NoteEditing::create(platform::Platform platform) {
  return std::make_shared<NoteEditing>(Token{}, platform);
}

NoteEditing::NoteEditing(Token, platform::Platform platform)
    : platform_(platform), log_(platform.log, kBundleIdentifier, "notes") {}

// A child is visited when the walk first looks at it. A later listing of it
// (a second time among the children, or under itself or its descendants) is
// passed over, so it makes no second note and no second descent. When the
// budget runs out the walk ends with the notes found so far: the ones further
// on, and a field or box after them, are not seen.
NoteEditing::Scan::Scan(const AXUIElement& root) : scan_(root, noteAttributes(), kMaxDepth, kNoteWalkBudget) {}

bool NoteEditing::Scan::step(const std::function<bool()>& more) {
  return scan_.step([this](const TreeScan::Level& level, std::size_t i,
                           const TreeScan::Values& values) { return visit(level, i, values); },
                    more);
}

Visit NoteEditing::Scan::visit(const TreeScan::Level& level, std::size_t i, const TreeScan::Values& values) {
  const int depth = level.depth + 1;
  const auto role = TreeScan::get<std::string>(values, kRole);

  // A More button's sibling is the next child not met before, the element
  // the walk enters right after it; the button holds nothing of interest
  // and is not descended into.
  if (pending_) {
    if (pending_->depth == depth && pending_->parent == level.parent) {
      std::optional<std::string> title;
      if (role == ax::role::kStaticText) title = TreeScan::get<std::string>(values, kDescription);
      found_.notes.push_back(Note{pending_->button, pending_->offset, title});
    }
    pending_.reset();
  }

  if (isButton(values, "More")) {
    // The offset is measured from the top of the element whose child the
    // button is.
    std::optional<double> offset;
    const auto parentFrame = TreeScan::frame(level.parentValues, kFrame);
    const auto frame = TreeScan::frame(values, kFrame);
    if (parentFrame && frame) offset = frame->minY() - parentFrame->minY();
    pending_ = Pending{level.children[i], level.parent, depth, offset};
    return Visit::Pass;
  }

  if (role == ax::role::kTextArea || role == ax::role::kTextField) {
    if (TreeScan::get<bool>(values, kFocused) == true) focusedIndex_ = static_cast<int>(found_.notes.size());
    return Visit::Pass;
  }
  if (role == ax::role::kCheckBox && TreeScan::get<std::string>(values, kDescription) == "Add Tag") {
    tagIndex_ = static_cast<int>(found_.notes.size());
    return Visit::Pass;
  }
  return Visit::Descend;
}

NoteEditing::Notes NoteEditing::Scan::result() const {
  Notes notes = found_;
  notes.edited = focusedIndex_ ? focusedIndex_ : tagIndex_;
  return notes;
}

NoteEditing::Notes NoteEditing::notes(const AXUIElement& root) {
  Scan scan(root);
  scan.step([] { return true; });
  return scan.result();
}

std::optional<NoteEditing::State> NoteEditing::stateOf(const Notes& found) {
  if (!found.edited || *found.edited < 1) return std::nullopt;
  const Note& note = found.notes[static_cast<std::size_t>(*found.edited - 1)];
  return State{note.button, note.offset, *found.edited, note.title};
}

std::optional<NoteEditing::State> NoteEditing::editingState(const AXUIElement& app) const {
  auto focused = app.element(ax::kFocusedUIElement);
  if (!focused) return std::nullopt;

  return editingStateOf(*focused).value_or(std::nullopt);
}

std::optional<std::optional<NoteEditing::State>> NoteEditing::editingStateOf(const AXUIElement& focused) {
  // Only the presence of a selection matters: it shows that the focus is in
  // editable text.
  const auto selection = focused.hasValueIfAnswered(ax::kSelectedTextRange);
  if (!selection) return std::nullopt;
  if (!*selection) return std::optional<State>();
  Scan scan(focused);
  scan.step([] { return true; });
  // A note found among the elements that answered is a note; that none is
  // being edited can be told only by a walk with no question refused.
  auto state = stateOf(scan.result());
  if (!state && scan.refused()) return std::nullopt;
  return state;
}

std::optional<NoteEditing::Found> NoteEditing::find(const State& state, const std::vector<Note>& notes) {
  if (notes.empty()) return std::nullopt;

  for (const auto& note : notes) {
    if (note.button == state.button) return Found{state.button, "reference"};
  }

  if (state.offset) {
    const Note* closest = nullptr;
    double closestDistance = 0;
    for (const auto& note : notes) {
      if (!note.offset) continue;
      double distance = std::fabs(*note.offset - *state.offset);
      if (!closest || distance < closestDistance) {
        closest = &note;
        closestDistance = distance;
      }
    }
    if (closest && closestDistance < 10) return Found{closest->button, "position"};
  }

  {
    const Note* nearest = nullptr;
    long nearestDistance = 0;
    for (std::size_t i = 0; i < notes.size(); ++i) {
      if (notes[i].title != state.title) continue;
      long distance = std::labs(static_cast<long>(i) + 1 - state.index);
      if (!nearest || distance < nearestDistance) {
        nearest = &notes[i];
        nearestDistance = distance;
      }
    }
    if (nearest) return Found{nearest->button, "title"};
  }

  if (state.index >= 1 && static_cast<std::size_t>(state.index) <= notes.size()) {
    return Found{notes[static_cast<std::size_t>(state.index - 1)].button, "index"};
  }
  return std::nullopt;
}

void NoteEditing::restore(const State& state, const AXUIElement& window) {
  if (auto current = resuming_.lock(); current && current->state.button == state.button) return;
  auto resume = std::make_shared<Resume>(Resume{state, window, std::nullopt, std::nullopt, nullptr, std::nullopt, 0});
  resuming_ = resume;
  // The recorded button, asked directly: while it is still a More button
  // followed by a sibling, in the window of this restore, it is found by
  // reference without a walk of the window. The reader may have rebuilt its
  // notes since the click and reused the button in another window or a
  // panel; pressing it there would put another note, or none, into editing.
  // One question a block.
  const auto read = state.button.values({ax::kRole, ax::kDescription, ax::kParent, ax::kWindow});
  const auto parentElement = TreeScan::get<platform::Element>(read, 2);
  if (!isButton(read, "More") || !parentElement) return scanWindow(resume);
  const AXUIElement parent = state.button.other(*parentElement);
  if (const auto held = TreeScan::get<platform::Element>(read, 3)) {
    if (state.button.other(*held) != window) return scanWindow(resume);
    platform_.mainQueue.async([weak = weak_from_this(), resume, parent] {
      if (auto self = weak.lock()) self->checkSiblings(resume, parent);
    });
    return;
  }
  platform_.mainQueue.async([weak = weak_from_this(), resume, parent] {
    if (auto self = weak.lock()) self->climbToWindow(resume, parent, parent, 1);
  });
}

// A reader that does not tell an element's window is asked for the chain
// of parents instead, one element a block, up to the first window. The
// source window is known by equality, without a question, and counts only
// when it is at most kMaxDepth levels above the button. Another window, the
// top of the chain, or a chain that goes on (or loops) beyond that bound:
// the button is not in the source window. An element of a sheet reaches the
// sheet's window; one of a panel reaches the panel, another window.
void NoteEditing::climbToWindow(const std::shared_ptr<Resume>& resume, const AXUIElement& parent,
                                const AXUIElement& element, int level) {
  if (element == resume->window) return checkSiblings(resume, parent);
  if (level >= kMaxDepth) return scanWindow(resume);
  const auto read = element.values({ax::kRole, ax::kParent});
  const auto next = TreeScan::get<platform::Element>(read, 1);
  if (TreeScan::get<std::string>(read, 0) == ax::role::kWindow || !next) {
    platform_.mainQueue.async([weak = weak_from_this(), resume] {
      if (auto self = weak.lock()) self->scanWindow(resume);
    });
    return;
  }
  platform_.mainQueue.async([weak = weak_from_this(), resume, parent, next = element.other(*next), level] {
    if (auto self = weak.lock()) self->climbToWindow(resume, parent, next, level + 1);
  });
}

// The recorded button is a note's while a sibling follows it.
void NoteEditing::checkSiblings(const std::shared_ptr<Resume>& resume, const AXUIElement& parent) {
  const auto siblings = parent.children();
  const auto at = std::find(siblings.begin(), siblings.end(), resume->state.button);
  if (at == siblings.end() || std::next(at) == siblings.end()) return scanWindow(resume);
  platform_.mainQueue.async([weak = weak_from_this(), resume] {
    if (auto self = weak.lock()) self->pressMore(resume, resume->state.button, "reference");
  });
}

// In a window larger than the walk's budget the notes further on are not
// found: the recorded note, if it is one of them, is not found (or another
// note passes for it by offset, title or index).
void NoteEditing::scanWindow(const std::shared_ptr<Resume>& resume) {
  if (!resume->notes) resume->notes.emplace(resume->window);
  if (!resume->notes->step(StepTimer(platform_.eventTaps))) {
    platform_.mainQueue.async([weak = weak_from_this(), resume] {
      if (auto self = weak.lock()) self->scanWindow(resume);
    });
    return;
  }
  auto found = find(resume->state, resume->notes->result().notes);
  resume->notes.reset();
  if (!found) {
    log_.error("note not found, cannot resume editing");
    return;
  }
  pressMore(resume, found->button, found->method);
}

void NoteEditing::pressMore(const std::shared_ptr<Resume>& resume, const AXUIElement& more, const std::string& method) {
  log_.info("found note %{public}s by %{public}s", {titleOrUnknown(resume->state.title), method});
  resume->more = more;
  more.performAction(ax::kPress);
  platform_.mainQueue.asyncAfter(kMoreToEdit, [weak = weak_from_this(), resume] {
    if (auto self = weak.lock()) self->pressEdit(resume);
  });
}

// Pressing More brings up the Edit button; pressing Edit resumes editing and
// takes the button away, so its disappearance is the sign of success. The
// button pressed last is asked first; once it has gone, only the places near
// the note are searched for another.
void NoteEditing::pressEdit(const std::shared_ptr<Resume>& resume) {
  resume->attempts += 1;
  if (resume->edit && isButton(resume->edit->values({ax::kRole, ax::kDescription}), "Edit")) {
    finish(resume);
    return;
  }
  const bool first = !resume->edit;
  resume->edit.reset();
  resume->search = std::make_shared<EditSearch>(resume->window, resume->more, first);
  searchEdit(resume);
}

void NoteEditing::searchEdit(const std::shared_ptr<Resume>& resume) {
  if (!resume->search->step(StepTimer(platform_.eventTaps))) {
    platform_.mainQueue.async([weak = weak_from_this(), resume] {
      if (auto self = weak.lock()) self->searchEdit(resume);
    });
    return;
  }
  resume->edit = std::move(resume->search->found);
  resume->search.reset();
  finish(resume);
}

void NoteEditing::finish(const std::shared_ptr<Resume>& resume) {
  if (resume->edit) {
    if (resume->attempts < kMaxEditPresses) {
      resume->edit->performAction(ax::kPress);
      platform_.mainQueue.asyncAfter(kEditToCheck, [weak = weak_from_this(), resume] {
        if (auto self = weak.lock()) self->pressEdit(resume);
      });
    } else {
      log_.error("Edit button does not respond, cannot resume editing");
    }
    return;
  }
  if (resume->attempts < 2) {
    log_.error("Edit button not found, cannot resume editing");
  } else {
    log_.info("resumed editing: %{public}s", {titleOrUnknown(resume->state.title)});
  }
}

}  // namespace orsolin
