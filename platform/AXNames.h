// The accessibility vocabulary: the attribute, action, notification, role and
// subrole names the program asks the reader for, the simulated desktop answers
// to and the macOS back end passes on. Attribute, action and notification
// names have types of their own that only these constants (or an explicit
// construction) make, so a misspelt name fails to compile instead of reading
// as "no value", and an action cannot be read as an attribute.
//
// The constants are spelt apart from the macros of Apple's accessibility
// headers (`kAXRoleAttribute` is `#define`d there as CFSTR("AXRole")), so any
// file may include both in either order.
#pragma once

#include <string>
#include <string_view>

namespace orsolin::ax {

template <class Tag>
struct Name {
  constexpr explicit Name(std::string_view text) : name(text) {}
  std::string_view name;
  std::string str() const { return std::string(name); }
  friend constexpr bool operator==(Name a, Name b) { return a.name == b.name; }
  // The simulated desktop compares the names it is asked for with these.
  friend constexpr bool operator==(Name a, std::string_view text) { return a.name == text; }
};

using Attribute = Name<struct AttributeTag>;
using ParameterizedAttribute = Name<struct ParameterizedAttributeTag>;
using Action = Name<struct ActionTag>;
using Notification = Name<struct NotificationTag>;

// Attributes
inline constexpr Attribute kChildren{"AXChildren"};
inline constexpr Attribute kDescription{"AXDescription"};
inline constexpr Attribute kFocused{"AXFocused"};
inline constexpr Attribute kFocusedApplication{"AXFocusedApplication"};
inline constexpr Attribute kFocusedUIElement{"AXFocusedUIElement"};
inline constexpr Attribute kFocusedWindow{"AXFocusedWindow"};
inline constexpr Attribute kFrame{"AXFrame"};
inline constexpr Attribute kFrontmost{"AXFrontmost"};
// A window in full screen (on a Space of its own). Not a constant of Apple's
// accessibility headers: the name windows answer to.
inline constexpr Attribute kFullScreen{"AXFullScreen"};
inline constexpr Attribute kLanguage{"AXLanguage"};
inline constexpr Attribute kMain{"AXMain"};
inline constexpr Attribute kMainWindow{"AXMainWindow"};
inline constexpr Attribute kMenuBar{"AXMenuBar"};
inline constexpr Attribute kMenuItemCmdChar{"AXMenuItemCmdChar"};
inline constexpr Attribute kMenuItemCmdModifiers{"AXMenuItemCmdModifiers"};
inline constexpr Attribute kParent{"AXParent"};
inline constexpr Attribute kPosition{"AXPosition"};
inline constexpr Attribute kRole{"AXRole"};
inline constexpr Attribute kSelectedTextRange{"AXSelectedTextRange"};
inline constexpr Attribute kSize{"AXSize"};
inline constexpr Attribute kSubrole{"AXSubrole"};
inline constexpr Attribute kTitle{"AXTitle"};
inline constexpr Attribute kURL{"AXURL"};
inline constexpr Attribute kValue{"AXValue"};
// The window that holds an element.
inline constexpr Attribute kWindow{"AXWindow"};
inline constexpr Attribute kWindows{"AXWindows"};

// Parameterized attributes
inline constexpr ParameterizedAttribute kBoundsForRange{"AXBoundsForRange"};

// Actions
inline constexpr Action kPress{"AXPress"};
inline constexpr Action kRaise{"AXRaise"};

// Notifications
inline constexpr Notification kCreated{"AXCreated"};
inline constexpr Notification kFocusedUIElementChanged{"AXFocusedUIElementChanged"};
inline constexpr Notification kUIElementDestroyed{"AXUIElementDestroyed"};

// Roles and subroles are values compared with what is read.
namespace role {
inline constexpr std::string_view kApplication = "AXApplication";
inline constexpr std::string_view kButton = "AXButton";
inline constexpr std::string_view kCheckBox = "AXCheckBox";
inline constexpr std::string_view kComboBox = "AXComboBox";
inline constexpr std::string_view kGroup = "AXGroup";
inline constexpr std::string_view kLink = "AXLink";
inline constexpr std::string_view kMenu = "AXMenu";
inline constexpr std::string_view kMenuBar = "AXMenuBar";
inline constexpr std::string_view kMenuBarItem = "AXMenuBarItem";
inline constexpr std::string_view kMenuItem = "AXMenuItem";
inline constexpr std::string_view kStaticText = "AXStaticText";
inline constexpr std::string_view kSystemWide = "AXSystemWide";
inline constexpr std::string_view kTextArea = "AXTextArea";
inline constexpr std::string_view kTextField = "AXTextField";
inline constexpr std::string_view kWindow = "AXWindow";
}  // namespace role

namespace subrole {
inline constexpr std::string_view kStandardWindow = "AXStandardWindow";
}  // namespace subrole

}  // namespace orsolin::ax
