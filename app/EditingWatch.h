// The editing watch: keeps, outside the tap callback, an answer to the
// question a paste or an option-click must settle: is a note of the reader
// being edited under the element that has the focus?
//
// The watch registers for the reader's focus changes and for the elements it
// creates and destroys (a note's editing field or "Add Tag" box appears and
// goes away with an element). After each notification it walks the focused
// element again, in time-bounded main-queue steps, and keeps the answer with
// the element it is about. The callback then confirms the answer by the
// focused element it reads anyway: the same element, and no notification
// since the walk began. Anything else (a walk not finished, cut short by its
// budget or by a reader that did not answer, a registration missing) leaves
// the question open.
//
// A handler that needs the answer before the watch has it asks for it
// (request): it waits for the walk under way when that walk is of the same
// element, or the watch starts one of it, so the reader is never walked
// twice for one question.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "app/AXUIElement.h"
#include "app/CallbackAccessibility.h"
#include "app/NoteEditing.h"
#include "platform/AXNames.h"
#include "platform/Platform.h"

namespace orsolin {

class EditingWatch : public std::enable_shared_from_this<EditingWatch> {
  struct Token {
    explicit Token() = default;
  };

 public:
  // The notifications that can change the answer.
  static constexpr std::array<ax::Notification, 3> kNotifications{ax::kFocusedUIElementChanged, ax::kCreated,
                                                                  ax::kUIElementDestroyed};
  // A walk cut short by a reader that did not answer is tried again after
  // this many seconds.
  static constexpr double kRetryDelay = 1.0;
  // A registration the reader did not answer ("cannot complete": busy, at
  // launch for instance) is tried again after the first delay, then after
  // twice as long each time, up to the last.
  static constexpr double kFirstRegistrationRetry = 1.0;
  static constexpr double kLastRegistrationRetry = 30.0;

  // `ax` is the interface of `platform`: each step asks through a scope of
  // its own to learn whether the reader answered every question.
  static std::shared_ptr<EditingWatch> create(platform::Platform platform, CallbackAccessibility& ax_);
  EditingWatch(Token, platform::Platform platform, CallbackAccessibility& ax_);

  // Follows the reader with process identifier `pid`: registers for its
  // notifications and walks its focused element. Nothing happens when it
  // has tried that process already (see tried()). Main queue only, never in
  // the callback.
  void follow(std::int32_t pid);
  // Stops following (the permission is gone); the next follow() tries
  // again.
  void stop();
  bool follows(std::int32_t pid) const { return observer_ && pid_ == pid; }
  // Whether follow(pid) has been done: the process is followed, is to be
  // registered again after a refusal it did not answer, or refused the
  // registration outright (not tried again for that process until stop()).
  bool tried(std::int32_t pid) const { return pid_ == pid && (observer_ || refused_ || retryQueued_); }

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

  // Calls `done` with the answer for `focused` of the reader with `pid` and
  // the state of the note being edited: at once when the watch knows it,
  // else when the walk of `focused` under way, or one started now, is over
  // (Unknown when it is cut short). Main queue only.
  using Done = std::function<void(Answer, std::optional<NoteEditing::State>)>;
  void request(std::int32_t pid, const AXUIElement& focused, Done done);

 private:
  void registerFor(std::int32_t pid);
  void changed();
  void queueStep();
  void scanStep();
  void startWalk(const AXUIElement& focused);
  // Hands the walk's outcome to the handlers waiting for it.
  void answerWaiting(Answer answer, const std::optional<NoteEditing::State>& state);

  platform::Platform platform_;
  CallbackAccessibility& ax_;
  platform::Logger log_;
  std::shared_ptr<platform::Observer> observer_;
  std::int32_t pid_ = 0;
  bool refused_ = false;
  bool retryQueued_ = false;
  double nextRetry_ = kFirstRegistrationRetry;
  // Counts the notifications and stops: a walk is good only while none
  // arrives.
  std::uint64_t generation_ = 0;
  bool stepQueued_ = false;
  struct Walk {
    std::int32_t pid = 0;
    std::optional<AXUIElement> focused;      // absent: the reader's focus, read by the first step
    bool started = false;                    // its selection has been asked
    std::optional<NoteEditing::Scan> notes;  // absent: no selection, no note
    std::uint64_t generation = 0;
  };
  // The walk of the reader's focus to make once the walk under way (one a
  // handler asked for) is over.
  bool rewalk_ = false;
  std::optional<Walk> walk_;
  struct Result {
    AXUIElement focused;  // a null element: the reader had no focused element
    std::optional<NoteEditing::State> edited;
  };
  std::optional<Result> result_;
  std::vector<Done> waiting_;
};

}  // namespace orsolin
