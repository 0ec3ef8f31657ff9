// What the application shell needs on AppKit, Foundation and
// ServiceManagement: the user defaults, the login item, the application
// object with its status item and menu, and the bundle's information.
#include "platform/macos/MacPorts.h"

#include <type_traits>

// The target of a menu item whose action the program performs: it keeps a
// copy of the port's item, handed back as the sender.
@interface OrsolinMenuAction : NSObject
- (instancetype)initWithItem:(const orsolin::platform::MenuItem&)item;
- (void)invoke:(id)sender;
@end

@implementation OrsolinMenuAction {
  orsolin::platform::MenuItem _item;
}

- (instancetype)initWithItem:(const orsolin::platform::MenuItem&)item {
  if ((self = [super init])) _item = item;
  return self;
}

- (void)invoke:(id)sender {
  (void)sender;
  orsolin::macos::guarded("menu action", 0, [&] {
    if (_item.perform) _item.perform(_item);
    return 0;
  });
}
@end

// The status menu's delegate: just before the menu opens, the program
// rebuilds its menu model and the NSMenu is filled from it.
@interface OrsolinMenuDelegate : NSObject <NSMenuDelegate>
- (instancetype)initWithMenu:(std::shared_ptr<orsolin::platform::Menu>)menu;
@end

@implementation OrsolinMenuDelegate {
  std::shared_ptr<orsolin::platform::Menu> _menu;
  // The targets of the items shown now; replaced at every opening.
  NSMutableArray* _targets;
}

- (instancetype)initWithMenu:(std::shared_ptr<orsolin::platform::Menu>)menu {
  if ((self = [super init])) {
    _menu = std::move(menu);
    _targets = [NSMutableArray array];
  }
  return self;
}

- (void)menuNeedsUpdate:(NSMenu*)menu {
  orsolin::macos::guarded("menu update", 0, [&] {
    if (_menu->delegate) _menu->delegate->menuNeedsUpdate(*_menu);
    NSMutableArray* targets = [NSMutableArray array];
    orsolin::macos::renderMenu(*_menu, menu, targets);
    _targets = targets;
    return 0;
  });
}
@end

namespace orsolin::macos {

namespace {

// The program's texts are UTF-8; one that is not shows as an empty string
// rather than nil, which AppKit and Foundation refuse here.
NSString* label(std::string_view text) {
  NSString* string = nsString(text);
  return string ? string : @"";
}

}  // namespace

// ------------------------------------------------------------------ defaults

void MacUserDefaults::registerDefaults(const std::vector<std::pair<std::string, platform::DefaultsValue>>& defaults) {
  NSMutableDictionary<NSString*, id>* registration = [NSMutableDictionary dictionary];
  for (const auto& [key, value] : defaults) {
    registration[label(key)] = std::visit(
        [](const auto& v) -> id {
          if constexpr (std::is_same_v<std::decay_t<decltype(v)>, bool>) {
            return @(v);
          } else {
            return label(v);
          }
        },
        value);
  }
  [defaults_ registerDefaults:registration];
}

bool MacUserDefaults::boolForKey(const std::string& key) { return [defaults_ boolForKey:label(key)]; }

std::optional<std::string> MacUserDefaults::stringForKey(const std::string& key) {
  return text([defaults_ stringForKey:label(key)]);
}

void MacUserDefaults::set(const platform::DefaultsValue& value, const std::string& key) {
  if (const bool* flag = std::get_if<bool>(&value)) {
    [defaults_ setBool:*flag forKey:label(key)];
  } else {
    [defaults_ setObject:label(std::get<std::string>(value)) forKey:label(key)];
  }
}

// --------------------------------------------------------------- login item

platform::LoginItemStatus MacLoginItems::status() {
  switch (SMAppService.mainAppService.status) {
    case SMAppServiceStatusNotRegistered: return platform::LoginItemStatus::NotRegistered;
    case SMAppServiceStatusEnabled: return platform::LoginItemStatus::Enabled;
    case SMAppServiceStatusRequiresApproval: return platform::LoginItemStatus::RequiresApproval;
    case SMAppServiceStatusNotFound: return platform::LoginItemStatus::NotFound;
  }
  return platform::LoginItemStatus::NotFound;
}

std::optional<std::string> MacLoginItems::registerApp() {
  NSError* error = nil;
  if ([SMAppService.mainAppService registerAndReturnError:&error]) return std::nullopt;
  return text(error.localizedDescription).value_or("registering the login item failed");
}

std::optional<std::string> MacLoginItems::unregisterApp() {
  NSError* error = nil;
  if ([SMAppService.mainAppService unregisterAndReturnError:&error]) return std::nullopt;
  return text(error.localizedDescription).value_or("unregistering the login item failed");
}

void MacLoginItems::openSystemSettingsLoginItems() { [SMAppService openSystemSettingsLoginItems]; }

// --------------------------------------------------------------------- menu

void renderMenu(const platform::Menu& menu, NSMenu* into, NSMutableArray* targets) {
  [into removeAllItems];
  // The program decides which items are enabled, not AppKit's validation.
  into.autoenablesItems = NO;
  for (const platform::MenuItem& item : menu.items) {
    if (item.isSeparator) {
      [into addItem:[NSMenuItem separatorItem]];
      continue;
    }
    NSMenuItem* shown = [[NSMenuItem alloc] initWithTitle:label(item.title)
                                                   action:nil
                                            keyEquivalent:label(item.keyEquivalent)];
    if (item.perform) {
      OrsolinMenuAction* target = [[OrsolinMenuAction alloc] initWithItem:item];
      [targets addObject:target];
      shown.target = target;
      shown.action = @selector(invoke:);
    } else if (!item.action.empty()) {
      // No target: the action travels the responder chain to the application.
      shown.action = NSSelectorFromString(label(item.action));
    }
    shown.state = item.state ? NSControlStateValueOn : NSControlStateValueOff;
    shown.enabled = item.enabled;
    if (item.representedObject) shown.representedObject = label(*item.representedObject);
    if (item.submenu) {
      NSMenu* submenu = [[NSMenu alloc] initWithTitle:label(item.title)];
      renderMenu(*item.submenu, submenu, targets);
      shown.submenu = submenu;
    }
    [into addItem:shown];
  }
}

// --------------------------------------------------------------- status item

namespace {

class MacStatusItem final : public platform::StatusItem {
 public:
  explicit MacStatusItem(NSStatusItem* item) : item_(item) {}

