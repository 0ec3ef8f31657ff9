// The accessibility vocabulary beside the frameworks'. The frameworks'
// headers come first here and every program header after them, so a name of
// the program's own that took the spelling of one of the frameworks' macros
// (`kAXRoleAttribute` is a macro there) fails to compile, on a Mac and in the
// syntax check alike; and each name the program uses reads as the
// framework's constant of the same meaning.
#include "platform/macos/Frameworks.h"

#include "app/AppDelegate.h"
#include "app/CallbackAccessibility.h"
#include "app/ClickHandler.h"
#include "app/EditingWatch.h"
#include "app/Main.h"
#include "app/NoteEditing.h"
#include "app/TreeWalk.h"
#include "app/WindowManager.h"
#include "platform/AXNames.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <string_view>

#include "platform/macos/MacPorts.h"

namespace orsolin::macos {
namespace {

struct SameName {
  CFStringRef framework;
  std::string_view program;
};

// Every name of platform/AXNames.h that the frameworks define. "AXFullScreen"
// has no constant there and is left out; "AXLanguage" has none in any SDK
// known (AppKit's NSAccessibilityLanguageAttribute, from macOS 26, is
// another framework's), and "AXFrame" is on no page of Apple's found: both are
// compared only where the SDK in use defines the macro.
TEST(MacNames, EachNameReadsAsTheFrameworksConstant) {
  const SameName names[] = {
      {kAXChildrenAttribute, ax::kChildren.name},
      {kAXDescriptionAttribute, ax::kDescription.name},
      {kAXFocusedAttribute, ax::kFocused.name},
      {kAXFocusedApplicationAttribute, ax::kFocusedApplication.name},
      {kAXFocusedUIElementAttribute, ax::kFocusedUIElement.name},
      {kAXFocusedWindowAttribute, ax::kFocusedWindow.name},
#ifdef kAXFrameAttribute
      {kAXFrameAttribute, ax::kFrame.name},
#endif
      {kAXFrontmostAttribute, ax::kFrontmost.name},
#ifdef kAXLanguageAttribute
      {kAXLanguageAttribute, ax::kLanguage.name},
#endif
      {kAXMainAttribute, ax::kMain.name},
      {kAXMainWindowAttribute, ax::kMainWindow.name},
      {kAXMenuBarAttribute, ax::kMenuBar.name},
      {kAXMenuItemCmdCharAttribute, ax::kMenuItemCmdChar.name},
      {kAXMenuItemCmdModifiersAttribute, ax::kMenuItemCmdModifiers.name},
      {kAXParentAttribute, ax::kParent.name},
      {kAXPositionAttribute, ax::kPosition.name},
      {kAXRoleAttribute, ax::kRole.name},
      {kAXSelectedTextRangeAttribute, ax::kSelectedTextRange.name},
      {kAXSizeAttribute, ax::kSize.name},
      {kAXSubroleAttribute, ax::kSubrole.name},
      {kAXTitleAttribute, ax::kTitle.name},
      {kAXURLAttribute, ax::kURL.name},
      {kAXValueAttribute, ax::kValue.name},
      {kAXWindowAttribute, ax::kWindow.name},
      {kAXWindowsAttribute, ax::kWindows.name},
      {kAXBoundsForRangeParameterizedAttribute, ax::kBoundsForRange.name},
      {kAXPressAction, ax::kPress.name},
      {kAXRaiseAction, ax::kRaise.name},
      {kAXCreatedNotification, ax::kCreated.name},
      {kAXFocusedUIElementChangedNotification, ax::kFocusedUIElementChanged.name},
      {kAXUIElementDestroyedNotification, ax::kUIElementDestroyed.name},
      {kAXApplicationRole, ax::role::kApplication},
      {kAXButtonRole, ax::role::kButton},
      {kAXCheckBoxRole, ax::role::kCheckBox},
      {kAXComboBoxRole, ax::role::kComboBox},
      {kAXGroupRole, ax::role::kGroup},
      {kAXLinkRole, ax::role::kLink},
      {kAXMenuRole, ax::role::kMenu},
      {kAXMenuBarRole, ax::role::kMenuBar},
      {kAXMenuBarItemRole, ax::role::kMenuBarItem},
      {kAXMenuItemRole, ax::role::kMenuItem},
      {kAXStaticTextRole, ax::role::kStaticText},
      {kAXSystemWideRole, ax::role::kSystemWide},
      {kAXTextAreaRole, ax::role::kTextArea},
      {kAXTextFieldRole, ax::role::kTextField},
      {kAXWindowRole, ax::role::kWindow},
      {kAXStandardWindowSubrole, ax::subrole::kStandardWindow},
  };
  for (const SameName& name : names) EXPECT_EQ(stringFromCF(name.framework), name.program);
}

}  // namespace
}  // namespace orsolin::macos
