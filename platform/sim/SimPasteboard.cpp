#include "platform/sim/SimPasteboard.h"

#include "platform/sim/RecordKinds.h"
#include "platform/sim/SimContext.h"

namespace orsolin::sim {

using Behaviour = platform::PasteboardAccessBehavior;

bool SimPasteboard::wouldAlert() const {
  if (!behaviour_) return false;
  switch (*behaviour_) {
    case Behaviour::Ask: return true;
    case Behaviour::Default: return previewOn_ && previewOn_();
    case Behaviour::AlwaysAllow:
    case Behaviour::AlwaysDeny: return false;
  }
  return false;
}

std::optional<std::string> SimPasteboard::string() {
  ++reads_;
  if (behaviour_ == Behaviour::AlwaysDeny) return std::nullopt;
  if (!wouldAlert()) return text_;
  ++alerts_;
  if (behaviour_ == Behaviour::Default) behaviour_ = Behaviour::Ask;
  if (onAlert_) onAlert_();
  context_.queue().spend(toMicros(answerAfter_));
  // Whether an event tap of the program stood in the events' path while the
  // user was answering: if so, every key and click of theirs waited on it.
  const bool tapsRunning = tapsRunning_ && tapsRunning_();
  context_.record(
      kinds::kPasteboard,
      {{"alert", true}, {"answer", allow_ ? "allow" : "deny"}, {"seconds", answerAfter_}, {"tapsRunning", tapsRunning}},
      std::string("pasteboard alert answered \"") + (allow_ ? "Allow Paste" : "Don't Allow Paste") + "\"" +
          (tapsRunning ? " while an event tap held the input" : ""));
  return allow_ ? text_ : std::nullopt;
}

}  // namespace orsolin::sim
