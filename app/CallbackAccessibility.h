// The accessibility interface as the tap callback uses it. The user's event
// waits while the callback asks the reader, so a callback stops asking once
// the time since the event happened (its time stamp) has reached
// kCallbackTime, after kCallbackQuestions questions, and after one question
// that ran into the messaging timeout: every further call fails at once with
// "cannot complete", as the reader's own answer would after the timeout, and
// the handlers fall back as they do for any failed read. Whether a callback
// gave up tells its handler that what it found is incomplete. A main-queue
// step of a long walk asks through a scope of its own, without a limit, to
// learn whether the reader answered. Outside a scope every call goes
// through unchanged.
#pragma once

#include <limits>

#include "platform/Accessibility.h"
#include "platform/Events.h"

namespace orsolin {

class CallbackAccessibility final : public platform::Accessibility {
 public:
  // Questions that reach an application (reads, hit tests, writes,
  // actions) in one callback. A reader answers one in about a millisecond
  // when idle; two dozen keep the user's click or key press within about
  // 25 ms, whatever the size of the reader's tree. Finding a link under the
  // pointer takes about a dozen.
  static constexpr int kCallbackQuestions = 24;
  // How long after an event happened its callback may still ask. A person
  // notices input that lags by more than a few tens of milliseconds, and the
  // system gives up on a tap after about a second; 40 ms asks a reader that
  // answers in a millisecond everything a click or a paste needs, a reader
  // that answers in 150 ms one question. The question under way when the
  // time runs out still finishes: an event waits at most this long plus one
  // answer (at most the messaging timeout).
  static constexpr platform::EventTimestamp kCallbackTime = 40'000'000;  // 40 ms
  static constexpr platform::EventTimestamp kNoDeadline = std::numeric_limits<platform::EventTimestamp>::max();

  // `clock` tells the time of the deadlines.
  CallbackAccessibility(platform::Accessibility& system, platform::EventTaps& clock) : system_(system), clock_(clock) {}

  // One callback (or step): from construction to destruction, a timed-out
  // call, the `questions`-th question or the clock reaching `deadline` ends
  // the asking. Scopes do not nest.
  class Scope {
   public:
    explicit Scope(CallbackAccessibility& ax, platform::EventTimestamp deadline = kNoDeadline,
                   int questions = kCallbackQuestions)
        : ax_(ax) {
      ax_.inCallback_ = true;
      ax_.gaveUp_ = false;
      ax_.questions_ = 0;
      ax_.limit_ = questions;
      ax_.deadline_ = deadline;
    }
    ~Scope() { ax_.inCallback_ = false; }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    CallbackAccessibility& ax_;
  };

  // Whether the current callback has stopped asking (its budget ran out, or
  // an application did not answer in time).
  bool gaveUp() const { return gaveUp_; }

  // Every operation of the interface is written out here, and the class
  // derives from platform::Accessibility itself rather than from a base
  // that forwards: an operation added to the interface leaves this class
  // abstract, and the program does not build until someone decides here
  // whether the new call reaches an application and so counts against the
  // callback's questions and time. A base forwarding the calls that stay in
  // this process would save the one-line forwarders of the second group,
  // but it would take that decision away from the budget (a call its author
  // took for local would pass unasked), and no other decorator of the
  // interface would share it.

  // The calls that reach an application: each goes through ask(), which
  // counts it and refuses it once the callback has given up.
  platform::AXError copyAttributeValue(const platform::Element& element, std::string_view attribute,
                                       std::optional<platform::AXAttributeValue>& value) override;
  platform::AXError copyParameterizedAttributeValue(const platform::Element& element, std::string_view attribute,
                                                    const platform::AXAttributeValue& parameter,
                                                    std::optional<platform::AXAttributeValue>& value) override;
  platform::AXError copyMultipleAttributeValues(
      const platform::Element& element, const std::vector<std::string>& attributes,
      std::vector<std::optional<platform::AXAttributeValue>>& values) override;
  platform::AXError copyElementAtPosition(const platform::Element& application, float x, float y,
                                          std::optional<platform::Element>& element) override;
  platform::AXError setAttributeValue(const platform::Element& element, std::string_view attribute,
                                      const platform::AXAttributeValue& value) override;
  platform::AXError performAction(const platform::Element& element, std::string_view action) override;
  platform::AXError observerAddNotification(platform::Observer& observer, const platform::Element& element,
                                            std::string_view notification) override {
    return ask([&] { return system_.observerAddNotification(observer, element, notification); });
  }
  platform::AXError observerRemoveNotification(platform::Observer& observer, const platform::Element& element,
                                               std::string_view notification) override {
    return ask([&] { return system_.observerRemoveNotification(observer, element, notification); });
  }

  // The calls that stay in this process (the trust check, making elements,
  // values and observers, the timeout setting, the observer's run-loop
  // source): forwarded unchanged, outside the budget.
  bool isProcessTrusted() override { return system_.isProcessTrusted(); }
  bool isProcessTrustedWithOptions(bool prompt) override { return system_.isProcessTrustedWithOptions(prompt); }
  platform::Element createSystemWide() override { return system_.createSystemWide(); }
  platform::Element createApplication(std::int32_t pid) override { return system_.createApplication(pid); }
  std::optional<platform::AXAttributeValue> valueCreate(const platform::AXValue& value) override {
    return system_.valueCreate(value);
  }
  platform::AXError setMessagingTimeout(const platform::Element& element, float timeoutInSeconds) override {
    return system_.setMessagingTimeout(element, timeoutInSeconds);
  }
  platform::AXError observerCreate(std::int32_t pid, platform::ObserverCallback callback,
                                   std::shared_ptr<platform::Observer>& observer) override {
    return system_.observerCreate(pid, std::move(callback), observer);
  }
  void observerAddToMainRunLoop(const std::shared_ptr<platform::Observer>& observer) override {
    system_.observerAddToMainRunLoop(observer);
  }
  void observerRemoveFromMainRunLoop(platform::Observer& observer) override {
    system_.observerRemoveFromMainRunLoop(observer);
  }

 private:
  // Asks the system unless the callback has given up; notes a timeout.
  template <class Call>
  platform::AXError ask(Call&& call) {
    if (inCallback_) {
      if (!gaveUp_ && (questions_ >= limit_ || (deadline_ != kNoDeadline && clock_.now() >= deadline_))) {
        gaveUp_ = true;
      }
      if (gaveUp_) return platform::kAXErrorCannotComplete;
      ++questions_;
    }
    const platform::AXError error = call();
    if (inCallback_ && error == platform::kAXErrorCannotComplete) gaveUp_ = true;
    return error;
  }

  platform::Accessibility& system_;
  platform::EventTaps& clock_;
  platform::EventTimestamp deadline_ = kNoDeadline;
  bool inCallback_ = false;
  bool gaveUp_ = false;
  int questions_ = 0;
  int limit_ = kCallbackQuestions;
};

}  // namespace orsolin
