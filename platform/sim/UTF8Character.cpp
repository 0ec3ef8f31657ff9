#include "platform/sim/UTF8Character.h"

namespace orsolin::sim {

namespace {

// The well-formed sequences that a lead byte begins (Unicode, table 3-7):
// the lead bytes `first` to `last` begin a sequence of `length` bytes whose
// second byte lies from `low` to `high`; every later byte lies from 0x80 to
// 0xBF. Any other byte above 0x7F begins none.
struct Lead {
  unsigned char first;
  unsigned char last;
  std::size_t length;
  unsigned char low;
  unsigned char high;
};

constexpr Lead kLeads[] = {
    {0xC2, 0xDF, 2, 0x80, 0xBF},  // U+0080 to U+07FF (0xC0 and 0xC1 would be overlong)
    {0xE0, 0xE0, 3, 0xA0, 0xBF},  // U+0800 to U+0FFF, no overlong form
    {0xE1, 0xEC, 3, 0x80, 0xBF},  // U+1000 to U+CFFF
    {0xED, 0xED, 3, 0x80, 0x9F},  // U+D000 to U+D7FF, no surrogate
    {0xEE, 0xEF, 3, 0x80, 0xBF},  // U+E000 to U+FFFF
    {0xF0, 0xF0, 4, 0x90, 0xBF},  // U+10000 to U+3FFFF, no overlong form
    {0xF1, 0xF3, 4, 0x80, 0xBF},  // U+40000 to U+FFFFF
    {0xF4, 0xF4, 4, 0x80, 0x8F},  // U+100000 to U+10FFFF, nothing beyond
};

}  // namespace

UTF8Character UTF8Character::read(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
  const unsigned char first = byte(0);
  if (first < 0x80) return {first, 1};
  const Lead* lead = nullptr;
  for (const Lead& l : kLeads) {
    if (first >= l.first && first <= l.last) lead = &l;
  }
  if (!lead) return {};
  char32_t codePoint = first & (0x7Fu >> lead->length);
  for (std::size_t k = 1; k < lead->length; ++k) {
    const bool second = k == 1;
    // The part read so far breaks off here: one replacement character.
    if (at + k >= text.size()) return {kReplacement, k};
    const unsigned char next = byte(k);
    if (next < (second ? lead->low : 0x80) || next > (second ? lead->high : 0xBF)) return {kReplacement, k};
    codePoint = (codePoint << 6) | (next & 0x3Fu);
  }
  return {codePoint, lead->length};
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

}  // namespace orsolin::sim
