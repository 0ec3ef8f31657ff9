// The simulated general pasteboard, with the privacy rules of macOS 15.4 and
// later: an access behaviour, the developer preview that makes the default
// behaviour alert, and the alert itself.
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

#include "platform/Desktop.h"

namespace orsolin::sim {

class SimContext;

// A read of the pasteboard meets the access behaviour:
// - absent (a macOS before 15.4, the default), AlwaysAllow, or Default with
//   the preview off: the text, no alert;
// - AlwaysDeny: nothing, no alert;
// - Ask, or Default with the preview on: the alert. The read waits for the
//   user's answer (the main thread is busy that long: the clock moves on),
//   the text on "allow", nothing on "deny"; a Default behaviour becomes Ask,
//   as on macOS once an application raised its first alert. Recorded as
//   "pasteboard".
class SimPasteboard final : public platform::Pasteboard {
 public:
  explicit SimPasteboard(SimContext& context) : context_(context) {}
  std::optional<std::string> string() override;
  std::optional<platform::PasteboardAccessBehavior> accessBehavior() override { return behaviour_; }

  // What it holds, for the desktop's own display: not a read of the program.
  const std::optional<std::string>& peek() const { return text_; }
  // Absent: the pasteboard holds no text.
  void setString(std::optional<std::string> text) { text_ = std::move(text); }
  // How often the program read it. On recent macOS a read of the general
  // pasteboard can show the user a privacy alert, so the program reads it
  // only for a Command-V it handles, or from its own menu.
  std::size_t reads() const { return reads_; }
  // How many of those reads showed the alert.
  std::size_t alerts() const { return alerts_; }

  // Absent: a macOS before 15.4.
  void setAccessBehavior(std::optional<platform::PasteboardAccessBehavior> behaviour) { behaviour_ = behaviour; }
  // Whether the developer preview of pasteboard privacy is on for the
  // program; the desktop asks the program's defaults.
  void setPreviewCheck(std::function<bool()> previewOn) { previewOn_ = std::move(previewOn); }
  // Whether an event tap of the program is in the events' path; the desktop
  // asks its taps.
  void setTapsCheck(std::function<bool()> tapsRunning) { tapsRunning_ = std::move(tapsRunning); }
  // The user answers an alert after `seconds`, allowing the read or not.
  void setAlertAnswer(double seconds, bool allow) {
    answerAfter_ = seconds;
    allow_ = allow;
  }
  // Called while an alert is shown, before the user answers it: a test or
  // a scenario makes the user's input of that moment here.
  void setOnAlert(std::function<void()> onAlert) { onAlert_ = std::move(onAlert); }
  // Whether a read now would show the alert.
  bool wouldAlert() const;

 private:
  SimContext& context_;
  std::optional<std::string> text_;
  std::size_t reads_ = 0;
  std::size_t alerts_ = 0;
  std::optional<platform::PasteboardAccessBehavior> behaviour_;
  std::function<bool()> previewOn_;
  std::function<bool()> tapsRunning_;
  double answerAfter_ = 5.0;
  bool allow_ = true;
  std::function<void()> onAlert_;
};

}  // namespace orsolin::sim
