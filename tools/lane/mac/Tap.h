// The runner's own active event tap, with Orsolin's mask, to learn whether
// posted events reach a tap at all; and the session's list of taps, to
// learn when Orsolin's is up. Objective-C++ only.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include "platform/macos/Frameworks.h"

namespace orsolin::lane::mac {

// The events Orsolin's tap asks for: left mouse down and up, key down.
inline constexpr CGEventMask kOrsolinMask = (CGEventMask{1} << kCGEventLeftMouseDown) |
                                            (CGEventMask{1} << kCGEventLeftMouseUp) |
                                            (CGEventMask{1} << kCGEventKeyDown);
static_assert(kOrsolinMask == 0x406, "the mask of app/ClickHandler.cpp's tap");
// The user data the runner's posted events carry ("ORSL"), so that its tap
// tells them from anyone's.
inline constexpr int64_t kProbeMark = 0x4F52534C;

// An active tap at the session, head first, that lets every event through
// and notes the marked ones; on the main run loop while it lives.
class ProbeTap {
 public:
  ProbeTap();
  ~ProbeTap() { remove(); }
  ProbeTap(const ProbeTap&) = delete;
  ProbeTap& operator=(const ProbeTap&) = delete;

  bool made() const { return port_ != nullptr; }
  bool sawMouseDown() const { return mouseDown_; }
  bool sawKeyDown() const { return keyDown_; }
  void remove();

 private:
  static CGEventRef callback(CGEventTapProxy proxy, CGEventType type, CGEventRef event, void* info);
  CFMachPortRef port_ = nullptr;
  CFRunLoopSourceRef source_ = nullptr;
  bool mouseDown_ = false;
  bool keyDown_ = false;
};

// Whether process `pid` has an enabled tap whose events include `mask`.
bool hasEnabledTap(pid_t pid, CGEventMask mask);

}  // namespace orsolin::lane::mac
