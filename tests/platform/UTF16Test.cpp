// The macOS back end's UTF-16 and ASCII to UTF-8 conversions, which are plain
// C++ and so run here too: every character whole, an embedded NUL included,
// and a surrogate without its other half one "?" that neither cuts the text
// nor shifts a UTF-16 range.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/macos/UTF16.h"

namespace orsolin::macos {
namespace {

struct Case {
  const char* name;
  std::vector<std::uint16_t> units;
  std::string utf8;
};

void expectConverted(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utf8FromUTF16(c.units.data(), c.units.size()), c.utf8);
  }
}

TEST(UTF16, EveryCharacterKeepsItsUTF8) {
  expectConverted({
      {"empty", {}, ""},
      {"ASCII", {'J', 'o', 'h', 'n', ' ', '3', ':', '1', '6'}, "John 3:16"},
      {"the last one-byte and the first two-byte character", {0x7F, 0x80}, "\x7F\xC2\x80"},
      {"two bytes", {0xE9, 0x7FF}, "\xC3\xA9\xDF\xBF"},
      {"three bytes, around the surrogates",
       {0x800, 0xD7FF, 0xE000, 0xFFFF},
       "\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF"},
      {"a pair", {0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
      {"the first and the last pair", {0xD800, 0xDC00, 0xDBFF, 0xDFFF}, "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
      {"an embedded NUL", {'a', 0, 0xE9, 0}, std::string("a\0\xC3\xA9\0", 5)},
  });
}

// Text stored as ASCII bytes is read by its length: a NUL inside it neither
// ends it nor shifts what follows.
TEST(UTF16, ASCIIKeepsAnEmbeddedNUL) {
  const char bytes[] = {'J', 'o', 0, 'n', 0};
  EXPECT_EQ(utf8FromASCII(bytes, 5), std::string("Jo\0n\0", 5));
  EXPECT_EQ(utf8FromASCII(bytes, 0), "");
}

TEST(UTF16, ASurrogateWithoutItsOtherHalfIsOneQuestionMark) {
  expectConverted({
      {"a high one alone", {0xD800}, "?"},
      {"a low one alone", {0xDFFF}, "?"},
      {"a high one at the end", {'a', 0xDBFF}, "a?"},
      {"a low one at the start", {0xDC00, 'a'}, "?a"},
      {"a high one before a letter", {0xD83D, 'a'}, "?a"},
      {"a pair the wrong way round", {0xDE00, 0xD83D}, "??"},
      {"two high ones, the second paired", {0xD83D, 0xD83D, 0xDE00}, "?\xF0\x9F\x98\x80"},
      {"two low ones, the first paired", {0xD83D, 0xDE00, 0xDE00}, "\xF0\x9F\x98\x80?"},
      {"between other characters", {0xE9, 0xD83D, 0xDE00, 0xD800, 'a'}, "\xC3\xA9\xF0\x9F\x98\x80?a"},
  });
}

}  // namespace
}  // namespace orsolin::macos
