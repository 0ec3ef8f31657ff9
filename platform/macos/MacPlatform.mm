#include "platform/macos/MacPlatform.h"

#include "platform/macos/MacPorts.h"

namespace orsolin::macos {

struct MacPlatform::Ports {
  MacAccessibility accessibility;
  MacEventTaps eventTaps;
  MacWorkspace workspace;
  MacPasteboard pasteboard{NSPasteboard.generalPasteboard};
  MacScreens screens;
  MacUserDefaults defaults{NSUserDefaults.standardUserDefaults};
  MacLoginItems loginItems;
  MacApplication application;
  MacMainQueue mainQueue;
  MacLogSink log;
};

MacPlatform::MacPlatform()
    : ports_(std::make_unique<Ports>()),
      platform_(std::make_unique<platform::Platform>(
          platform::Platform{ports_->accessibility, ports_->eventTaps, ports_->workspace, ports_->pasteboard,
                             ports_->screens, ports_->defaults, ports_->loginItems, ports_->application,
                             ports_->mainQueue, ports_->log, &macos::urlFromString})) {}

MacPlatform::~MacPlatform() = default;

}  // namespace orsolin::macos
