// How the simulated desktop counts UTF-8 text in UTF-16 units, the unit of
// the accessibility interface's ranges: each character whole, and each
// ill-formed part one U+FFFD, exactly as the core counts the ranges of the
// references it finds, so that the program's ranges and the desktop's
// layout agree on any text.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "OrsolinCore/LinkConverter.h"
#include "platform/TextLayout.h"
#include "platform/UTF8Character.h"
#include "platform/sim/SimDesktop.h"

namespace orsolin::sim {
namespace {

using platform::utf16Length;
using platform::utf16Offset;
using platform::UTF8Character;

struct Case {
  const char* name;
  std::string text;
  std::vector<char32_t> characters;  // as read, one by one
  std::int64_t units;
};

constexpr char32_t kBad = UTF8Character::kReplacement;

const std::vector<Case>& cases() {
  static const std::vector<Case> table{
      {"empty", "", {}, 0},
      {"ASCII", "note", {'n', 'o', 't', 'e'}, 4},
      {"two bytes", "\xC3\xA9\xDF\xBF", {0xE9, 0x7FF}, 2},
      {"three bytes", "\xE2\x82\xAC\xEF\xBF\xBF", {0x20AC, 0xFFFF}, 2},
      {"four bytes: a surrogate pair each", "\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF", {0x1F600, 0x10FFFF}, 4},
      {"a stray continuation byte", "a\x80z", {'a', kBad, 'z'}, 3},
      {"two stray continuation bytes", "\xBF\x80", {kBad, kBad}, 2},
      {"a three-byte sequence cut short at the end", "a\xE2\x82", {'a', kBad}, 2},
      {"a four-byte sequence cut short at the end", "\xF0\x9F\x98", {kBad}, 1},
      {"a sequence broken off by a letter", "\xE2\x82z", {kBad, 'z'}, 2},
      {"a sequence broken off by another sequence", "\xC3\xC3\xA9", {kBad, 0xE9}, 2},
      {"an overlong two-byte form", "\xC0\xAF", {kBad, kBad}, 2},
      {"an overlong three-byte form", "\xE0\x80\xAF", {kBad, kBad, kBad}, 3},
      {"an overlong four-byte form", "\xF0\x8F\xBF\xBF", {kBad, kBad, kBad, kBad}, 4},
      {"a surrogate written in UTF-8", "\xED\xA0\x80", {kBad, kBad, kBad}, 3},
      {"past U+10FFFF", "\xF4\x90\x80\x80", {kBad, kBad, kBad, kBad}, 4},
      {"bytes that begin nothing", "\xF5\xFF", {kBad, kBad}, 2},
  };
  return table;
}

TEST(UTF8Character, ReadsEachCharacterWholeAndEachIllFormedPartAsOneReplacement) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    std::vector<char32_t> read;
    std::int64_t units = 0;
    for (std::size_t at = 0; at < c.text.size();) {
      const UTF8Character character = UTF8Character::read(c.text, at);
      ASSERT_GE(character.bytes, 1u);
      read.push_back(character.codePoint);
      units += character.units();
      at += character.bytes;
    }
    EXPECT_EQ(read, c.characters);
    EXPECT_EQ(units, c.units);
    EXPECT_EQ(utf16Length(c.text), c.units);
  }
}

TEST(UTF8Character, AnOffsetCountsTheCharactersThatBeginBeforeIt) {
  const std::string text =
      "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"
      "a";  // é € 😀 a
  const std::vector<std::pair<std::size_t, std::int64_t>> offsets{
      {0, 0},  {2, 1}, {5, 2}, {9, 4}, {10, 5}, {6, 4},  // inside the pair's sequence: the whole character is before it
      {99, 5},                                           // past the end: the whole text
  };
  for (const auto& [bytes, units] : offsets) EXPECT_EQ(utf16Offset(text, bytes), units) << "byte " << bytes;
}

// The core reports where a reference stands in UTF-16 units of the text it
// was given; the desktop must find the same place after any bytes at all,
// and lay the reference out where its characters stand.
TEST(UTF8Character, CountsAsTheCoreDoes) {
  const TextLayout layout;  // every character 7 wide on a line 16 high
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const std::string text = c.text + " John 3:16";
    const auto found = LinkConverter::scriptures(text, "E");
    ASSERT_EQ(found.size(), 1u);
    const TextRange range = found[0].range;
    EXPECT_EQ(range.location, utf16Offset(text, c.text.size() + 1));
    EXPECT_EQ(range.location + range.length, utf16Length(text));
    const auto box = layout.boundsForRange(text, Rect(0, 0, 7000, 16), CFRange{range.location, range.length});
    ASSERT_TRUE(box);
    const auto column = static_cast<double>(c.characters.size() + 1);  // after the bytes and the space
    EXPECT_EQ(*box, Rect(7 * column, 0, 7 * 9, 16));
  }
}

// A note being edited selects the end of its text, counted the same way.
TEST(UTF8Character, AnEditedNoteSelectsTheEndOfItsText) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    SimDesktop desk;
    SimNode& window = desk.addReader().addWindow("w", Rect(0, 25, 720, 875));
    SimNote& note = SimNote::add(window, "n", "Title", c.text);
    note.startEditing();
    ASSERT_NE(note.editor(), nullptr);
    std::optional<platform::AXAttributeValue> value;
    ASSERT_EQ(desk.accessibility().copyAttributeValue(note.editor()->element(), "AXSelectedTextRange", value),
              platform::kAXErrorSuccess);
    ASSERT_TRUE(value);
    const auto range = platform::axValueGetValue(*value, platform::AXValueType::CFRange);
    ASSERT_TRUE(range);
    EXPECT_EQ(std::get<CFRange>(range->data), (CFRange{c.units, 0}));
  }
}

}  // namespace
}  // namespace orsolin::sim
