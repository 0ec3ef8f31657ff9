#include "app/NoteEditing.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>

#include "app/Bundle.h"
#include "app/TreeWalk.h"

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

// "AXFocused" as a Boolean: a failed read, no value or another type is absent.
bool isFocused(const AXUIElement& element) { return element.value<bool>(kAXFocusedAttribute) == true; }

std::string titleOrUnknown(const std::optional<std::string>& title) { return title.value_or("?"); }

// The first "Edit" button below the window, depth first, pre-order, no
// deeper than kMaxDepth. When the search budget runs out before one is met,
// there is none, and pressEdit ends the restore as for a missing button:
// "not found" at the first search, "resumed" at a later one.
struct EditSearch {
  explicit EditSearch(const AXUIElement& window) : scan(window, kMaxDepth - 1, NoteEditing::kEditSearchBudget) {}
  bool step(std::size_t elements) {
    return scan.step(elements, [&](const TreeScan::Level& level, std::size_t index) {
      const AXUIElement& element = level.children[index];
      if (!element.isButton("Edit")) return Visit::Descend;
      found = element;
      return Visit::Stop;
    });
  }
  TreeScan scan;
  std::optional<AXUIElement> found;
};

}  // namespace

// One run of the restore: the window, the recorded note, the walk in
// progress and the Edit-button presses so far, shared by every step.
struct NoteEditing::Resume {
  State state;
  AXUIElement window;
  std::optional<Scan> notes;
  std::optional<EditSearch> edit;
  int attempts = 0;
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
NoteEditing::Scan::Scan(const AXUIElement& root) : scan_(root, kMaxDepth, kNoteWalkBudget) {}

bool NoteEditing::Scan::step(std::size_t elements) {
  return scan_.step(elements, [this](const TreeScan::Level& level, std::size_t i) { return visit(level, i); });
}

Visit NoteEditing::Scan::visit(const TreeScan::Level& level, std::size_t i) {
  const auto& children = level.children;
  const AXUIElement& child = children[i];
  const auto role = child.string(kAXRoleAttribute);

  if (role == kAXButtonRole && child.string(kAXDescriptionAttribute) == "More") {
    // The button's sibling is the next child not met before.
    std::size_t n = i + 1;
    while (n < children.size() && scan_.walk().visited(children[n])) ++n;
    if (n < children.size()) {
      const AXUIElement& next = children[n];
      // The offset is measured from the parent's top, read once per parent.
      if (!parentFrame_ || !(parentFrame_->first == level.parent)) {
        parentFrame_.emplace(level.parent, level.parent.frame());
      }
      std::optional<double> offset;
      if (const auto& frame = parentFrame_->second) {
        if (auto buttonFrame = child.frame()) offset = buttonFrame->minY() - frame->minY();
      }
      std::optional<std::string> title;
      if (next.string(kAXRoleAttribute) == kAXStaticTextRole) title = next.string(kAXDescriptionAttribute);
      found_.notes.push_back(Note{child, offset, title});
      // The sibling after the button is examined on its own turn like any
      // other child; the More button itself holds nothing of interest.
      return Visit::Pass;
    }
  }

  if (role == kAXTextAreaRole || role == kAXTextFieldRole) {
    if (isFocused(child)) focusedIndex_ = static_cast<int>(found_.notes.size());
    return Visit::Pass;
  }
  if (role == kAXCheckBoxRole && child.string(kAXDescriptionAttribute) == "Add Tag") {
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
  while (!scan.step(static_cast<std::size_t>(-1))) {
  }
  return scan.result();
}

std::optional<NoteEditing::State> NoteEditing::stateOf(const Notes& found) {
  if (!found.edited || *found.edited < 1) return std::nullopt;
  const Note& note = found.notes[static_cast<std::size_t>(*found.edited - 1)];
  return State{note.button, note.offset, *found.edited, note.title};
}

std::optional<NoteEditing::State> NoteEditing::editingState(const AXUIElement& app) const {
  auto focused = app.element(kAXFocusedUIElementAttribute);
  if (!focused) return std::nullopt;

  // Only the presence of a selection matters: it shows that the focus is in
  // editable text.
  if (!focused->hasValue(kAXSelectedTextRangeAttribute)) return std::nullopt;
  return stateOf(notes(*focused));
}

void NoteEditing::editingStateInSteps(const AXUIElement& focused, std::function<void(std::optional<State>)> done) {
  if (!focused.hasValue(kAXSelectedTextRangeAttribute)) {
    done(std::nullopt);
    return;
  }
  scanFocus(std::make_shared<Scan>(focused), std::move(done));
}

void NoteEditing::scanFocus(const std::shared_ptr<Scan>& scan, std::function<void(std::optional<State>)> done) {
  if (!scan->step(kStepElements)) {
    platform_.mainQueue.async([weak = weak_from_this(), scan, done = std::move(done)]() mutable {
      if (auto self = weak.lock()) self->scanFocus(scan, std::move(done));
    });
    return;
  }
  done(stateOf(scan->result()));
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
  auto resume = std::make_shared<Resume>(Resume{state, window, std::nullopt, std::nullopt, 0});
  scanWindow(resume);
}

// In a window larger than the walk's budget the notes further on are not
// found: the recorded note, if it is one of them, is not found (or another
// note passes for it by offset, title or index).
void NoteEditing::scanWindow(const std::shared_ptr<Resume>& resume) {
  if (!resume->notes) resume->notes.emplace(resume->window);
  if (!resume->notes->step(kStepElements)) {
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
  log_.info("found note %{public}s by %{public}s", {titleOrUnknown(resume->state.title), found->method});
  found->button.performAction(kAXPressAction);
  platform_.mainQueue.asyncAfter(kMoreToEdit, [weak = weak_from_this(), resume] {
    if (auto self = weak.lock()) self->pressEdit(resume);
  });
}

// Pressing More brings up the Edit button; pressing Edit resumes editing and
// takes the button away, so its disappearance is the sign of success.
void NoteEditing::pressEdit(const std::shared_ptr<Resume>& resume) {
  resume->attempts += 1;
  resume->edit.emplace(resume->window);
  searchEdit(resume);
}

void NoteEditing::searchEdit(const std::shared_ptr<Resume>& resume) {
  if (!resume->edit->step(kStepElements)) {
    platform_.mainQueue.async([weak = weak_from_this(), resume] {
      if (auto self = weak.lock()) self->searchEdit(resume);
    });
    return;
  }
  auto edit = std::move(resume->edit->found);
  resume->edit.reset();
  if (edit) {
    if (resume->attempts < kMaxEditPresses) {
      edit->performAction(kAXPressAction);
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
