#include "app/Main.h"

namespace orsolin {

std::shared_ptr<AppDelegate> launchApplication(platform::Platform& platform) {
  auto delegate = AppDelegate::create(platform);
  platform.application.setActivationPolicy(platform::ActivationPolicy::Accessory);
  delegate->applicationDidFinishLaunching();
  return delegate;
}

}  // namespace orsolin
