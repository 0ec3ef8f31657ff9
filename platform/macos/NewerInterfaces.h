// The back end's every use of an interface newer than macOS 13.0, the oldest
// system it runs on. Each stands behind the two tests it needs:
//   - `#if __MAC_OS_X_VERSION_MAX_ALLOWED >= <version>` when older SDKs do
//     not declare it: @available is a test of the running system and hides
//     no name from the compiler, so without this an SDK that lacks the name
//     (every Xcode before the one that brought it) cannot compile the file;
//   - `if (@available(macOS <version>, *))` around the use, or a scope marked
//     API_AVAILABLE the same, so that a Mac older than the interface never
//     calls it.
// An older SDK must not make a newer Mac look older: where the typed name is
// compiled out, the system is asked at run time whether it has the method.
//
// Freestanding (the frameworks' declarations and nothing else), so that the
// Linux check compiles NewerInterfaces.mm for an Apple target too, where
// availability is diagnosed. A new use of such an interface goes into
// NewerInterfaces.mm, never into the other files.
#pragma once

#include "platform/macos/Frameworks.h"

namespace orsolin::macos {

// Brings the application to the front so that its window can take the
// focus: -[NSApplication activate] from macOS 14, before it
// activateIgnoringOtherApps:.
void activateApplication(NSApplication* application);

// The values of NSPasteboardAccessBehavior (macOS 15.4). The back end reads
// the behaviour as an integer, so that no SDK must declare the enumeration;
// AppleSignatures.mm compares them with the SDK's constants where it has
// them.
inline constexpr NSInteger kPasteboardAccessDefault = 0;
inline constexpr NSInteger kPasteboardAccessAsk = 1;
inline constexpr NSInteger kPasteboardAccessAlwaysAllow = 2;
inline constexpr NSInteger kPasteboardAccessAlwaysDeny = 3;

// The access behaviour of `pasteboard` into `behaviour`, or false on a
// system that has none (before macOS 15.4), whichever SDK compiled it.
bool pasteboardAccessBehavior(NSPasteboard* pasteboard, NSInteger& behaviour);

}  // namespace orsolin::macos
