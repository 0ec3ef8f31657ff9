#include "app/AppDelegate.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "OrsolinCore/Languages.h"
#include "OrsolinCore/LinkConverter.h"
#include "app/BuildInfo.h"
#include "app/Bundle.h"
#include "app/ReaderCheck.h"
#include "app/Settings.h"

namespace orsolin {

namespace {

constexpr const char* kAccessibilitySettingsURL =
    "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility";
constexpr double kPermissionPollInterval = 1.0;
// The pane of System Settings where the user lets an application paste from
// other applications.
constexpr const char* kPasteboardSettingsURL =
    "x-apple.systempreferences:com.apple.preference.security?Privacy_Pasteboard";

// The waiting poll keeps its second: it runs only while there is no tap.

// The trust flag reads true, the system refuses taps: the row in the
// Accessibility list no longer matches this program.
constexpr const char* kStalePermissionTitle =
    "\u26A0\uFE0F Accessibility permission out of date: remove Orsolin from the list with \u2212, then add it again";

// The Bible language of the first of the system's preferred languages that
// has one, with that language's tag. Only the tag's language subtag counts,
// and only a two-letter one: "frr" (North Frisian) is not French.
std::optional<std::pair<std::string, std::string>> firstBibleLanguage(const std::vector<std::string>& preferred) {
  for (const auto& tag : preferred) {
    const std::string_view subtag = std::string_view(tag).substr(0, tag.find_first_of("-_"));
    if (subtag.size() != 2) continue;
    if (auto code = LinkConverter::wtlocaleForLanguage(std::string(subtag))) return std::pair{*code, tag};
  }
  return std::nullopt;
}

std::string_view languageName(std::string_view code) {
  for (const Language& language : languages) {
    if (language.code == code) return language.menuName;
  }
  return code;
}

platform::MenuItem disabledItem(std::string title) {
  platform::MenuItem item;
  item.title = std::move(title);
  item.enabled = false;
  return item;
}

}  // namespace

std::shared_ptr<AppDelegate> AppDelegate::create(platform::Platform& platform) { return create(platform, Launch{}); }

std::shared_ptr<AppDelegate> AppDelegate::create(platform::Platform& platform, Launch launch) {
  return std::make_shared<AppDelegate>(Token{}, platform, launch);
}

AppDelegate::AppDelegate(Token, platform::Platform& platform, Launch launch)
    : platform_(platform),
      launch_(launch),
      clicks_(ClickHandler::create(platform)),
      log_(platform.log, kBundleIdentifier, "app") {
  clicks_->setOnTapLost([this] { tapLost(); });
}

AppDelegate::~AppDelegate() {
  if (menu_ && menu_->delegate == this) menu_->delegate = nullptr;
  if (windowMenu_ && windowMenu_->delegate == this) windowMenu_->delegate = nullptr;
  // In the program the delegate lives as long as the process; elsewhere (tests,
  // the simulator) a poll must not outlive it doing nothing forever.
  if (permissionTimer_) permissionTimer_->invalidate();
  if (tapWatch_) tapWatch_->invalidate();
  clicks_->setOnTapLost(nullptr);
}

void AppDelegate::applicationDidFinishLaunching() {
  // Read before the registration, which answers for a language never chosen.
  const bool languageStored = platform_.defaults.stringForKey(Settings::language).has_value();
  Settings::registerDefaults(platform_.defaults);
  platform_.accessibility.setMessagingTimeout(platform_.accessibility.systemWide(), kMessagingTimeout);

  statusItem_ = platform_.application.statusItem(platform::kVariableStatusItemLength);
  if (statusItem_ && statusItem_->hasButton()) statusItem_->setButtonImage("link", "Orsolin");

  // Empty until it is about to open: menuNeedsUpdate fills it every time.
  menu_ = std::make_shared<platform::Menu>();
  menu_->delegate = this;
  if (statusItem_) statusItem_->setMenu(menu_);

  if (!languageStored) chooseLanguageOnFirstLaunch();
  // Left out, the first launch stays unmarked: the account's own first
  // launch, whenever it comes, still registers the item.
  if (launch_.registerLoginItem) enableLoginItemOnFirstLaunch();

  // The program lives as long as the process: the observers stay.
  platform_.workspace.observeAccessibilityChanges([weak = weak_from_this()] {
    if (auto self = weak.lock()) self->accessibilityChanged();
  });
  platform_.workspace.observeWake([weak = weak_from_this()] {
    if (auto self = weak.lock()) self->woke();
  });
  startWhenTrusted(launch_.promptForTrust);
}

void AppDelegate::startWhenTrusted(bool prompt) {
  if (platform_.accessibility.isProcessTrustedWithOptions(prompt) && startTap()) return;

  // Exactly one poll: a restart replaces the previous one.
  if (permissionTimer_) permissionTimer_->invalidate();
  permissionTimer_ = platform_.mainQueue.scheduledTimer(kPermissionPollInterval, true,
                                                        [weak = weak_from_this()](platform::Timer& timer) {
                                                          auto self = weak.lock();
                                                          if (!self) return;
                                                          if (self->platform_.accessibility.isProcessTrusted()) {
                                                            if (self->startTap()) timer.invalidate();
                                                          } else {
                                                            // Switched off, not stale: the user knows where to switch
                                                            // it on.
                                                            self->refusedSince_.reset();
                                                            self->stale_ = false;
                                                          }
                                                        });
  permissionTimer_->setTolerance(kPermissionPollInterval / 10);
}

bool AppDelegate::startTap() {
  const bool wasRunning = clicks_->hasTap();
  const bool started = clicks_->start();
  noteTapRefused(!started);
  if (!started) return false;
  if (!wasRunning) watchTap();
  return true;
}

void AppDelegate::noteTapRefused(bool refused) {
  if (!refused) {
    if (stale_) log_.info("event tap made again: the Accessibility permission is valid again");
    refusedSince_.reset();
    stale_ = false;
    return;
  }
  const platform::EventTimestamp now = platform_.eventTaps.now();
  if (!refusedSince_) refusedSince_ = now;
  if (stale_ || now - *refusedSince_ < static_cast<platform::EventTimestamp>(kStaleAfter * 1e9)) return;
  stale_ = true;
  log_.error(
      "the Accessibility permission reads as granted but the system refuses the event tap: remove Orsolin from the "
      "Accessibility list with \u2212, then add it again or relaunch Orsolin");
}

void AppDelegate::watchTap() {
  if (tapWatch_) tapWatch_->invalidate();
  tapWatch_ =
      platform_.mainQueue.scheduledTimer(kTapWatchInterval, true, [weak = weak_from_this()](platform::Timer& timer) {
        auto self = weak.lock();
        if (!self) return;
        if (!self->clicks_->hasTap()) {
          timer.invalidate();
          return;
        }
        self->checkTap();
        self->checkSecureInput();
      });
  tapWatch_->setTolerance(kTapWatchTolerance);
}

void AppDelegate::checkTap() {
  if (!clicks_->hasTap()) return;
  // An active tap that the system no longer allows would hold everyone's
  // input: it goes whatever the trust flag says.
  if (!platform_.accessibility.isProcessTrusted()) {
    removeTap("event tap removed: the Accessibility permission was switched off");
  } else if (!clicks_->tapIsValid()) {
    removeTap("event tap made again: the system invalidated its port");
  } else if (!clicks_->probe()) {
    // The row deleted, or the program re-signed: the flag reads true, and
    // the refusal that follows counts towards a stale permission.
    removeTap("event tap removed: the system refuses new event taps");
  } else {
    clicks_->enableIfOff();
  }
}

void AppDelegate::removeTap(const char* reason) {
  log_.info(reason);
  clicks_->stop();
  tapLost();
}

void AppDelegate::accessibilityChanged() {
  checkPermission();
  platform_.mainQueue.asyncAfter(kRecheckDelay, [weak = weak_from_this()] {
    if (auto self = weak.lock()) self->checkPermission();
  });
}

void AppDelegate::checkPermission() {
  if (clicks_->hasTap()) {
    checkTap();
  } else {
    startWhenTrusted(false);
  }
}

void AppDelegate::woke() {
  if (!clicks_->hasTap()) return;  // the poll is waiting already
  checkTap();
}

void AppDelegate::tapLost() {
  if (tapWatch_) tapWatch_->invalidate();
  // A new tap at once when the system allows one; otherwise back to
  // waiting: the menu shows that the permission is missing (or stale), and
  // the poll starts the tap again once it is back.
  startWhenTrusted(false);
}

void AppDelegate::openAccessibilitySettings() {
  platform_.workspace.open(kAccessibilitySettingsURL);
  startWhenTrusted(false);
}

void AppDelegate::checkReaderInstalled() {
  const bool installed = platform_.workspace.urlForApplication(kReaderBundleIdentifier).has_value();
  if (installed == readerInstalled_) return;
  readerInstalled_ = installed;
  log_.info(installed ? "JW Library is installed again" : "JW Library is not installed: no link can open");
}

void AppDelegate::checkSecureInput() {
  std::optional<std::string> now;
  if (platform_.workspace.isSecureEventInputEnabled()) {
    now = platform_.workspace.secureEventInputApplication().value_or("");
  }
  if (now == secureInput_) return;
  secureInput_ = now;
  if (!now) {
    log_.info("secure keyboard entry ended: pasted links open again");
  } else if (now->empty()) {
    log_.info("secure keyboard entry on in another application: pasted links are pasted as text");
  } else {
    log_.info("secure keyboard entry on in %{public}s: pasted links are pasted as text", {*now});
  }
}

void AppDelegate::checkReader() {
  // One check at a time: a second choice while one runs waits for its report.
  if (check_ && !check_->finished()) return;
  log_.info("checking JW Library");
  check_ = ReaderCheck::create(platform_, *clicks_, ReaderCheck::Origin::Menu);
  check_->start([&platform = platform_](const ReaderCheck& done) { saveAndShowReport(platform, done); });
}

void AppDelegate::allowPasting() {
  clicks_->readPasteboardForPermission();
  platform_.workspace.open(kPasteboardSettingsURL);
}

// The status menu.

platform::MenuItem AppDelegate::actionItem(std::string title, std::string action, void (AppDelegate::*method)()) {
  platform::MenuItem item;
  item.title = std::move(title);
  item.action = std::move(action);
  item.perform = [weak = weak_from_this(), method](const platform::MenuItem&) {
    if (auto self = weak.lock()) ((*self).*method)();
  };
  return item;
}

void AppDelegate::menuNeedsUpdate(platform::Menu& menu) {
  struct Toggle {
    const char* title;
    const char* action;
    void (AppDelegate::*method)();
    const char* key;
  };
  static constexpr Toggle toggles[] = {
      {"Arrange windows side by side", "toggleTile", &AppDelegate::toggleTile, Settings::tileOnCreate},
      {"Return to edited note", "toggleResume", &AppDelegate::toggleResume, Settings::resumeEditing},
      {"Open links in notes", "toggleTextLinks", &AppDelegate::toggleTextLinks, Settings::textLinks},
      {"Open scriptures in notes", "toggleTextScriptures", &AppDelegate::toggleTextScriptures,
       Settings::textScriptures},
      {"Open links when pasting", "togglePasteLinks", &AppDelegate::togglePasteLinks, Settings::pasteLinks},
  };

  platform::UserDefaults& defaults = platform_.defaults;
  menu.removeAllItems();

  checkSecureInput();
  checkReaderInstalled();
  // What keeps links from opening, most pressing first: the first notice
  // that holds is the menu's first line, with its remedy below it. Without
  // one, the usual line.
  struct Notice {
    std::optional<std::string> (AppDelegate::*line)() const;
    const char* remedy;  // the title of the item that helps, or null
    const char* action;
    void (AppDelegate::*method)();
  };
  static constexpr Notice notices[] = {
      {&AppDelegate::permissionNotice, "Grant Accessibility\u2026", "openAccessibilitySettings",
       &AppDelegate::openAccessibilitySettings},
      {&AppDelegate::readerMissingNotice, nullptr, nullptr, nullptr},
      {&AppDelegate::lostPasteNotice, nullptr, nullptr, nullptr},
      {&AppDelegate::secureInputNotice, nullptr, nullptr, nullptr},
      {&AppDelegate::pasteboardNotice, "Allow Pasting from Other Apps\u2026", "allowPasting",
       &AppDelegate::allowPasting},
  };
  bool notice = false;
  for (const Notice& n : notices) {
    auto line = (this->*n.line)();
    if (!line) continue;
    menu.addItem(disabledItem(std::move(*line)));
    if (n.remedy) menu.addItem(actionItem(n.remedy, n.action, n.method));
    notice = true;
    break;
  }
  if (!notice) menu.addItem(disabledItem("Option-click links in JW Library"));
  menu.addItem(platform::MenuItem::separator());

  for (const Toggle& toggle : toggles) {
    platform::MenuItem item = actionItem(toggle.title, toggle.action, toggle.method);
    item.state = defaults.boolForKey(toggle.key);
    item.isToggle = true;
    menu.addItem(std::move(item));
  }

  menu.addItem(languageItem());
  menu.addItem(platform::MenuItem::separator());

  platform::MenuItem loginItem =
      actionItem("Launch at login", "toggleLaunchAtLogin", &AppDelegate::toggleLaunchAtLogin);
  loginItem.state = platform_.loginItems.status() == platform::LoginItemStatus::Enabled;
  loginItem.isToggle = true;
  menu.addItem(std::move(loginItem));
  menu.addItem(platform::MenuItem::separator());

  menu.addItem(actionItem("Check JW Library\u2026", "checkReader", &AppDelegate::checkReader));
  menu.addItem(disabledItem(versionTitle()));

  // No target: the action goes to the first responder, the application.
  platform::MenuItem quit;
  quit.title = "Quit Orsolin";
  quit.action = "terminate:";
  quit.keyEquivalent = "q";
  menu.addItem(std::move(quit));
}

std::optional<std::string> AppDelegate::permissionNotice() const {
  if (clicks_->hasTap()) return std::nullopt;
  return stale_ ? kStalePermissionTitle : "\u26A0\uFE0F Accessibility permission missing";
}

std::optional<std::string> AppDelegate::readerMissingNotice() const {
  if (readerInstalled_) return std::nullopt;
  return "\u26A0\uFE0F JW Library is not installed: install it from the App Store";
}

// What the pasteboard holds is not shown: the line only says that a paste
// did not happen.
std::optional<std::string> AppDelegate::lostPasteNotice() const {
  const auto loss = clicks_->lostPasteRecently();
  if (!loss) return std::nullopt;
  const char* why = *loss == HeldPaste::Loss::SecureInput ? "secure keyboard entry came on while it was held"
                                                          : "the permission went while it was held";
  return std::string("\u26A0\uFE0F Your last Command-V was not pasted: ") + why + "; press it again";
}

std::optional<std::string> AppDelegate::secureInputNotice() const {
  if (!secureInput_) return std::nullopt;
  const std::string who = secureInput_->empty() ? "the other application" : *secureInput_;
  return "\u26A0\uFE0F Pasted links are pasted as text until " + who +
         " ends secure keyboard entry (Option-click still works)";
}

std::optional<std::string> AppDelegate::pasteboardNotice() const {
  if (!platform_.defaults.boolForKey(Settings::pasteLinks) || clicks_->mayReadPasteboard()) return std::nullopt;
  return "\u26A0\uFE0F Opening pasted links needs Orsolin to be allowed to paste from other apps";
}

bool AppDelegate::applicationShouldHandleReopen(bool hasVisibleWindows) {
  log_.info(hasVisibleWindows ? "Orsolin opened again: its window comes forward"
                              : "Orsolin opened again: its window shows the status menu's items");
  if (!windowMenu_) {
    // A menu of its own, built by the same menuNeedsUpdate: the status
    // menu is rebuilt only when it opens, the window's whenever it shows.
    windowMenu_ = std::make_shared<platform::Menu>();
    windowMenu_->delegate = this;
  }
  platform_.application.showMenuWindow("Orsolin", windowMenu_);
  return false;
}

platform::MenuItem AppDelegate::languageItem() {
  // Exact comparison: a language set from outside that is none of the seven
  // leaves every item unchecked.
  const std::string current = platform_.defaults.stringForKey(Settings::language).value_or(Settings::defaultLanguage);
  auto languageMenu = std::make_shared<platform::Menu>();
  for (const Language& language : languages) {
    platform::MenuItem item;
    item.title = std::string(language.menuName);
    item.action = "chooseLanguage:";
    item.perform = [weak = weak_from_this()](const platform::MenuItem& sender) {
      if (auto self = weak.lock()) self->chooseLanguage(sender);
    };
    item.representedObject = std::string(language.code);
    item.state = current == language.code;
    languageMenu->addItem(std::move(item));
  }
  platform::MenuItem parent;
  parent.title = "Bible language";
  parent.submenu = std::move(languageMenu);
  return parent;
}

std::string AppDelegate::versionTitle() const { return orsolin::versionTitle(platform_.application.infoDictionary()); }

void AppDelegate::toggle(const char* key) { platform_.defaults.set(!platform_.defaults.boolForKey(key), key); }

void AppDelegate::toggleTile() { toggle(Settings::tileOnCreate); }
void AppDelegate::toggleResume() { toggle(Settings::resumeEditing); }
void AppDelegate::toggleTextLinks() { toggle(Settings::textLinks); }
void AppDelegate::toggleTextScriptures() { toggle(Settings::textScriptures); }
void AppDelegate::togglePasteLinks() { toggle(Settings::pasteLinks); }

void AppDelegate::chooseLanguage(const platform::MenuItem& sender) {
  if (sender.representedObject) platform_.defaults.set(*sender.representedObject, Settings::language);
}

void AppDelegate::chooseLanguageOnFirstLaunch() {
  // The same first-launch test as the login item's: an account that ran the
  // program before keeps the language it has been reading in.
  if (platform_.defaults.boolForKey(Settings::didSetUpLoginItem)) return;
  const std::vector<std::string> preferred = platform_.application.preferredLanguages();
  if (preferred.empty()) return;
  std::string listed;
  for (const auto& tag : preferred) listed += (listed.empty() ? "" : ", ") + tag;
  if (auto chosen = firstBibleLanguage(preferred)) {
    platform_.defaults.set(chosen->first, Settings::language);
    log_.info("Bible language %{public}s (%{public}s), from the system's preferred language %{public}s (of %{public}s)",
              {languageName(chosen->first), chosen->first, chosen->second, listed});
  } else {
    log_.info(
        "none of the system's preferred languages (%{public}s) is a Bible language: the Bible language stays "
        "%{public}s (%{public}s)",
        {listed, languageName(Settings::defaultLanguage), Settings::defaultLanguage});
  }
}

// Launch at login.

void AppDelegate::enableLoginItemOnFirstLaunch() {
  if (platform_.defaults.boolForKey(Settings::didSetUpLoginItem)) return;
  // Written before the attempt: registration is tried once per account,
  // whatever its outcome. Its failure is deliberately ignored.
  platform_.defaults.set(true, Settings::didSetUpLoginItem);
  (void)platform_.loginItems.registerApp();
}

void AppDelegate::toggleLaunchAtLogin() {
  // Only enabled counts as on. An item that requires approval is approved by
  // the user in System Settings, not by registering again: it is shown there.
  // Failures show as an unchanged check mark at the next opening.
  const platform::LoginItemStatus status = platform_.loginItems.status();
  if (status == platform::LoginItemStatus::Enabled) {
    (void)platform_.loginItems.unregisterApp();
  } else if (status == platform::LoginItemStatus::RequiresApproval) {
    platform_.loginItems.openSystemSettingsLoginItems();
  } else {
    (void)platform_.loginItems.registerApp();
  }
}

}  // namespace orsolin
