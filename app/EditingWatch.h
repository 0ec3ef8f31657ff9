// The editing watch: keeps, outside the tap callback, an answer to the
// question a paste must settle inside it: is a note of the reader being
// edited under the element that has the focus?
//
// The watch registers for the reader's focus changes and for the elements it
// creates and destroys (a note's editing field or "Add Tag" box appears and
// goes away with an element). After each notification it walks the focused
// element again, in main-queue steps of a few elements, and keeps the answer
// with the element it is about. The callback then confirms the answer by the
// focused element it reads anyway: the same element, and no notification
// since the walk began. Anything else (a walk not finished, cut short by its
// budget or by a reader that did not answer, a registration that failed)
// leaves the question open.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "app/AXUIElement.h"
#include "app/CallbackAccessibility.h"
#include "app/NoteEditing.h"
#include "platform/Platform.h"

namespace orsolin {

class EditingWatch : public std::enable_shared_from_this<EditingWatch> {
  struct Token {
    explicit Token() = default;
  };

 public:
  // The notifications that can change the answer.
  static constexpr std::array<AXNotification, 3> kNotifications{
      kAXFocusedUIElementChangedNotification, kAXCreatedNotification, kAXUIElementDestroyedNotification};
  // A walk cut short by a reader that did not answer is tried again after
  // this many seconds.
  static constexpr double kRetryDelay = 1.0;

  // `ax` is the interface of `platform`: each step asks through a scope of
  // its own to learn whether the reader answered every question.
  static std::shared_ptr<EditingWatch> create(platform::Platform platform, CallbackAccessibility& ax_);
  EditingWatch(Token, platform::Platform platform, CallbackAccessibility& ax_);

  // Follows the reader with process identifier `pid`: registers for its
  // notifications and walks its focused element. Nothing happens when it
  // has tried that process already (see tried()). Main queue only, never in the callback.
  void follow(std::int32_t pid);
  // Stops following (the permission is gone); the next follow() tries
  // again.
  void stop();
  bool follows(std::int32_t pid) const { return observer_ && pid_ == pid; }
  // Whether follow(pid) has been done: the process is followed, or it
  // refused the registration (which is not tried again for that process
  // until stop()).
  bool tried(std::int32_t pid) const { return pid_ == pid && (observer_ || refused_); }

  enum class Answer {
    Unknown,  // the watch cannot tell: leave it to the callback
    NoNote,   // no note is edited under `focused`
    Note,     // a note is edited under `focused`
  };
  // The answer for the reader with `pid` whose focused element is
  // `focused`. Asks nothing: the callback read `focused` itself.
  Answer answer(std::int32_t pid, const AXUIElement& focused) const;
  // The note being edited under `focused` (or none), when the watch knows.
  std::optional<std::optional<NoteEditing::State>> editingState(std::int32_t pid, const AXUIElement& focused) const;

 private:
  void changed();
  void queueStep();
  void scanStep();

  platform::Platform platform_;
  CallbackAccessibility& ax_;
  platform::Logger log_;
  std::shared_ptr<platform::Observer> observer_;
  std::int32_t pid_ = 0;
  bool refused_ = false;
  // Counts the notifications: a walk is good only while none arrives.
  std::uint64_t generation_ = 0;
  bool stepQueued_ = false;
  struct Walk {
    AXUIElement focused;
    std::optional<NoteEditing::Scan> notes;  // absent: no selection, no note
  };
  std::optional<Walk> walk_;
  struct Result {
    AXUIElement focused;  // a null element: the reader had no focused element
    std::optional<NoteEditing::State> edited;
  };
  std::optional<Result> result_;
};

}  // namespace orsolin
