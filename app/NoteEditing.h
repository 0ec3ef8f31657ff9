// Note editing: records which note of the reader was being edited when a link
// was followed out of it, and puts that note back into editing afterwards.
//
// A note in the reader's tree is a "More" button with a following sibling
// (a static text there holds the note's title); the note being edited is the
// one whose More button comes last before the focused text area or text field,
// or before an "Add Tag" check box.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AXUIElement.h"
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

  // Delayed steps of restore() hold the object, so it lives in a shared_ptr.
  static std::shared_ptr<NoteEditing> create(platform::Platform platform);
  NoteEditing(Token, platform::Platform platform);

  // The state of the note being edited in the reader, or absent. Runs inside
  // the tap callback: reads only, bounded by the depth of the walk.
  std::optional<State> editingState(const AXUIElement& app) const;

  // Finds the recorded note among the notes of `window`, presses its More
  // button and then its Edit button until editing has resumed. Each outcome
  // is logged.
  void restore(const State& state, const AXUIElement& window);

  // The notes under `root`, depth first, and the edited one.
  static Notes notes(const AXUIElement& root);
  // The note of `notes` that best matches `state`, or absent.
  static std::optional<Found> find(const State& state, const std::vector<Note>& notes);

 private:
  struct Resume;
  void pressEdit(const std::shared_ptr<Resume>& resume);

  platform::Platform platform_;
  platform::Logger log;
};

}  // namespace orsolin
