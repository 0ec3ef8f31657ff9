#include "platform/macos/MacPlatform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/macos/MacPorts.h"

namespace orsolin::macos {

struct MacPlatform::Ports {
  explicit Ports(NSUserDefaults* settings) : defaults(settings) {}
  MacAccessibility accessibility;
  MacEventTaps eventTaps;
  MacWorkspace workspace;
  MacPasteboard pasteboard{NSPasteboard.generalPasteboard};
  MacScreens screens;
  MacUserDefaults defaults;
  MacLoginItems loginItems;
  MacApplication application;
  MacMainQueue mainQueue;
  MacLogSink log;
};

MacPlatform::MacPlatform() : MacPlatform(std::make_unique<Ports>(NSUserDefaults.standardUserDefaults)) {}

MacPlatform::MacPlatform(std::unique_ptr<Ports> ports)
    : ports_(std::move(ports)),
      platform_(std::make_unique<platform::Platform>(
          platform::Platform{ports_->accessibility, ports_->eventTaps, ports_->workspace, ports_->pasteboard,
                             ports_->screens, ports_->defaults, ports_->loginItems, ports_->application,
                             ports_->mainQueue, ports_->log, &macos::urlFromString})) {}

std::unique_ptr<MacPlatform> MacPlatform::forLaunch(const std::string& settingsSuite, const std::string& logFile,
                                                    std::string& error) {
  NSUserDefaults* settings = NSUserDefaults.standardUserDefaults;
  if (!settingsSuite.empty()) {
    // The program's own identifier and the global domain are no suite: the
    // system would read the standard settings (or refuse, nil), and the
    // option is there to keep them out of reach.
    const std::string own = text(NSBundle.mainBundle.bundleIdentifier).value_or("");
    NSString* name = nsString(settingsSuite);
    settings = name && settingsSuite != own && settingsSuite != "NSGlobalDomain"
                   ? [[NSUserDefaults alloc] initWithSuiteName:name]
                   : nil;
    if (!settings) {
      error = "the settings suite \"" + settingsSuite +
              "\" cannot be used (the program's own settings, the global domain, or refused by the system)";
      return nullptr;
    }
  }
  std::FILE* file = nullptr;
  if (!logFile.empty()) {
    file = std::fopen(logFile.c_str(), "a");
    if (!file) {
      error = "the log file " + logFile + " cannot be opened for appending: " + std::strerror(errno);
      return nullptr;
    }
  }
  auto ports = std::make_unique<Ports>(settings);
  if (file) ports->log.alsoAppendTo(file);
  return std::unique_ptr<MacPlatform>(new MacPlatform(std::move(ports)));
}

MacPlatform::~MacPlatform() = default;

}  // namespace orsolin::macos
