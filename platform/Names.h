// The port's vocabularies as people write them, one table each: the
// modifier keys (as scenarios name them, as the simulator's timeline writes
// them) and the accessibility error codes (as scenarios name them, as traces
// print them).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Accessibility.h"
#include "platform/Events.h"

namespace orsolin::platform {

struct ModifierName {
  EventFlags flag;
  std::string_view word;    // in scenarios and the timeline's text: "option"
  std::string_view alias;   // also accepted in scenarios: "alt"; empty for none
  std::string_view symbol;  // in event records: "⌥"
  // A lock is a state, not a key held down: its symbol comes before the keys'
  // ("⇪⌘") and its word after them ("command-capslock").
  bool lock = false;
};

// In the order the timeline writes them.
inline constexpr std::array<ModifierName, 6> kModifierNames{{
    {kCGEventFlagMaskControl, "control", "ctrl", "⌃"},
    {kCGEventFlagMaskAlternate, "option", "alt", "⌥"},
    {kCGEventFlagMaskShift, "shift", "", "⇧"},
    {kCGEventFlagMaskCommand, "command", "cmd", "⌘"},
    {kCGEventFlagMaskAlphaShift, "capslock", "", "⇪", true},
    {kCGEventFlagMaskSecondaryFn, "fn", "function", "fn"},
}};

// A modifier's word or alias, in any case, with spaces, hyphens and
// underscores ignored ("Caps Lock", "caps_lock"); absent when unknown.
std::optional<EventFlags> modifierFlag(std::string_view name);
// "control-option", "command-capslock"; empty without modifiers.
std::string modifierWords(EventFlags flags);
// "⌃⌥", "⇪⌘"; empty without modifiers.
std::string modifierSymbols(EventFlags flags);

struct AXErrorName {
  AXError code;
  std::string_view name;      // in scenarios: "cannotComplete"; "empty" for success
  std::string_view constant;  // in traces: "kAXErrorCannotComplete"
};

inline constexpr std::array<AXErrorName, 9> kAXErrorNames{{
    {kAXErrorSuccess, "empty", "success"},
    {kAXErrorFailure, "failure", "kAXErrorFailure"},
    {kAXErrorIllegalArgument, "illegalArgument", "kAXErrorIllegalArgument"},
    {kAXErrorInvalidUIElement, "invalidUIElement", "kAXErrorInvalidUIElement"},
    {kAXErrorCannotComplete, "cannotComplete", "kAXErrorCannotComplete"},
    {kAXErrorAttributeUnsupported, "attributeUnsupported", "kAXErrorAttributeUnsupported"},
    {kAXErrorActionUnsupported, "actionUnsupported", "kAXErrorActionUnsupported"},
    {kAXErrorAPIDisabled, "apiDisabled", "kAXErrorAPIDisabled"},
    {kAXErrorNoValue, "noValue", "kAXErrorNoValue"},
}};

// "cannotComplete", "kAXErrorCannotComplete", "CANNOTCOMPLETE"; "empty",
// "success" and "kAXErrorSuccess" for success. Absent when unknown.
std::optional<AXError> axErrorFromName(std::string_view name);
// "cannotComplete" ("empty" for success); the number when unknown.
std::string axErrorName(AXError error);
// "kAXErrorCannotComplete" ("success" for success); "error N" when unknown.
std::string axErrorConstant(AXError error);

}  // namespace orsolin::platform
