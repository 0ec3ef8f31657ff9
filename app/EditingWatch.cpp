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
    : platform_(platform), ax(ax), log(platform.log, kBundleIdentifier, "watch") {}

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
    for (std::string_view notification : kNotifications) {
      error = accessibility.observerAddNotification(*created, app.ref(), notification);
      if (error == platform::kAXErrorNotificationAlreadyRegistered) error = platform::kAXErrorSuccess;
      if (error != platform::kAXErrorSuccess) break;
    }
  }
  // Without every notification a walk's answer could be out of date
  // without the watch knowing: the callback keeps asking for itself.
  if (error != platform::kAXErrorSuccess || !created) {
    log.error("cannot watch the reader's focus (error %{public}s)", {std::to_string(error)});
    refused = true;
    return;
  }
  accessibility.observerAddToMainRunLoop(created);
  observer = std::move(created);
  changed();
}

void EditingWatch::stop() {
  refused = false;
  if (!observer) return;
  platform_.accessibility.observerRemoveFromMainRunLoop(*observer);
  observer.reset();
  ++generation;
  walk.reset();
  result.reset();
}

EditingWatch::Answer EditingWatch::answer(std::int32_t pid, const platform::Element& focused) const {
  if (!observer || pid != pid_ || !result || !(result->focused == focused)) return Answer::Unknown;
  return result->edited ? Answer::Note : Answer::NoNote;
}

std::optional<std::optional<NoteEditing::State>> EditingWatch::editingState(std::int32_t pid,
                                                                            const platform::Element& focused) const {
  if (answer(pid, focused) == Answer::Unknown) return std::nullopt;
  return result->edited;
}

// Any notification makes the answer in hand, and the walk under way, out of
// date: a new walk starts at the next step. A burst of notifications queues
// one step.
void EditingWatch::changed() {
  ++generation;
  walk.reset();
  result.reset();
  queueStep();
}

void EditingWatch::queueStep() {
  if (stepQueued) return;
  stepQueued = true;
  platform_.mainQueue.async([weak = weak_from_this()] {
    if (auto self = weak.lock()) {
      self->stepQueued = false;
      self->scanStep();
    }
  });
}

void EditingWatch::scanStep() {
  if (!observer) return;
  bool unanswered = false;
  {
    CallbackAccessibility::Scope scope(ax, kUnlimitedQuestions);
    if (!walk) {
      const auto app = AXUIElement::application(platform_.accessibility, pid_);
      const auto focused = app.elementIfAnswered("AXFocusedUIElement");
      if (!focused) {
        unanswered = true;
      } else if (!*focused) {
        result = Result{platform::Element{}, std::nullopt};
        return;
      } else {
        // Without a selection the focus is not in editable text: no note.
        const AXUIElement& element = **focused;
        walk = Walk{element.ref(), std::nullopt};
        if (element.hasValue("AXSelectedTextRange")) walk->notes.emplace(element);
      }
    } else if (walk->notes) {
      walk->notes->step(NoteEditing::kStepElements);
    }
    unanswered = unanswered || ax.gaveUp();
  }

  if (unanswered) {
    // The reader is busy: the answer stays unknown until a later walk,
    // unless a notification starts one sooner.
    walk.reset();
    platform_.mainQueue.asyncAfter(kRetryDelay, [weak = weak_from_this(), at = generation] {
      auto self = weak.lock();
      if (self && self->generation == at && !self->result && !self->walk) self->queueStep();
    });
    return;
  }
  if (walk->notes && !walk->notes->done()) {
    queueStep();
    return;
  }
  // A walk that ran out of budget has not seen the whole focused element.
  if (!walk->notes || !walk->notes->exhausted()) {
    std::optional<NoteEditing::State> edited;
    if (walk->notes) edited = NoteEditing::stateOf(walk->notes->result());
    result = Result{walk->focused, std::move(edited)};
  }
  walk.reset();
}

}  // namespace orsolin
