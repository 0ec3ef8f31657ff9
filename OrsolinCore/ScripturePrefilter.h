#pragma once

// Where a scripture reference can begin in a text, found without the regular-
// expression engine. The scripture pattern of a language tries its whole
// alternation of book names at every place of a text; the prefilter walks a
// trie of the same names, in the form the pattern admits them, so that the
// engine is asked only where a name, a full stop, white space and a digit
// follow each other. Module-private: used by the link converter, its tests
// and benchmarks.

#include <cstddef>
#include <cstdint>
#include <vector>

#include <unicode/unistr.h>

namespace orsolin::detail {

// A book name as elements of the scripture pattern: a literal character, or
// what a space or a full stop of a name admits in the text.
using NameElement = UChar32;
inline constexpr NameElement whiteSpaceRun = -1;  // a space: "\s*", any run of white space or none
inline constexpr NameElement optionalStop = -2;   // a full stop: "\.?"
using NameElements = std::vector<NameElement>;

NameElements nameElements(const icu::UnicodeString& name);

// The characters the pattern's "\s" and "\d" match: the White_Space property
// and the decimal digits (general category Nd).
bool isPatternWhiteSpace(UChar32 c);
bool isPatternDigit(UChar32 c);

class ScripturePrefilter {
 public:
  // Built once per language from the elements of all its names.
  explicit ScripturePrefilter(const std::vector<NameElements>& names);

  // The first place at or after `from` (UTF-16 units, `from` <= `length`)
  // where a reference can begin, or `length` when there is none. A place is
  // reported when one of the names, as the pattern admits it, stands there
  // and is followed by an optional full stop, white space and a decimal
  // digit: every place where the pattern matches is reported, and the
  // look-behind of the pattern is left to the engine. Places inside a
  // surrogate pair are never reported (the engine never starts there).
  // Linear in the length of the text.
  int32_t nextCandidate(const char16_t* text, int32_t length, int32_t from) const;

  // The heap and object bytes the prefilter holds.
  std::size_t memoryBytes() const;

 private:
  // Trie of the names over UTF-16 units: a literal edge reads one unit; a
  // white-space edge reads a whole run of white space (a run cannot be
  // followed by white space within a name, so reading all of it is as
  // good as any shorter choice); a full-stop edge reads "." or nothing.
  struct Edge {
    NameElement element;
    int32_t child;
  };
  struct Node {
    uint32_t firstEdge = 0;
    uint32_t edgeCount = 0;
    bool endsName = false;
  };
  static constexpr int32_t none = -1;
  static constexpr int32_t narrowUnits = 0x100;

  bool admitsFrom(int32_t node, const char16_t* text, int32_t length, int32_t i) const;
  int32_t wideRootChild(char16_t unit) const;

  std::vector<Node> nodes_;
  std::vector<Edge> edges_;
  // The root's edges: the child for each first unit below U+0100 (or none),
  // and the others as a sorted list of literal edges.
  std::vector<int32_t> narrowRoot_;
  // Whether a unit below U+00FF may begin a name; the entry of U+00FF
  // stands for every unit from there on.
  std::vector<unsigned char> mayBegin_;
  // Bit (first * 256 + second): whether the narrow unit `first` may be
  // followed by `second` in a name, units from U+00FF on sharing the last.
  std::vector<std::uint64_t> pairs_;
  std::vector<Edge> wideRoot_;
  bool everyPlace_ = false;
};

}  // namespace orsolin::detail
