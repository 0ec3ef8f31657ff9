#include <string_view>

#include "platform/Platform.h"

namespace orsolin::platform {

namespace {
bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isURLCharacter(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("-._~:/?#[]@!$&'()*+,;=").find(c) != std::string_view::npos;
}
}  // namespace

// Strict RFC 3986 reference syntax: only URL characters, and every '%'
// followed by two hex digits. A text with a space or a non-ASCII character
// is no URL.
std::optional<std::string> urlFromString(std::string_view text) {
  if (text.empty()) return std::nullopt;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) return std::nullopt;
      i += 2;
    } else if (!isURLCharacter(c)) {
      return std::nullopt;
    }
  }
  return std::string(text);
}

}  // namespace orsolin::platform
