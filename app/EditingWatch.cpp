#include "app/EditingWatch.h"

#include <algorithm>
#include <climits>
#include <string>

#include "app/Bundle.h"
#include "app/TreeWalk.h"
#include "platform/AXNames.h"

namespace orsolin {

std::shared_ptr<EditingWatch> EditingWatch::create(platform::Platform platform, CallbackAccessibility& ax) {
  return std::make_shared<EditingWatch>(Token{}, platform, ax);
}

EditingWatch::EditingWatch(Token, platform::Platform platform, CallbackAccessibility& ax)
    : platform_(platform), ax_(ax), log_(platform.log, kBundleIdentifier, "watch") {}

void EditingWatch::follow(std::int32_t pid) {
  if (tried(pid)) return;
  stop();
  pid_ = pid;
  registerFor(pid);
}

void EditingWatch::registerFor(std::int32_t pid) {
  auto& accessibility = platform_.accessibility;
  std::shared_ptr<platform::Observer> created;
  auto onNotification = [weak = weak_from_this()](const platform::Element&, std::string_view) {
    if (auto self = weak.lock()) self->changed();
  };
  platform::AXError error = accessibility.observerCreate(pid, onNotification, created);
  if (error == platform::kAXErrorSuccess && created) {
    const auto app = AXUIElement::application(accessibility, pid);
    for (ax::Notification notification : kNotifications) {
      error = app.addNotification(*created, notification);
      if (error != platform::kAXErrorSuccess) break;
    }
  }
  // Without every notification a walk's answer could be out of date
  // without the watch knowing: the handlers ask for themselves.
  if (error != platform::kAXErrorSuccess || !created) {
    if (error != platform::kAXErrorCannotComplete) {
      log_.error("cannot watch the reader's focus (error %{public}s)", {std::to_string(error)});
      refused_ = true;
      return;
    }
    // A reader too busy to answer now may answer later.
    const double delay = nextRetry_;
    nextRetry_ = std::min(nextRetry_ * 2, kLastRegistrationRetry);
    log_.error("cannot watch the reader's focus (error %{public}s), trying again in %{public}s s",
               {std::to_string(error), std::to_string(static_cast<int>(delay))});
    retryQueued_ = true;
    platform_.mainQueue.asyncAfter(delay, [weak = weak_from_this(), pid, at = generation_] {
      auto self = weak.lock();
      if (!self || self->generation_ != at || self->pid_ != pid) return;
      self->retryQueued_ = false;
      self->registerFor(pid);
    });
    return;
  }
  accessibility.observerAddToMainRunLoop(created);
  observer_ = std::move(created);
  nextRetry_ = kFirstRegistrationRetry;
  changed();
}

void EditingWatch::stop() {
  refused_ = false;
  retryQueued_ = false;
  nextRetry_ = kFirstRegistrationRetry;
  ++generation_;
  if (observer_) {
    platform_.accessibility.observerRemoveFromMainRunLoop(*observer_);
    observer_.reset();
  }
  walk_.reset();
  result_.reset();
  rewalk_ = false;
  answerWaiting(Answer::Unknown, std::nullopt);
}

EditingWatch::Answer EditingWatch::answer(std::int32_t pid, const AXUIElement& focused) const {
  if (!observer_ || pid != pid_ || !result_ || !(result_->focused == focused)) return Answer::Unknown;
  return result_->edited ? Answer::Note : Answer::NoNote;
}

std::optional<std::optional<NoteEditing::State>> EditingWatch::editingState(std::int32_t pid,
                                                                            const AXUIElement& focused) const {
  if (answer(pid, focused) == Answer::Unknown) return std::nullopt;
  return result_->edited;
}

void EditingWatch::request(std::int32_t pid, const AXUIElement& focused, Done done) {
  if (const Answer known = answer(pid, focused); known != Answer::Unknown) {
    done(known, result_->edited);
    return;
  }
  waiting_.push_back(std::move(done));
  if (walk_ && walk_->pid == pid && walk_->focused == focused) return;
  // The walk under way (of another element, or of a focus not read yet)
  // gives way; it is made again once this one is over.
  if (walk_ && observer_) rewalk_ = true;
  walk_ = Walk{pid, focused, false, std::nullopt, generation_};
  queueStep();
}

// Any notification makes the answer in hand out of date, and a new walk of
// the reader's focus starts at the next step. A walk that handlers wait for
// goes on (they asked about an element, not about the focus of the moment);
// the new walk follows it. A burst of notifications queues one step.
void EditingWatch::changed() {
  ++generation_;
  result_.reset();
  if (walk_ && !waiting_.empty()) {
    rewalk_ = true;
    return;
  }
  walk_ = Walk{pid_, std::nullopt, false, std::nullopt, generation_};
  queueStep();
}

void EditingWatch::queueStep() {
  if (stepQueued_) return;
  stepQueued_ = true;
  platform_.mainQueue.async([weak = weak_from_this()] {
    if (auto self = weak.lock()) {
      self->stepQueued_ = false;
      self->scanStep();
    }
  });
}

void EditingWatch::answerWaiting(Answer answer, const std::optional<NoteEditing::State>& state) {
  auto waiting = std::move(waiting_);
  waiting_.clear();
  for (auto& done : waiting) done(answer, state);
}

void EditingWatch::scanStep() {
  if (!walk_) return;
  bool unanswered = false;
  bool noFocus = false;
  bool pending = false;  // the walk goes on at the next step
  {
    CallbackAccessibility::Scope scope(ax_, CallbackAccessibility::kNoDeadline, INT_MAX);
    // One question to the reader a step at the start too: the focus, its
    // selection, the focused element itself.
    if (!walk_->focused) {
      const auto app = AXUIElement::application(platform_.accessibility, walk_->pid);
      const auto focused = app.elementIfAnswered(ax::kFocusedUIElement);
      if (!focused) {
        unanswered = true;
      } else if (!*focused) {
        noFocus = true;
      } else {
        walk_->focused = **focused;
        pending = true;
      }
    } else if (!walk_->started) {
      walk_->started = true;
      // Without a selection the focus is not in editable text: no note.
      const auto selection = walk_->focused->hasValueIfAnswered(ax::kSelectedTextRange);
      unanswered = !selection;
      pending = selection.value_or(false);
    } else if (!walk_->notes) {
      walk_->notes.emplace(*walk_->focused);
      pending = true;
    } else {
      walk_->notes->step(StepTimer(platform_.eventTaps));
    }
    // A refused question (the permission gone, the focused element gone)
    // is no answer, as a question the reader did not answer in time.
    unanswered = unanswered || ax_.gaveUp() || (walk_->notes && walk_->notes->refused());
  }

  if (unanswered) {
    // The reader is busy: the answer stays unknown until a later walk,
    // unless a notification starts one sooner.
    answerWaiting(Answer::Unknown, std::nullopt);
    walk_.reset();
    rewalk_ = false;
    if (!observer_) return;
    platform_.mainQueue.asyncAfter(kRetryDelay, [weak = weak_from_this(), at = generation_] {
      auto self = weak.lock();
      if (self && self->generation_ == at && !self->result_ && !self->walk_) self->changed();
    });
    return;
  }
  if (pending || (walk_->notes && !walk_->notes->done())) {
    queueStep();
    return;
  }

  // A walk that ran out of budget has not seen the whole focused element.
  const bool complete = !walk_->notes || !walk_->notes->exhausted();
  std::optional<NoteEditing::State> edited;
  if (walk_->notes) edited = NoteEditing::stateOf(walk_->notes->result());
  const Answer answer = !complete ? Answer::Unknown : edited ? Answer::Note : Answer::NoNote;
  const Walk walk = std::move(*walk_);
  walk_.reset();
  if (observer_ && complete && walk.pid == pid_ && walk.generation == generation_) {
    result_ = Result{noFocus ? AXUIElement(platform_.accessibility, platform::Element{}) : *walk.focused, edited};
  }
  answerWaiting(answer, edited);
  if (rewalk_ || (observer_ && walk.generation != generation_)) {
    rewalk_ = false;
    if (observer_) changed();
  }
}

}  // namespace orsolin
