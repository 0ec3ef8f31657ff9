// The application delegate: the launch sequence, the wait for the
// Accessibility permission, the status item and the menu it rebuilds at every
// opening, and the login item.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/ClickHandler.h"
#include "platform/Platform.h"

namespace orsolin {

class AppDelegate : public platform::MenuDelegate, public std::enable_shared_from_this<AppDelegate> {
 public:
  // Creates the one ClickHandler; nothing is started until launching has
  // finished. Menu items and the permission poll hold the delegate weakly, so
  // it must be owned by a std::shared_ptr (launchApplication does that).
  explicit AppDelegate(platform::Platform& platform);
  ~AppDelegate() override;

  AppDelegate(const AppDelegate&) = delete;
  AppDelegate& operator=(const AppDelegate&) = delete;

  // Registers the defaults, builds the status item and its empty menu,
  // registers the login item on the account's first launch, then starts the
  // event tap or waits for the permission.
  void applicationDidFinishLaunching();

  // Rebuilds the status menu from the current state, just before it opens.
  void menuNeedsUpdate(platform::Menu& menu) override;

  ClickHandler& clicks() { return *clicks_; }
  const std::shared_ptr<platform::StatusItem>& statusItem() const { return statusItem_; }
  // The latest permission poll, also after it stopped itself.
  const std::shared_ptr<platform::Timer>& permissionTimer() const { return permissionTimer_; }
  // The check that runs while the tap does, or null before the first start.
  const std::shared_ptr<platform::Timer>& tapWatch() const { return tapWatch_; }

 private:
  void startWhenTrusted(bool prompt);
  // Starts the tap and, when it was not running, its watch.
  bool startTap();
  void watchTap();
  // The tap was removed because the permission had gone.
  void tapLost();
  // Asks whether another application holds secure keyboard entry (key
  // events then reach no tap: a pasted link is pasted as text) and logs each
  // change once.
  void checkSecureInput();
  void enableLoginItemOnFirstLaunch();
  std::string versionTitle() const;
  // "Bible language" and its submenu, the current language checked.
  platform::MenuItem languageItem();

  // Menu actions, bound to the items that menuNeedsUpdate builds.
  void openAccessibilitySettings();
  // Reads the pasteboard once from the menu (any alert shows then) and opens
  // the system's pasteboard privacy settings.
  void allowPasting();
  void toggleTile();
  void toggleResume();
  void toggleTextLinks();
  void toggleTextScriptures();
  void togglePasteLinks();
  void chooseLanguage(const platform::MenuItem& sender);
  void toggleLaunchAtLogin();

  void toggle(const char* key);
  platform::MenuItem actionItem(std::string title, std::string action, void (AppDelegate::*method)());

  platform::Platform& platform_;
  // Shared so that the main-queue blocks the handler schedules can keep it.
  std::shared_ptr<ClickHandler> clicks_;
  std::shared_ptr<platform::StatusItem> statusItem_;
  std::shared_ptr<platform::Timer> permissionTimer_;
  std::shared_ptr<platform::Timer> tapWatch_;
  // The status menu names this delegate without owning it; the destructor
  // clears that reference so the menu never calls a destroyed delegate.
  std::shared_ptr<platform::Menu> menu_;
  platform::Logger log_;
  // Secure keyboard entry as last seen: absent while off, else the name of
  // the application holding it (empty when the session names none).
  std::optional<std::string> secureInput_;
};

}  // namespace orsolin
