#include "tools/lane/mac/Tap.h"

#include <vector>

namespace orsolin::lane::mac {

ProbeTap::ProbeTap() {
  port_ = CGEventTapCreate(kCGSessionEventTap, kCGHeadInsertEventTap, kCGEventTapOptionDefault, kOrsolinMask,
                           &ProbeTap::callback, this);
  if (!port_) return;
  source_ = CFMachPortCreateRunLoopSource(kCFAllocatorDefault, port_, 0);
  if (source_) CFRunLoopAddSource(CFRunLoopGetMain(), source_, kCFRunLoopCommonModes);
  CGEventTapEnable(port_, true);
}

void ProbeTap::remove() {
  if (source_) {
    CFRunLoopRemoveSource(CFRunLoopGetMain(), source_, kCFRunLoopCommonModes);
    CFRelease(source_);
    source_ = nullptr;
  }
  if (port_) {
    CFMachPortInvalidate(port_);
    CFRelease(port_);
    port_ = nullptr;
  }
}

CGEventRef ProbeTap::callback(CGEventTapProxy proxy, CGEventType type, CGEventRef event, void* info) {
  (void)proxy;
  auto* self = static_cast<ProbeTap*>(info);
  // The system switched the tap off (it was slow, or input asked): on
  // again, the preflight is short.
  if (type == kCGEventTapDisabledByTimeout || type == kCGEventTapDisabledByUserInput) {
    if (self->port_) CGEventTapEnable(self->port_, true);
    return event;
  }
  if (event && CGEventGetIntegerValueField(event, kCGEventSourceUserData) == kProbeMark) {
    if (type == kCGEventLeftMouseDown) self->mouseDown_ = true;
    if (type == kCGEventKeyDown) self->keyDown_ = true;
  }
  return event;
}

bool hasEnabledTap(pid_t pid, CGEventMask mask) {
  uint32_t count = 0;
  if (CGGetEventTapList(0, nullptr, &count) != kCGErrorSuccess || count == 0) return false;
  std::vector<CGEventTapInformation> taps(count);
  if (CGGetEventTapList(count, taps.data(), &count) != kCGErrorSuccess) return false;
  for (uint32_t i = 0; i < count && i < taps.size(); ++i) {
    const CGEventTapInformation& tap = taps[i];
    if (tap.tappingProcess == pid && tap.enabled && (tap.eventsOfInterest & mask) == mask) return true;
  }
  return false;
}

}  // namespace orsolin::lane::mac
