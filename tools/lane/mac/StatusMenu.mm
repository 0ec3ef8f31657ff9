#include "tools/lane/mac/StatusMenu.h"

#include "platform/macos/CFRef.h"
#include "platform/macos/Frameworks.h"
#include "tools/lane/mac/LaneSupport.h"

namespace orsolin::lane::mac {

namespace {

using macos::CFRef;

// A slow answer waits this long, not the system's six seconds.
constexpr float kAnswerTimeout = 2.0f;
// The first read from another process may answer "cannot complete" for a
// moment; a few tries, a tenth of a second apart, get past it.
constexpr int kTries = 10;
constexpr double kBetweenTries = 0.1;

CFRef<CFTypeRef> attribute(AXUIElementRef element, CFStringRef name) {
  for (int attempt = 0; attempt < kTries; ++attempt) {
    CFTypeRef value = nullptr;
    if (AXUIElementCopyAttributeValue(element, name, &value) == kAXErrorSuccess && value) {
      return CFRef<CFTypeRef>::adopt(value);
    }
    turnRunLoopUntil(uptimeSeconds() + kBetweenTries);
  }
  return {};
}

bool isElement(CFTypeRef value) { return value && CFGetTypeID(value) == AXUIElementGetTypeID(); }

std::vector<CFRef<AXUIElementRef>> children(AXUIElementRef element) {
  std::vector<CFRef<AXUIElementRef>> out;
  const auto value = attribute(element, kAXChildrenAttribute);
  if (!value || CFGetTypeID(value.get()) != CFArrayGetTypeID()) return out;
  const auto array = static_cast<CFArrayRef>(value.get());
  for (CFIndex i = 0; i < CFArrayGetCount(array); ++i) {
    const void* child = CFArrayGetValueAtIndex(array, i);
    if (isElement(child)) out.push_back(CFRef<AXUIElementRef>::retain(static_cast<AXUIElementRef>(child)));
  }
  return out;
}

std::string title(AXUIElementRef element) {
  CFTypeRef value = nullptr;
  if (AXUIElementCopyAttributeValue(element, kAXTitleAttribute, &value) != kAXErrorSuccess || !value) return "";
  const auto held = CFRef<CFTypeRef>::adopt(value);
  if (CFGetTypeID(value) != CFStringGetTypeID()) return "";
  return utf8((__bridge NSString*)static_cast<CFStringRef>(value));
}

bool perform(AXUIElementRef element, CFStringRef action) {
  for (int attempt = 0; attempt < kTries; ++attempt) {
    if (AXUIElementPerformAction(element, action) == kAXErrorSuccess) return true;
    turnRunLoopUntil(uptimeSeconds() + kBetweenTries);
  }
  return false;
}

// The menu an item opened: its first child, once it has items.
CFRef<AXUIElementRef> openedMenu(AXUIElementRef item) {
  CFRef<AXUIElementRef> menu;
  turnRunLoopUntil(uptimeSeconds() + kTries * kBetweenTries, [&] {
    auto list = children(item);
    if (list.empty() || children(list.front().get()).empty()) return false;
    menu = list.front();
    return true;
  });
  return menu;
}

}  // namespace

bool chooseStatusMenuItem(pid_t pid, const std::vector<std::string>& path, std::string& why) {
  const auto application = CFRef<AXUIElementRef>::adopt(AXUIElementCreateApplication(pid));
  AXUIElementSetMessagingTimeout(application.get(), kAnswerTimeout);
  const auto bar = attribute(application.get(), kAXExtrasMenuBarAttribute);
  if (!isElement(bar.get())) {
    why = "Orsolin has no menu bar of status items (AXExtrasMenuBar)";
    return false;
  }
  const auto items = children(static_cast<AXUIElementRef>(bar.get()));
  if (items.empty()) {
    why = "Orsolin's status item is missing";
    return false;
  }
  if (!perform(items.front().get(), kAXPressAction)) {
    why = "the status item refused AXPress";
    return false;
  }
  CFRef<AXUIElementRef> menu = openedMenu(items.front().get());
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (!menu) {
      why = "no menu opened before \"" + path[i] + "\"";
      return false;
    }
    CFRef<AXUIElementRef> found;
    for (auto& item : children(menu.get())) {
      if (title(item.get()) == path[i]) found = item;
    }
    if (!found) {
      why = "the menu has no item \"" + path[i] + "\"";
      perform(menu.get(), kAXCancelAction);
      return false;
    }
    if (!perform(found.get(), kAXPressAction)) {
      why = "the item \"" + path[i] + "\" refused AXPress";
      perform(menu.get(), kAXCancelAction);
      return false;
    }
    if (i + 1 < path.size()) menu = openedMenu(found.get());
  }
  return true;
}

}  // namespace orsolin::lane::mac
