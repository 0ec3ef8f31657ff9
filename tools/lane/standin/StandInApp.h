// The stand-in reader on macOS: real windows for the scenario's reader, an
// accessibility tree answered from the model (tools/lane/StandInTree.h)
// through NSAccessibilityElement objects over the windows' views, the
// reader's menu bar, and a record of everything that reaches it, as JSON
// lines with times of the clock every process of the lane reads.
// Objective-C++ only.
#pragma once

#include <cstdio>
#include <string>

#include "platform/macos/Frameworks.h"
#include "tools/lane/StandInTree.h"

// The application: every input event that reaches it is recorded before it
// is handled.
@interface ORSStandInApplication : NSApplication
@end

// The reader: its windows, elements, menu bar and records. It ends the
// process in -finish.
@interface ORSStandInReader : NSObject <NSApplicationDelegate, NSWindowDelegate>
- (instancetype)initWithTree:(orsolin::lane::StandInTree)tree records:(std::FILE*)records;
// Records the input event, if it is one of those recorded.
- (void)recordEvent:(NSEvent*)event;
// The last record ("end"), the bundle unregistered from Launch Services,
// the records file closed; then the process ends with `code`. Once only.
- (void)finishWithCode:(int)code;
// The scenario's time 0 (the runner's SIGUSR1): its busy and unresponsive
// periods are counted from here on.
- (void)startScript;
@end
