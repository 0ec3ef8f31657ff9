#include "app/EditingWatch.h"

#include <climits>
#include <string>

#include "app/Bundle.h"

namespace orsolin {

namespace {

// A step asks as many questions as its elements need: the walk's steps are
// bounded by elements, and the scope only tells whether the reader answered.
constexpr int kUnlimitedQuestions = INT_MAX;

}  // namespace

std::shared_ptr<EditingWatch> EditingWatch::create(platform::Platform platform, CallbackAccessibility& ax) {
  return std::make_shared<EditingWatch>(Token{}, platform, ax);
}

EditingWatch::EditingWatch(Token, platform::Platform platform, CallbackAccessibility& ax)
    : platform_(platform), ax_(ax), log_(platform.log, kBundleIdentifier, "watch") {}

void EditingWatch::follow(std::int32_t pid) {
  if (tried(pid)) return;
  stop();
  pid_ = pid;
  auto& accessibility = platform_.accessibility;
  std::shared_ptr<platform::Observer> created;
  auto onNotification = [weak = weak_from_this()](const platform::Element&, std::string_view) {
    if (auto self = weak.lock()) self->changed();
  };
  platform::AXError error = accessibility.observerCreate(pid, onNotification, created);
  if (error == platform::kAXErrorSuccess && created) {
    const auto app = AXUIElement::application(accessibility, pid);
    for (AXNotification notification : kNotifications) {
      error = app.addNotification(*created, notification);
      if (error != platform::kAXErrorSuccess) break;
    }
  }
  // Without every notification a walk's answer could be out of date
  // without the watch knowing: the callback keeps asking for itself.
  if (error != platform::kAXErrorSuccess || !created) {
    log_.error("cannot watch the reader's focus (error %{public}s)", {std::to_string(error)});
    refused_ = true;
    return;
  }
  accessibility.observerAddToMainRunLoop(created);
  observer_ = std::move(created);
  changed();
}

void EditingWatch::stop() {
  refused_ = false;
  if (!observer_) return;
  platform_.accessibility.observerRemoveFromMainRunLoop(*observer_);
  observer_.reset();
  ++generation_;
  walk_.reset();
  result_.reset();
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

// Any notification makes the answer in hand, and the walk under way, out of
// date: a new walk starts at the next step. A burst of notifications queues
// one step.
void EditingWatch::changed() {
  ++generation_;
  walk_.reset();
  result_.reset();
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

void EditingWatch::scanStep() {
  if (!observer_) return;
  bool unanswered = false;
  {
    CallbackAccessibility::Scope scope(ax_, kUnlimitedQuestions);
    if (!walk_) {
      const auto app = AXUIElement::application(platform_.accessibility, pid_);
      const auto focused = app.elementIfAnswered(kAXFocusedUIElementAttribute);
      if (!focused) {
        unanswered = true;
      } else if (!*focused) {
        result_ = Result{AXUIElement(platform_.accessibility, platform::Element{}), std::nullopt};
        return;
      } else {
        // Without a selection the focus is not in editable text: no note.
        const AXUIElement& element = **focused;
        walk_ = Walk{element, std::nullopt};
        if (element.hasValue(kAXSelectedTextRangeAttribute)) walk_->notes.emplace(element);
      }
    } else if (walk_->notes) {
      walk_->notes->step(NoteEditing::kStepElements);
    }
    unanswered = unanswered || ax_.gaveUp();
  }

  if (unanswered) {
    // The reader is busy: the answer stays unknown until a later walk,
    // unless a notification starts one sooner.
    walk_.reset();
    platform_.mainQueue.asyncAfter(kRetryDelay, [weak = weak_from_this(), at = generation_] {
      auto self = weak.lock();
      if (self && self->generation_ == at && !self->result_ && !self->walk_) self->queueStep();
    });
    return;
  }
  if (walk_->notes && !walk_->notes->done()) {
    queueStep();
    return;
  }
  // A walk that ran out of budget has not seen the whole focused element.
  if (!walk_->notes || !walk_->notes->exhausted()) {
    std::optional<NoteEditing::State> edited;
    if (walk_->notes) edited = NoteEditing::stateOf(walk_->notes->result());
    result_ = Result{walk_->focused, std::move(edited)};
  }
  walk_.reset();
}

}  // namespace orsolin
