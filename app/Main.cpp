#include "app/Main.h"

namespace orsolin {

std::shared_ptr<AppDelegate> launchApplication(platform::Platform& platform, const LaunchOptions& options) {
  auto delegate = AppDelegate::create(platform, {options.registerLoginItem, options.promptForTrust});
  platform.application.setActivationPolicy(platform::ActivationPolicy::Accessory);
  delegate->applicationDidFinishLaunching();
  return delegate;
}

}  // namespace orsolin
