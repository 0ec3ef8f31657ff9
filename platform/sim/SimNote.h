// A note of the reader: its nodes and its editing state. A note belongs to
// its application (SimApp.h includes this header, and SimNote.cpp includes
// the application's: the application holds the note and its Edit button,
// the note's editing moves the application's focus).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/sim/SimNode.h"

namespace orsolin::sim {

class SimApp;

struct NoteBehaviour {
  bool moreShowsEdit = true;
  // Seconds from the More press to the Edit button.
  double editDelay = 0;
  // Presses of Edit until editing resumes and the button goes away; absent:
  // the button never goes away.
  std::optional<int> editPressesToResume = 1;
};

enum class EditMode {
  TextArea,   // a focused AXTextArea after the note's text
  TextField,  // a focused AXTextField
  TagBox,     // an "Add Tag" check box, no focused field
};

// The nodes of one note, owned by its application (stable address).
struct SimNote {
  std::string id;
  SimNode* more = nullptr;
  SimNode* title = nullptr;
  SimNode* body = nullptr;
  // Parent of the note's nodes.
  SimNode* container = nullptr;
  NoteBehaviour behaviour;

  // A note in `container`: a "More" button `id`+".more", followed by its
  // title `id`+".title" and, when `body` is not empty, the note's text
  // `id`+".body", appended as siblings to the container's children. Held by
  // the container's application (with its default note behaviour), or by
  // the context outside any application.
  static SimNote& add(SimNode& container, std::string id, std::string title, std::string body = {},
                      std::optional<Rect> frame = std::nullopt);

  // Puts the note into editing: the editing field (`id`+".editor") or the
  // tag box (`id`+".tag") is inserted after the note's last node; the focus
  // root (default: the container) gets an "AXSelectedTextRange" when it has
  // none and becomes the application's focused element.
  void startEditing(EditMode mode = EditMode::TextArea, SimNode* focusRoot = nullptr);
  // Removes the field or box; the application's focused element is cleared
  // when it is still this note's focus root.
  void stopEditing();
  bool editing() const { return field != nullptr; }
  // The editing field or tag box while editing.
  SimNode* editor() const { return field; }
  EditMode lastMode() const { return mode; }
  // The Edit button currently shown for this note, if any.
  SimNode* editButton() const;
  std::size_t editPresses() const { return presses; }
  // Replaces the More button by a new node at the same place (the reader
  // rebuilt its note list): an element of the old one equals no node any more.
  SimNode& rebuildButton();
  // The same, but the reader reuses the old button for something it shows
  // elsewhere: the old one moves to `parent` at `index` (SimNode::moveTo,
  // possibly into another window), keeps its name and description, and
  // pressing it no longer does anything for this note. Its elements stay
  // equal to it.
  SimNode& rebuildButton(SimNode& parent, std::size_t index);

  // Internal state of the behaviours.
  SimNode* field = nullptr;
  SimNode* focusRoot = nullptr;
  EditMode mode = EditMode::TextArea;
  std::size_t presses = 0;

 private:
  // A new More button in the old one's place, now this note's; answers the
  // old one, still where it was.
  SimNode* replaceButton();
};

}  // namespace orsolin::sim
