// Note editing: records which note of the reader was being edited when a link
// was followed out of it, and puts that note back into editing afterwards.
//
// A note in the reader's tree is a "More" button with a following sibling
// (a static text there holds the note's title); the note being edited is the
// one whose More button comes last before the focused text area or text field,
// or before an "Add Tag" check box.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AXUIElement.h"
#include "app/TreeWalk.h"
#include "platform/Platform.h"

namespace orsolin {

class NoteEditing : public std::enable_shared_from_this<NoteEditing> {
  struct Token {
    explicit Token() = default;
  };

 public:
  // One note found in the tree. Built only by notes(root).
  struct Note {
    AXUIElement button;                // its "More" button
    std::optional<double> offset;      // button top minus its parent's top, in points
    std::optional<std::string> title;  // description of the static text after the button
  };

  // The note being edited at the moment of a click.
  struct State {
    AXUIElement button;
    std::optional<double> offset;
    int index = 1;  // 1-based position among all notes, in tree order
    std::optional<std::string> title;
  };

  // What one walk of a subtree found: the notes in tree order, and the
  // 1-based number of the note being edited (0 when no note precedes the
  // field), when a focused field or an "Add Tag" box was met.
  struct Notes {
    std::vector<Note> notes;
    std::optional<int> edited;
  };

  // A note matched again after the tree was rebuilt, and by which rule:
  // "reference", "position", "title" or "index".
  struct Found {
    AXUIElement button;
    std::string method;
  };

  // How many elements the note walk (notes()) may visit, the root included.
  // The walk runs inside the tap callback for a paste, and in main-queue
  // steps over the focused element or the whole window, at a few calls per
  // element. The reader's windows hold some hundreds of elements, long
  // publications some thousands: twice the 5,000 of the largest window
  // planned for leaves them ample room, while a tree of any size gives the
  // user's clicks and keys back after at most this many elements. Notes
  // beyond the budget are not found.
  static constexpr std::size_t kNoteWalkBudget = 10'000;
  // How many elements one search for the Edit button may visit. It starts at
  // the window and walks it up to the Edit button, which the reader shows
  // late in the window, so it covers a whole window like the note walk; an
  // Edit button beyond the budget is not found.
  static constexpr std::size_t kEditSearchBudget = 10'000;

  // The note walk of notes(), in steps of any size (see TreeScan): the same
  // elements in the same order, the same result. One exchange with the
  // reader per element.
  class Scan {
   public:
    explicit Scan(const AXUIElement& root);
    // Looks at elements while `more()` answers true; answers whether the
    // walk is over.
    bool step(const std::function<bool()>& more);
    bool done() const { return scan_.done(); }
    // The walk ended at its budget, with elements unseen.
    bool exhausted() const { return scan_.exhausted(); }
    // The reader refused a question of the walk: no answer can be taken
    // from it (see TreeScan::refused).
    bool refused() const { return scan_.refused(); }
    // What the walk found so far (all of it once done).
    Notes result() const;

   private:
    Visit visit(const TreeScan::Level& level, std::size_t index, const TreeScan::Values& values);

    TreeScan scan_;
    Notes found_;
    std::optional<int> focusedIndex_;
    std::optional<int> tagIndex_;
    // A More button whose note is made when the next element of its level
    // comes (its title is that element's), and dropped when the level ends
    // first.
    struct Pending {
      AXUIElement button;
      AXUIElement parent;
      int depth = 0;
      std::optional<double> offset;
    };
    std::optional<Pending> pending_;
  };

  // Delayed steps of restore() hold the object weakly, so it lives in a shared_ptr.
  static std::shared_ptr<NoteEditing> create(platform::Platform platform);
  NoteEditing(Token, platform::Platform platform);

  // The state of the note being edited in the reader, or absent. Runs inside
  // the tap callback: reads only, bounded by the depth and the budget of the
  // walk.
  std::optional<State> editingState(const AXUIElement& app) const;
  // The same for the reader's focused element `focused`: the note being
  // edited or none, or absent when that cannot be told: the reader refused
  // a question about `focused`, or one of the walk below it that found no
  // note (the permission gone, no answer in time, the element gone). A
  // refusal is no answer.
  static std::optional<std::optional<State>> editingStateOf(const AXUIElement& focused);
  // The note being edited among `found`, if any.
  static std::optional<State> stateOf(const Notes& found);

  // Finds the recorded note, presses its More button and then its Edit
  // button until editing has resumed. Each outcome is logged. The recorded
  // More button is asked first; only when it has gone, or is no longer in
  // `window`, are the notes of `window` walked, in time-bounded main-queue
  // steps. Nothing outside `window` is pressed. A restore of the note that a
  // restore under way is resuming does nothing.
  void restore(const State& state, const AXUIElement& window);

  // The notes under `root`, depth first, and the edited one. Each element is
  // looked at once, however often the reader lists it, and at most
  // kNoteWalkBudget of them.
  static Notes notes(const AXUIElement& root);
  // The note of `notes` that best matches `state`, or absent.
  static std::optional<Found> find(const State& state, const std::vector<Note>& notes);

 private:
  struct Resume;
  struct EditSearch;
  void climbToWindow(const std::shared_ptr<Resume>& resume, const AXUIElement& parent, const AXUIElement& element,
                     int level);
  void checkSiblings(const std::shared_ptr<Resume>& resume, const AXUIElement& parent);
  void scanWindow(const std::shared_ptr<Resume>& resume);
  void pressMore(const std::shared_ptr<Resume>& resume, const AXUIElement& more, const std::string& method);
  void pressEdit(const std::shared_ptr<Resume>& resume);
  void searchEdit(const std::shared_ptr<Resume>& resume);
  void finish(const std::shared_ptr<Resume>& resume);

  platform::Platform platform_;
  platform::Logger log_;
  // The restore under way, if any.
  std::weak_ptr<Resume> resuming_;
};

}  // namespace orsolin
