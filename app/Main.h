// The entry point of the program, minus the run loop that the host supplies
// (the main event loop on macOS, the virtual clock on the simulated desktop),
// and the executable's options (app/LaunchOptions.h).
#pragma once

#include <memory>

#include "app/AppDelegate.h"
#include "app/LaunchOptions.h"
// What the executable does instead of a launch when the uninstaller runs it.
#include "app/LoginItemRemoval.h"
#include "platform/Platform.h"

namespace orsolin {

// Creates the one AppDelegate, makes the program an accessory application (no
// Dock icon, no main menu) and delivers the end of launching. The caller keeps
// the returned delegate for the life of the process; the platform holds it
// only weakly. Of `options`, the launch takes what it leaves out (the
// login item, the trust prompt); the host has applied the rest to the
// platform.
std::shared_ptr<AppDelegate> launchApplication(platform::Platform& platform, const LaunchOptions& options = {});

}  // namespace orsolin
