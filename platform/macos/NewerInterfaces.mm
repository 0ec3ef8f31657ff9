// See NewerInterfaces.h. Only the frameworks' declarations: the Linux check
// compiles this file for an Apple target as well.
#include "platform/macos/NewerInterfaces.h"

namespace orsolin::macos {

void activateApplication(NSApplication* application) {
  // Every SDK the build is promised to (macOS 15.0 and later) declares
  // -activate; only the running system is asked.
  if (@available(macOS 14.0, *)) {
    [application activate];
  } else {
    [application activateIgnoringOtherApps:YES];
  }
}

bool pasteboardAccessBehavior(NSPasteboard* pasteboard, NSInteger& behaviour) {
#if __MAC_OS_X_VERSION_MAX_ALLOWED >= 150400
  if (@available(macOS 15.4, *)) {
    behaviour = pasteboard.accessBehavior;
    return true;
  }
  return false;
#else
  // The SDK predates the property, but the system may not: a Mac on 15.4 or
  // later has it whichever Xcode built the program, and reading "none" there
  // would let the program read the pasteboard as on an older macOS. So the
  // system is asked whether the pasteboard answers the property's getter, and
  // the getter is called by its name, typed as the SDK declares it
  // (NSInteger, the enumeration's underlying type).
  const SEL getter = NSSelectorFromString(@"accessBehavior");
  if (![pasteboard respondsToSelector:getter]) return false;
  using Getter = NSInteger (*)(id, SEL);
  behaviour = reinterpret_cast<Getter>([pasteboard methodForSelector:getter])(pasteboard, getter);
  return true;
#endif
}

}  // namespace orsolin::macos
