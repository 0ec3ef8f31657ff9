// orsolin-stand-in: the reader of a scenario on a real Mac, for the lane.
//
//   orsolin-stand-in --scenario FILE --records FILE [--quit-after SECONDS]
//
// Started directly (the executable inside "JW Library Stand-in.app"), it
// refuses to run beside the real reader, registers its bundle with Launch
// Services so that URLs of the reader's schemes reach it, shows the
// scenario's reader and records until SIGTERM, the Quit item or
// --quit-after ends it; on the way out it unregisters its bundle.
// Exit codes: 0 ended, 2 bad arguments or scenario, 3 the real reader is
// running.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "tools/lane/StandInTree.h"
#include "tools/lane/standin/StandInApp.h"
#include "tools/lane/standin/StandInOptions.h"

namespace {

constexpr int kExitBadInput = 2;
constexpr int kExitReaderRunning = 3;
constexpr std::string_view kReaderBundleIdentifier = "org.jw.jwlibrary";
constexpr std::string_view kReaderBundlePath = "/Applications/JW Library.app";

// Another process of the reader's bundle identifier, or one started from
// the reader's own bundle, is the real reader.
std::optional<pid_t> realReaderRunning() {
  const pid_t self = NSProcessInfo.processInfo.processIdentifier;
  NSString* identifier = [NSString stringWithUTF8String:std::string(kReaderBundleIdentifier).c_str()];
  for (NSRunningApplication* app in [NSRunningApplication runningApplicationsWithBundleIdentifier:identifier]) {
    if (app.processIdentifier != self) return app.processIdentifier;
  }
  for (NSRunningApplication* app in NSWorkspace.sharedWorkspace.runningApplications) {
    NSString* path = app.bundleURL.path;
    if (app.processIdentifier != self && path && std::string_view(path.UTF8String) == kReaderBundlePath)
      return app.processIdentifier;
  }
  return std::nullopt;
}

// The application keeps its delegate weakly: this global keeps it.
ORSStandInReader* theReader = nil;
dispatch_source_t theTermination = nil;
dispatch_source_t theScriptStart = nil;

}  // namespace

int main(int argc, const char* argv[]) {
  @autoreleasepool {
    auto parsed = orsolin::lane::parseStandInOptions(argc, argv);
    if (auto* message = std::get_if<std::string>(&parsed)) {
      std::fprintf(stderr,
                   "orsolin-stand-in: %s\nusage: orsolin-stand-in --scenario FILE --records FILE "
                   "[--quit-after SECONDS]\n",
                   message->c_str());
      return kExitBadInput;
    }
    const orsolin::lane::StandInOptions options = std::get<orsolin::lane::StandInOptions>(parsed);

    auto loaded = orsolin::scenario::loadScenario(options.scenario);
    if (auto* error = std::get_if<orsolin::scenario::LoadError>(&loaded)) {
      std::fprintf(stderr, "orsolin-stand-in: %s\n", error->message.c_str());
      return kExitBadInput;
    }
    auto built = orsolin::lane::standInTree(std::get<orsolin::scenario::Scenario>(loaded));
    if (auto* error = std::get_if<std::string>(&built)) {
      std::fprintf(stderr, "orsolin-stand-in: %s: %s\n", options.scenario.c_str(), error->c_str());
      return kExitBadInput;
    }

    if (auto pid = realReaderRunning()) {
      std::fprintf(stderr, "orsolin-stand-in: JW Library is running (pid %d): quit it first\n", *pid);
      return kExitReaderRunning;
    }

    std::FILE* records = std::fopen(options.records.c_str(), "w");
    if (!records) {
      std::perror(("orsolin-stand-in: " + options.records).c_str());
      return kExitBadInput;
    }

    NSApplication* application = [ORSStandInApplication sharedApplication];
    [application setActivationPolicy:NSApplicationActivationPolicyRegular];
    theReader = [[ORSStandInReader alloc] initWithTree:std::get<orsolin::lane::StandInTree>(std::move(built))
                                               records:records];
    application.delegate = theReader;

    // URLs of the reader's schemes come here while it runs.
    const OSStatus registered = LSRegisterURL((__bridge CFURLRef)NSBundle.mainBundle.bundleURL, true);
    if (registered != 0) std::fprintf(stderr, "orsolin-stand-in: LSRegisterURL answered %d\n", registered);

    // SIGTERM ends it on the main queue, where it can unregister and write.
    std::signal(SIGTERM, SIG_IGN);
    theTermination = dispatch_source_create(DISPATCH_SOURCE_TYPE_SIGNAL, SIGTERM, 0, dispatch_get_main_queue());
    dispatch_source_set_event_handler(theTermination, ^{
      [theReader finishWithCode:0];
    });
    dispatch_resume(theTermination);
    // SIGUSR1: the runner's script starts now.
    std::signal(SIGUSR1, SIG_IGN);
    theScriptStart = dispatch_source_create(DISPATCH_SOURCE_TYPE_SIGNAL, SIGUSR1, 0, dispatch_get_main_queue());
    dispatch_source_set_event_handler(theScriptStart, ^{
      [theReader startScript];
    });
    dispatch_resume(theScriptStart);
    if (options.quitAfter) {
      dispatch_after(dispatch_time(DISPATCH_TIME_NOW, static_cast<int64_t>(*options.quitAfter * NSEC_PER_SEC)),
                     dispatch_get_main_queue(), ^{
                       [theReader finishWithCode:0];
                     });
    }
    [application run];
  }
  return 0;
}
