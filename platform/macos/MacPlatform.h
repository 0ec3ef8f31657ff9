// The macOS back end: the platform port on the real system, for the program
// (the entry point) and nothing else. Plain C++: the Objective-C side stays
// in the .mm files.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Platform.h"

namespace orsolin::macos {

// One of each port, for the life of the process; used on the main thread
// only. Needs the shared application object to exist first (screens, the
// status bar).
class MacPlatform {
 public:
  // The standard defaults and the unified log.
  MacPlatform();
  ~MacPlatform();

  // For a launch with the end-to-end lane's options: the defaults of the
  // suite `settingsSuite` instead of the standard ones, and every log line
  // also appended to the file `logFile`; each left as usual when empty.
  // Null, with `error` saying why, when the system refuses the suite or the
  // file cannot be opened for appending.
  static std::unique_ptr<MacPlatform> forLaunch(const std::string& settingsSuite, const std::string& logFile,
                                                std::string& error);
  MacPlatform(const MacPlatform&) = delete;
  MacPlatform& operator=(const MacPlatform&) = delete;

  platform::Platform& platform() { return *platform_; }

 private:
  struct Ports;
  explicit MacPlatform(std::unique_ptr<Ports> ports);
  std::unique_ptr<Ports> ports_;
  std::unique_ptr<platform::Platform> platform_;
};

// URL(string:) on this system: Foundation's own parsing, whose rules depend
// on the macOS version (from macOS 14 on, characters that are not allowed in
// a URL are percent-encoded instead of refused).
std::optional<std::string> urlFromString(std::string_view text);

}  // namespace orsolin::macos
