// The workspace, the pasteboard and the screens on AppKit (NSWorkspace,
// NSRunningApplication, NSPasteboard, NSScreen).
#include "platform/macos/MacPorts.h"

namespace orsolin::macos {

namespace {

NSURL* nsURL(const std::string& text) {
  NSString* string = nsString(text);
  return string ? [NSURL URLWithString:string] : nil;
}

platform::Rect rect(NSRect frame) {
  return platform::Rect(frame.origin.x, frame.origin.y, frame.size.width, frame.size.height);
}

platform::Screen screen(NSScreen* screen) { return platform::Screen{rect(screen.frame), rect(screen.visibleFrame)}; }

}  // namespace

// ----------------------------------------------------------------- workspace

std::optional<platform::RunningApplication> MacWorkspace::frontmostApplication() {
  NSRunningApplication* app = NSWorkspace.sharedWorkspace.frontmostApplication;
  if (!app) return std::nullopt;
  platform::RunningApplication running;
  running.bundleIdentifier = text(app.bundleIdentifier);
  running.processIdentifier = static_cast<std::int32_t>(app.processIdentifier);
  running.bundleURL = text(app.bundleURL.absoluteString);
  return running;
}

bool MacWorkspace::open(const std::string& url) {
  NSURL* parsed = nsURL(url);
  return parsed && [NSWorkspace.sharedWorkspace openURL:parsed];
}

void MacWorkspace::openURLs(const std::vector<std::string>& urls, const std::string& applicationURL,
                            const platform::OpenConfiguration& configuration) {
  NSMutableArray<NSURL*>* list = [NSMutableArray arrayWithCapacity:urls.size()];
  for (const auto& url : urls) {
    if (NSURL* parsed = nsURL(url)) [list addObject:parsed];
  }
  NSURL* application = nsURL(applicationURL);
  if (list.count == 0 || !application) return;
  NSWorkspaceOpenConfiguration* open = [NSWorkspaceOpenConfiguration configuration];
  open.activates = configuration.activates;
  // No completion handler: the program does not wait for the application.
  [NSWorkspace.sharedWorkspace openURLs:list withApplicationAtURL:application configuration:open completionHandler:nil];
}

// ---------------------------------------------------------------- pasteboard

std::optional<std::string> MacPasteboard::string() { return text([pasteboard_ stringForType:NSPasteboardTypeString]); }

// ------------------------------------------------------------------- screens

// Read afresh every time: screens come and go, and their visible frames
// change with the Dock and the menu bar.
std::vector<platform::Screen> MacScreens::screens() {
  std::vector<platform::Screen> all;
  for (NSScreen* each in NSScreen.screens) all.push_back(screen(each));
  return all;
}

std::optional<platform::Screen> MacScreens::mainScreen() {
  NSScreen* main = NSScreen.mainScreen;
  if (!main) return std::nullopt;
  return screen(main);
}

}  // namespace orsolin::macos