  bool hasButton() override { return item_.button != nil; }

  void setButtonImage(const std::string& systemSymbolName, const std::string& accessibilityDescription) override {
    if (!item_.button) return;
    item_.button.image = [NSImage imageWithSystemSymbolName:label(systemSymbolName)
                                   accessibilityDescription:label(accessibilityDescription)];
  }

  void setMenu(std::shared_ptr<platform::Menu> menu) override {
    if (!menu) {
      item_.menu = nil;
      delegate_ = nil;
      return;
    }
    NSMenu* shown = [[NSMenu alloc] initWithTitle:@"Orsolin"];
    // A menu does not keep its delegate: this item does.
    delegate_ = [[OrsolinMenuDelegate alloc] initWithMenu:std::move(menu)];
    shown.delegate = delegate_;
    item_.menu = shown;
  }

 private:
  // The status bar does not keep its items: this object does, and the
  // program keeps this object for as long as it runs.
  NSStatusItem* item_;
  OrsolinMenuDelegate* delegate_ = nil;
};

}  // namespace

// --------------------------------------------------------------- application

static_assert(static_cast<NSApplicationActivationPolicy>(platform::ActivationPolicy::Regular) ==
              NSApplicationActivationPolicyRegular);
static_assert(static_cast<NSApplicationActivationPolicy>(platform::ActivationPolicy::Accessory) ==
              NSApplicationActivationPolicyAccessory);
static_assert(static_cast<NSApplicationActivationPolicy>(platform::ActivationPolicy::Prohibited) ==
              NSApplicationActivationPolicyProhibited);

void MacApplication::setActivationPolicy(platform::ActivationPolicy policy) {
  [NSApplication.sharedApplication setActivationPolicy:static_cast<NSApplicationActivationPolicy>(policy)];
}

std::shared_ptr<platform::StatusItem> MacApplication::statusItem(double length) {
  NSStatusItem* item = [NSStatusBar.systemStatusBar statusItemWithLength:length];
  if (!item) return nullptr;
  return std::make_shared<MacStatusItem>(item);
}

platform::InfoDictionary infoDictionaryFrom(NSDictionary* info) {
  platform::InfoDictionary dictionary;
  for (id key in info) {
    if (![key isKindOfClass:[NSString class]]) continue;
    const std::string name = text(static_cast<NSString*>(key)).value_or("");
    id value = info[key];
    if ([value isKindOfClass:[NSString class]]) {
      dictionary.emplace(name, text(static_cast<NSString*>(value)).value_or(""));
    } else if ([value isKindOfClass:[NSNumber class]]) {
      // A property-list Boolean is a CFBoolean, not just any number.
      if (CFGetTypeID((__bridge CFTypeRef)value) == CFBooleanGetTypeID()) {
        dictionary.emplace(name, static_cast<bool>([value boolValue]));
      } else {
        dictionary.emplace(name, static_cast<std::int64_t>([value longLongValue]));
      }
    }
  }
  return dictionary;
}

std::optional<platform::InfoDictionary> MacApplication::infoDictionary() {
  NSDictionary* info = NSBundle.mainBundle.infoDictionary;
  if (!info) return std::nullopt;
  return infoDictionaryFrom(info);
}

void MacApplication::sendAction(const std::string& action) {
  [NSApplication.sharedApplication sendAction:NSSelectorFromString(label(action)) to:nil from:nil];
}

}  // namespace orsolin::macos
