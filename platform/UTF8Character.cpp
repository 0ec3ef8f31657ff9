#include "platform/UTF8Character.h"

#include <unicode/utf8.h>

#include <algorithm>

namespace orsolin::platform {

UTF8Character UTF8Character::read(std::string_view text, std::size_t at) {
  // No sequence is longer than 4 bytes, so ICU reads no further than that
  // (and its int32_t lengths never meet a longer text).
  const std::size_t rest = std::min<std::size_t>(text.size() - at, 4);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data() + at);
  std::int32_t read = 0;
  UChar32 codePoint = 0;
  U8_NEXT_OR_FFFD(bytes, read, static_cast<std::int32_t>(rest), codePoint);
  return {static_cast<char32_t>(codePoint), static_cast<std::size_t>(read)};
}

std::int64_t utf16Offset(std::string_view text, std::size_t bytes) {
  std::int64_t units = 0;
  for (std::size_t at = 0; at < bytes && at < text.size();) {
    const UTF8Character character = UTF8Character::read(text, at);
    units += character.units();
    at += character.bytes;
  }
  return units;
}

}  // namespace orsolin::platform
