// The program's entry point on macOS: the shared application, its delegate
// kept for the life of the process, and the main run loop. When launching
// has finished, the program's own launch sequence runs on the real platform.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/Main.h"
#include "platform/macos/Frameworks.h"
#include "platform/macos/MacPlatform.h"
#include "platform/macos/MacPorts.h"

@interface OrsolinApplicationDelegate : NSObject <NSApplicationDelegate>
@end

namespace {

// Both live until the process ends (Quit ends it); the program goes first.
// The platform is made before the application runs, so that a launch option
// it cannot honour ends the process before anything shows.
std::unique_ptr<orsolin::macos::MacPlatform> thePlatform;
std::shared_ptr<orsolin::AppDelegate> theProgram;
orsolin::LaunchOptions theOptions;
// The application does not keep its delegate: this global does.
OrsolinApplicationDelegate* theDelegate = nil;

}  // namespace

@implementation OrsolinApplicationDelegate

- (void)applicationDidFinishLaunching:(NSNotification*)notification {
  (void)notification;
  theProgram = orsolin::launchApplication(thePlatform->platform(), theOptions);
}

// Orsolin.app opened again while it runs: the program shows its window of
// the status menu's items (the status item may be out of reach).
- (BOOL)applicationShouldHandleReopen:(NSApplication*)sender hasVisibleWindows:(BOOL)flag {
  (void)sender;
  if (!theProgram) return YES;
  return orsolin::macos::guarded<BOOL>("reopen", YES,
                                       [&] { return theProgram->applicationShouldHandleReopen(flag) ? YES : NO; });
}

// The program restores no windows; state it may save is encoded securely.
- (BOOL)applicationSupportsSecureRestorableState:(NSApplication*)app {
  (void)app;
  return YES;
}

@end

namespace {

// Orsolin --check-reader: the reader check on the real platform, the main
// run loop turned until it ends, its report on standard output. Nothing of
// a launch happens: no application object runs, no status item, no login
// item, no prompt.
int runReaderCheck() {
  @autoreleasepool {
    // Without a window server (a remote shell with no user session) nothing
    // can be asked.
    CFDictionaryRef session = CGSessionCopyCurrentDictionary();
    if (!session) {
      std::fputs("Orsolin: no window server session: the check cannot run\n", stderr);
      return orsolin::kExitCannotRun;
    }
    CFRelease(session);
    auto platform = std::make_unique<orsolin::macos::MacPlatform>();
    int code = orsolin::kExitCannotRun;
    bool done = false;
    auto check = orsolin::checkReaderFromTerminal(platform->platform(), [&](const std::string& report, int c) {
      std::fputs(report.c_str(), stdout);
      code = c;
      done = true;
    });
    // The check's blocks run on the main queue, which the main run loop
    // serves; the check bounds its own time.
    while (!done) CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.1, false);
    return code;
  }
}

}  // namespace

int main(int argc, const char* argv[]) {
  const auto options = orsolin::parseLaunchOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!options.valid()) {
    std::fputs(orsolin::launchProblem(options).c_str(), stderr);
    return orsolin::kExitCannotRun;
  }
  if (options.mode == orsolin::LaunchOptions::Mode::CheckReader) return runReaderCheck();
  // Run by the uninstaller: remove this application's login item and end,
  // without the shared application (no status item, no Dock icon).
  if (options.mode == orsolin::LaunchOptions::Mode::UnregisterLoginItem) {
    @autoreleasepool {
      orsolin::macos::MacPlatform platform;
      const orsolin::LoginItemRemoval removal = orsolin::unregisterLoginItem(platform.platform());
      std::fprintf(removal.exitCode == 0 ? stdout : stderr, "%s\n", removal.message.c_str());
      return removal.exitCode;
    }
  }
  @autoreleasepool {
    NSApplication* application = NSApplication.sharedApplication;
    std::string error;
    thePlatform = orsolin::macos::MacPlatform::forLaunch(options.settingsSuite, options.logFile, error);
    if (!thePlatform) {
      std::fprintf(stderr, "Orsolin: %s\n", error.c_str());
      return orsolin::kExitCannotRun;
    }
    theOptions = options;
    theDelegate = [[OrsolinApplicationDelegate alloc] init];
    application.delegate = theDelegate;
    [application run];
  }
  return 0;
}
