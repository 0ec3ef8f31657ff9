// The workspace, running applications, the pasteboard and the screens
// (NSWorkspace, NSRunningApplication, NSPasteboard, NSScreen).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Geometry.h"

namespace orsolin::platform {

// NSRunningApplication, as far as the program looks at it.
struct RunningApplication {
  std::optional<std::string> bundleIdentifier;
  std::int32_t processIdentifier = 0;
  std::optional<std::string> bundleURL;  // the bundle's location, a file URL
  friend bool operator==(const RunningApplication&, const RunningApplication&) = default;
};

// NSWorkspaceOpenConfiguration; the program leaves every property at its default.
struct OpenConfiguration {
  bool activates = true;
  friend bool operator==(const OpenConfiguration&, const OpenConfiguration&) = default;
};

class Workspace {
 public:
  virtual ~Workspace() = default;
  virtual std::optional<RunningApplication> frontmostApplication() = 0;
  // NSWorkspace open(_:): the default handler of the URL's scheme.
  virtual bool open(const std::string& url) = 0;
  // openURLs:withApplicationAtURL:configuration:completionHandler: with no
  // handler; returns at once without waiting for the application.
  virtual void openURLs(const std::vector<std::string>& urls, const std::string& applicationURL,
                        const OpenConfiguration& configuration) = 0;
  // NSWorkspaceDidWakeNotification and
  // NSWorkspaceSessionDidBecomeActiveNotification on the workspace's
  // notification center: `handler` runs on the main thread after the Mac
  // woke from sleep and when the user's session became active again (fast
  // user switching, the screen unlocked). For the life of the program.
  virtual void observeWake(std::function<void()> handler) = 0;
  // The distributed notification "com.apple.accessibility.api" (not
  // documented by Apple), posted when the Accessibility list of Privacy &
  // Security changes: `handler` runs on the main thread. The trust flag may
  // change a moment after it. For the life of the program.
  virtual void observeAccessibilityChanges(std::function<void()> handler) = 0;
};

class Pasteboard {
 public:
  virtual ~Pasteboard() = default;
  // The general pasteboard's plain text (NSPasteboardTypeString), if any.
  virtual std::optional<std::string> string() = 0;
};

// NSScreen: frames in bottom-left coordinates (origin at the bottom-left
// corner of the primary screen, y upwards).
struct Screen {
  Rect frame;
  Rect visibleFrame;
  friend bool operator==(const Screen&, const Screen&) = default;
};

class Screens {
 public:
  virtual ~Screens() = default;
  // NSScreen.screens: the primary screen first.
  virtual std::vector<Screen> screens() = 0;
  // NSScreen.mainScreen: the screen with the key window, or absent.
  virtual std::optional<Screen> mainScreen() = 0;
};

}  // namespace orsolin::platform
