// How the simulated desktop and the layout of texts read UTF-8 text and counts it in UTF-16 units,
// the unit of the accessibility interface's ranges.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace orsolin::platform {

// One character of a UTF-8 text, read by ICU as the core's link converter
// reads it (U8_NEXT_OR_FFFD, as Unicode recommends): each well-formed sequence
// is its code point, and each ill-formed part (the maximal subpart: a byte
// that begins no sequence, or the longest start of a sequence that breaks
// off) is one U+FFFD REPLACEMENT CHARACTER. So a stray continuation byte is
// one character, a sequence cut short at the end of the text is one, and an
// overlong form, a surrogate or a code point past U+10FFFF is one per byte.
struct UTF8Character {
  static constexpr char32_t kReplacement = 0xFFFD;

  char32_t codePoint = kReplacement;
  std::size_t bytes = 1;  // of the text, at least 1

  // The character that begins at byte `at` of `text` (`at` < its size).
  static UTF8Character read(std::string_view text, std::size_t at);
  // UTF-16 units: 2 for a code point beyond the Basic Multilingual Plane (a
  // surrogate pair), else 1.
  int units() const { return codePoint >= 0x10000 ? 2 : 1; }
};

// The UTF-16 units of the characters that begin before byte `bytes` of
// `text`: the UTF-16 offset of that byte (the whole length at the end).
std::int64_t utf16Offset(std::string_view text, std::size_t bytes);
inline std::int64_t utf16Length(std::string_view text) { return utf16Offset(text, text.size()); }

}  // namespace orsolin::platform
