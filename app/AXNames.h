// The accessibility vocabulary the program speaks, under the names Apple's
// headers give it. Attribute, action and notification names have types of
// their own that only these constants (or an explicit construction) make, so
// a misspelt name fails to compile instead of reading as "no value".
#pragma once

#include <string>
#include <string_view>

namespace orsolin {

// One type per kind of name: an action cannot be read as an attribute.
template <class Tag>
struct AXName {
  constexpr explicit AXName(std::string_view text) : name(text) {}
  std::string_view name;
  std::string str() const { return std::string(name); }
  friend constexpr bool operator==(AXName a, AXName b) { return a.name == b.name; }
};

using AXAttribute = AXName<struct AXAttributeTag>;
using AXParameterizedAttribute = AXName<struct AXParameterizedAttributeTag>;
using AXAction = AXName<struct AXActionTag>;
using AXNotification = AXName<struct AXNotificationTag>;

// Attributes
inline constexpr AXAttribute kAXChildrenAttribute{"AXChildren"};
inline constexpr AXAttribute kAXDescriptionAttribute{"AXDescription"};
inline constexpr AXAttribute kAXFocusedAttribute{"AXFocused"};
inline constexpr AXAttribute kAXFocusedUIElementAttribute{"AXFocusedUIElement"};
inline constexpr AXAttribute kAXFocusedWindowAttribute{"AXFocusedWindow"};
inline constexpr AXAttribute kAXFrameAttribute{"AXFrame"};
inline constexpr AXAttribute kAXFrontmostAttribute{"AXFrontmost"};
inline constexpr AXAttribute kAXLanguageAttribute{"AXLanguage"};
inline constexpr AXAttribute kAXMainAttribute{"AXMain"};
inline constexpr AXAttribute kAXMenuBarAttribute{"AXMenuBar"};
inline constexpr AXAttribute kAXMenuItemCmdCharAttribute{"AXMenuItemCmdChar"};
inline constexpr AXAttribute kAXMenuItemCmdModifiersAttribute{"AXMenuItemCmdModifiers"};
inline constexpr AXAttribute kAXParentAttribute{"AXParent"};
inline constexpr AXAttribute kAXPositionAttribute{"AXPosition"};
inline constexpr AXAttribute kAXRoleAttribute{"AXRole"};
inline constexpr AXAttribute kAXSelectedTextRangeAttribute{"AXSelectedTextRange"};
inline constexpr AXAttribute kAXSizeAttribute{"AXSize"};
inline constexpr AXAttribute kAXSubroleAttribute{"AXSubrole"};
inline constexpr AXAttribute kAXURLAttribute{"AXURL"};
inline constexpr AXAttribute kAXValueAttribute{"AXValue"};
inline constexpr AXAttribute kAXWindowsAttribute{"AXWindows"};

// Parameterized attributes
inline constexpr AXParameterizedAttribute kAXBoundsForRangeParameterizedAttribute{"AXBoundsForRange"};

// Actions
inline constexpr AXAction kAXPressAction{"AXPress"};
inline constexpr AXAction kAXRaiseAction{"AXRaise"};

// Notifications
inline constexpr AXNotification kAXCreatedNotification{"AXCreated"};
inline constexpr AXNotification kAXFocusedUIElementChangedNotification{"AXFocusedUIElementChanged"};
inline constexpr AXNotification kAXUIElementDestroyedNotification{"AXUIElementDestroyed"};

// Roles and subroles are values the program compares with what it reads.
inline constexpr std::string_view kAXButtonRole = "AXButton";
inline constexpr std::string_view kAXCheckBoxRole = "AXCheckBox";
inline constexpr std::string_view kAXComboBoxRole = "AXComboBox";
inline constexpr std::string_view kAXStaticTextRole = "AXStaticText";
inline constexpr std::string_view kAXTextAreaRole = "AXTextArea";
inline constexpr std::string_view kAXTextFieldRole = "AXTextField";
inline constexpr std::string_view kAXStandardWindowSubrole = "AXStandardWindow";

}  // namespace orsolin
