// UTF-16 code units (and ASCII bytes) to UTF-8, for the texts the system
// hands over.
// Plain C++ (no Apple interface), so that the conversion is also tested on
// every platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace orsolin::macos {

// The UTF-8 of `count` UTF-16 units. A surrogate that is not half of a pair
// becomes one "?", one unit for one unit, so that a UTF-16 range of the
// text still covers the same characters; nothing after it is lost.
inline std::string utf8FromUTF16(const std::uint16_t* units, std::size_t count) {
  constexpr std::uint32_t kHighFirst = 0xD800, kLowFirst = 0xDC00, kLowLast = 0xDFFF;
  auto isLow = [](std::uint32_t unit) { return unit >= kLowFirst && unit <= kLowLast; };
  auto byte = [](std::uint32_t value) { return static_cast<char>(value); };
  std::string text;
  text.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::uint32_t c = units[i];
    if (c < 0x80) {
      text.push_back(byte(c));
      continue;
    }
    if (c >= kHighFirst && c <= kLowLast) {
      if (c >= kLowFirst || i + 1 == count || !isLow(units[i + 1])) {
        text.push_back('?');
        continue;
      }
      c = 0x10000 + ((c - kHighFirst) << 10) + (units[++i] - kLowFirst);
    }
    if (c < 0x800) {
      text.push_back(byte(0xC0 | (c >> 6)));
    } else if (c < 0x10000) {
      text.push_back(byte(0xE0 | (c >> 12)));
      text.push_back(byte(0x80 | ((c >> 6) & 0x3F)));
    } else {
      text.push_back(byte(0xF0 | (c >> 18)));
      text.push_back(byte(0x80 | ((c >> 12) & 0x3F)));
      text.push_back(byte(0x80 | ((c >> 6) & 0x3F)));
    }
    text.push_back(byte(0x80 | (c & 0x3F)));
  }
  return text;
}

// The UTF-8 of `count` ASCII characters, which is the bytes themselves. An
// embedded NUL is a character like any other: the string's length says
// where it ends, never its first NUL, so that no text is cut short and its
// UTF-16 ranges (one unit a byte) stay true.
inline std::string utf8FromASCII(const char* bytes, std::size_t count) { return std::string(bytes, count); }

}  // namespace orsolin::macos
