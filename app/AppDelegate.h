// The application delegate: the launch sequence, the wait for the
// Accessibility permission, the status item and the menu it rebuilds at every
// opening, and the login item.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/ClickHandler.h"
#include "app/ReaderCheck.h"
#include "platform/Platform.h"

namespace orsolin {

class AppDelegate : public platform::MenuDelegate, public std::enable_shared_from_this<AppDelegate> {
  struct Token {
    explicit Token() = default;
  };

 public:
  // What a launch may leave out, for the end-to-end lane only
  // (app/LaunchOptions.h): the login item's registration on the account's
  // first launch, and the system's prompt when the permission is missing.
  struct Launch {
    bool registerLoginItem = true;
    bool promptForTrust = true;
  };

  // Creates the one ClickHandler; nothing is started until launching has
  // finished. Menu items and the permission poll hold the delegate weakly, so
  // it lives in a std::shared_ptr.
  static std::shared_ptr<AppDelegate> create(platform::Platform& platform);
  static std::shared_ptr<AppDelegate> create(platform::Platform& platform, Launch launch);
  AppDelegate(Token, platform::Platform& platform, Launch launch);
  ~AppDelegate() override;

  AppDelegate(const AppDelegate&) = delete;
  AppDelegate& operator=(const AppDelegate&) = delete;

  // Registers the defaults, builds the status item and its empty menu,
  // chooses the Bible language and registers the login item on the
  // account's first launch, then starts the event tap or waits for the
  // permission.
  void applicationDidFinishLaunching();

  // Rebuilds the status menu from the current state, just before it opens;
  // the window of the same items likewise.
  void menuNeedsUpdate(platform::Menu& menu) override;

  // Orsolin.app was opened again (from the Finder, Launchpad or Spotlight)
  // while it runs. The status item may be out of the user's reach (behind
  // the notch, or hidden by a menu-bar manager), so a small window shows the
  // status menu's state and its actions: the permission can be granted and
  // every setting changed from there. Returns false: the application has
  // nothing else to do.
  bool applicationShouldHandleReopen(bool hasVisibleWindows);

  // --- for tests only
  ClickHandler& clicksForTesting() { return *clicks_; }
  const std::shared_ptr<platform::StatusItem>& statusItemForTesting() const { return statusItem_; }
  // The latest permission poll, also after it stopped itself.
  const std::shared_ptr<platform::Timer>& permissionTimerForTesting() const { return permissionTimer_; }
  // The check that runs while the tap does, or null before the first start.
  const std::shared_ptr<platform::Timer>& tapWatchForTesting() const { return tapWatch_; }
  // The trust flag reads true while the system has refused every tap for
  // longer than kStaleAfter: the permission is out of date.
  bool permissionStaleForTesting() const { return stale_; }
  // The latest reader check, or null before the first.
  const std::shared_ptr<ReaderCheck>& readerCheckForTesting() const { return check_; }

  // While the tap runs, this often the program makes sure that it still
  // may and still does (the fallback of the notifications below), with this
  // much tolerance.
  static constexpr double kTapWatchInterval = 6.0;
  static constexpr double kTapWatchTolerance = 0.6;
  // After a change of the Accessibility list is announced, the permission
  // is checked at once and once more after this delay (the trust flag may
  // follow the list a moment later).
  static constexpr double kRecheckDelay = 0.5;
  // Taps refused this long while the trust flag reads true make the
  // permission stale; a shorter refusal is a plain wait.
  static constexpr double kStaleAfter = 10.0;
  // How long any accessibility call waits for the reader's answer. A healthy
  // reader answers in well under a millisecond and a busy one in tens of
  // milliseconds, so only a reader that has stopped answering runs into it;
  // the system's own default, about six seconds, would hold the user's click
  // or key press that long. With the tap callback giving up after its first
  // timed-out call, a hung reader holds an event for about a quarter of a
  // second, well inside the second or so after which macOS switches a slow
  // tap off.
  static constexpr float kMessagingTimeout = 0.25f;

 private:
  void startWhenTrusted(bool prompt);
  // Starts the tap and, when it was not running, its watch.
  bool startTap();
  void watchTap();
  // The checks of the tap watch: the trust flag, the port, the probe; then
  // a tap switched off without a notice is switched on.
  void checkTap();
  // The Accessibility list changed (a notification): checked at once and
  // again a moment later.
  void accessibilityChanged();
  void checkPermission();
  // The Mac woke or the session became active again.
  void woke();
  // Removes the tap and goes back to waiting, logging `reason`.
  void removeTap(const char* reason);
  // The tap was removed: a new one is made, through the same test, or the
  // program waits for the permission.
  void tapLost();
  // Asks whether another application holds secure keyboard entry (key
  // events then reach no tap: a pasted link is pasted as text) and logs each
  // change once.
  void checkSecureInput();
  // Asks Launch Services whether the reader is installed at all, and logs
  // each change once. Only when the menu opens: the answer changes only when
  // the user installs or deletes it.
  void checkReaderInstalled();

  // The trust flag reads true and the system refused the tap (refused) or
  // made it (!refused): counts towards a stale permission.
  void noteTapRefused(bool refused);
  // On the account's first launch, with no language stored: the Bible
  // language of the first of the system's preferred languages that is one
  // of the seven, stored as the user's choice; none stored otherwise.
  void chooseLanguageOnFirstLaunch();
  void enableLoginItemOnFirstLaunch();
  std::string versionTitle() const;
  // The lines that may head the status menu, each absent while it does not
  // hold; menuNeedsUpdate orders them.
  std::optional<std::string> permissionNotice() const;
  std::optional<std::string> readerMissingNotice() const;
  std::optional<std::string> lostPasteNotice() const;
  std::optional<std::string> secureInputNotice() const;
  std::optional<std::string> pasteboardNotice() const;
  // "Bible language" and its submenu, the current language checked.
  platform::MenuItem languageItem();

  // Menu actions, bound to the items that menuNeedsUpdate builds.
  void openAccessibilitySettings();
  // Reads the pasteboard once from the menu (any alert shows then) and opens
  // the system's pasteboard privacy settings.
  void allowPasting();
  // Runs the reader check; its report goes to the log.
  void checkReader();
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
  const Launch launch_;
  // Shared so that the main-queue blocks the handler schedules can keep it.
  std::shared_ptr<ClickHandler> clicks_;
  std::shared_ptr<platform::StatusItem> statusItem_;
  std::shared_ptr<platform::Timer> permissionTimer_;
  std::shared_ptr<platform::Timer> tapWatch_;
  platform::Logger log_;
  // Since when the trust flag has read true while taps were refused.
  std::optional<platform::EventTimestamp> refusedSince_;
  bool stale_ = false;
  // The status menu names this delegate without owning it; the destructor
  // clears that reference so the menu never calls a destroyed delegate.
  std::shared_ptr<platform::Menu> menu_;
  // The items of the window shown when Orsolin is opened again; made then.
  std::shared_ptr<platform::Menu> windowMenu_;
  // Secure keyboard entry as last seen: absent while off, else the name of
  // the application holding it (empty when the session names none).
  std::optional<std::string> secureInput_;
  std::shared_ptr<ReaderCheck> check_;
  // Whether Launch Services knew the reader when the menu last opened.
  bool readerInstalled_ = true;
};

}  // namespace orsolin
