#include "platform/Names.h"

#include <algorithm>
#include <cctype>

namespace orsolin::platform {

namespace {

// Lower case, without the characters people put between words.
std::string key(std::string_view name, std::string_view dropped) {
  std::string out;
  for (unsigned char c : name) {
    if (dropped.find(static_cast<char>(c)) == std::string_view::npos) out += static_cast<char>(std::tolower(c));
  }
  return out;
}

}  // namespace

std::optional<EventFlags> modifierFlag(std::string_view name) {
  std::string wanted = key(name, " -_");
  for (const auto& m : kModifierNames) {
    if (wanted == m.word || (!m.alias.empty() && wanted == m.alias)) return m.flag;
  }
  return std::nullopt;
}

std::string modifierWords(EventFlags flags) {
  std::string words;
  for (bool locks : {false, true}) {
    for (const auto& m : kModifierNames) {
      if (m.lock != locks || !(flags & m.flag)) continue;
      if (!words.empty()) words += '-';
      words += m.word;
    }
  }
  return words;
}

std::string modifierSymbols(EventFlags flags) {
  std::string symbols;
  for (bool locks : {true, false}) {
    for (const auto& m : kModifierNames) {
      if (m.lock == locks && (flags & m.flag)) symbols += m.symbol;
    }
  }
  return symbols;
}

std::optional<AXError> axErrorFromName(std::string_view name) {
  if (name.rfind("kAXError", 0) == 0) name.remove_prefix(8);
  std::string wanted = key(name, "");
  if (wanted == "success") return kAXErrorSuccess;
  for (const auto& e : kAXErrorNames) {
    if (wanted == key(e.name, "")) return e.code;
  }
  return std::nullopt;
}

std::string axErrorName(AXError error) {
  auto it = std::find_if(kAXErrorNames.begin(), kAXErrorNames.end(), [&](const auto& e) { return e.code == error; });
  return it != kAXErrorNames.end() ? std::string(it->name) : std::to_string(error);
}

std::string axErrorConstant(AXError error) {
  auto it = std::find_if(kAXErrorNames.begin(), kAXErrorNames.end(), [&](const auto& e) { return e.code == error; });
  return it != kAXErrorNames.end() ? std::string(it->constant) : "error " + std::to_string(error);
}

}  // namespace orsolin::platform
