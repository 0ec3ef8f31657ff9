// The simulated desktop's vocabularies, one table each: the modifier keys
// (as scenarios name them, as the timeline writes them) and the accessibility
// error codes (as scenarios name them, as traces print them).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Accessibility.h"
#include "platform/Events.h"

namespace orsolin::sim {

struct ModifierName {
  platform::EventFlags flag;
  std::string_view word;    // in scenarios and the timeline's text: "option"
  std::string_view alias;   // also accepted in scenarios: "alt"; empty for none
  std::string_view symbol;  // in event records: "⌥"
  // A lock is a state, not a key held down: its symbol comes before the keys'
  // ("⇪⌘") and its word after them ("command-capslock").
  bool lock = false;
};

// In the order the timeline writes them.
inline constexpr std::array<ModifierName, 6> kModifierNames{{
    {platform::kCGEventFlagMaskControl, "control", "ctrl", "⌃"},
    {platform::kCGEventFlagMaskAlternate, "option", "alt", "⌥"},
    {platform::kCGEventFlagMaskShift, "shift", "", "⇧"},
    {platform::kCGEventFlagMaskCommand, "command", "cmd", "⌘"},
    {platform::kCGEventFlagMaskAlphaShift, "capslock", "", "⇪", true},
    {platform::kCGEventFlagMaskSecondaryFn, "fn", "function", "fn"},
}};

// A modifier's word or alias, in any case, with spaces, hyphens and
// underscores ignored ("Caps Lock", "caps_lock"); absent when unknown.
std::optional<platform::EventFlags> modifierFlag(std::string_view name);
// "control-option", "command-capslock"; empty without modifiers.
std::string modifierWords(platform::EventFlags flags);
// "⌃⌥", "⇪⌘"; empty without modifiers.
std::string modifierSymbols(platform::EventFlags flags);

struct AXErrorName {
  platform::AXError code;
  std::string_view name;      // in scenarios: "cannotComplete"; "empty" for success
  std::string_view constant;  // in traces: "kAXErrorCannotComplete"
};

inline constexpr std::array<AXErrorName, 9> kAXErrorNames{{
    {platform::kAXErrorSuccess, "empty", "success"},
    {platform::kAXErrorFailure, "failure", "kAXErrorFailure"},
    {platform::kAXErrorIllegalArgument, "illegalArgument", "kAXErrorIllegalArgument"},
    {platform::kAXErrorInvalidUIElement, "invalidUIElement", "kAXErrorInvalidUIElement"},
    {platform::kAXErrorCannotComplete, "cannotComplete", "kAXErrorCannotComplete"},
    {platform::kAXErrorAttributeUnsupported, "attributeUnsupported", "kAXErrorAttributeUnsupported"},
    {platform::kAXErrorActionUnsupported, "actionUnsupported", "kAXErrorActionUnsupported"},
    {platform::kAXErrorAPIDisabled, "apiDisabled", "kAXErrorAPIDisabled"},
    {platform::kAXErrorNoValue, "noValue", "kAXErrorNoValue"},
}};

// "cannotComplete", "kAXErrorCannotComplete", "CANNOTCOMPLETE"; "empty",
// "success" and "kAXErrorSuccess" for success. Absent when unknown.
std::optional<platform::AXError> axErrorFromName(std::string_view name);
// "cannotComplete" ("empty" for success); the number when unknown.
std::string axErrorName(platform::AXError error);
// "kAXErrorCannotComplete" ("success" for success); "error N" when unknown.
std::string axErrorConstant(platform::AXError error);

}  // namespace orsolin::sim
