/*
 * Runs ICU regular expressions that are written into the program and returns the first match as a
 * list of group texts. A pattern is first rewritten so that its class escapes stand inside sets,
 * then compiled, and a fresh matcher searches the text for each call. The groups overloads differ
 * in when compilation happens: a FixedPattern is compiled once in its constructor, while a pattern
 * given as a string is compiled on each call. A pattern that doesn't compile aborts the program,
 * whereas a text that doesn't match gives nullopt. utf8Groups wraps the same path in conversions
 * from and to UTF-8.
 */
#include "OrsolinCore/FixedPattern.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <unicode/ustring.h>

#include "OrsolinCore/LinkConverterDetail.h"

namespace orsolin::detail {

using icu::UnicodeString;

// ---------------------------------------------------------------------------
// Fixed patterns

UnicodeString withClassEscapesAsSets(const UnicodeString& pattern) {
  // Copies the pattern from left to right and wraps \d, \D, \s, \S, \w and \W in brackets when
  // they stand outside a set. For example, \d+[\s,] becomes [\d]+[\s,]: the first escape is
  // wrapped and the one already inside a set is kept as it is. A quantifier after the escape then
  // applies to the new set, so \d{2} becomes [\d]{2}. The brackets don't capture, so group numbers
  // stay the same.
  UnicodeString rewritten;
  // Counts open brackets instead of keeping a flag, because ICU allows sets within sets. In
  // [a[b]\d] the inner bracket brings the depth back to 1, not 0, so \d is still seen as inside a
  // set.
  int setDepth = 0;
  for (int32_t i = 0; i < pattern.length(); ++i) {
    const char16_t c = pattern.charAt(i);
    // A backslash as the very last character has no partner, so it fails this test and is copied
    // as an ordinary character, leaving it to the compiler to judge.
    if (c == u'\\' && i + 1 < pattern.length()) {
      // Takes the escaped character together with its backslash, so that it is never examined by
      // itself. This keeps \[ and \] from changing the set depth, and makes \\d read as an escaped
      // backslash followed by a plain letter d, which isn't wrapped.
      const char16_t escaped = pattern.charAt(++i);
      if (setDepth == 0 && u_strchr(u"dDsSwW", escaped) != nullptr) {
        rewritten.append(u'[').append(u'\\').append(escaped).append(u']');
      } else {
        // Other escapes, such as \b or \., and class escapes already inside a set are copied
        // unchanged.
        rewritten.append(c).append(escaped);
      }
      continue;
    }
    if (c == u'[') ++setDepth;
    // A closing bracket outside any set is a literal character in the count. Without the guard the
    // depth would fall to -1, and the test for depth 0 would then miss the class escapes that
    // follow.
    if (c == u']' && setDepth > 0) --setDepth;
    rewritten.append(c);
  }
  return rewritten;
}

namespace {

// The fixed patterns of the module always compile; one that does not is a
// programming error, reported at its first use during development.
std::unique_ptr<icu::RegexPattern> compileFixed(const UnicodeString& pattern) {
  // ICU calls do nothing if they are handed a status that already holds a failure, so it has to
  // start as U_ZERO_ERROR.
  UErrorCode status = U_ZERO_ERROR;
  UParseError parseError{};
  // ICU returns a pattern that the caller must delete, and the unique_ptr takes it over at once.
  // The 0 means that no match flags are set, so matching is case-sensitive unless the pattern
  // itself says otherwise.
  std::unique_ptr<icu::RegexPattern> compiled(
      icu::RegexPattern::compile(withClassEscapesAsSets(pattern), 0, parseError, status));
  if (U_FAILURE(status) || !compiled) {
    std::fprintf(stderr, "OrsolinCore: fixed pattern does not compile (%s, offset %d): %s\n", u_errorName(status),
                 static_cast<int>(parseError.offset), toUTF8(pattern).c_str());
    // Ending here means the function never returns null, which is why its callers dereference the
    // result without a check.
    std::abort();
  }
  return compiled;
}

}  // namespace

// Compilation happens during construction, so an invalid pattern ends the program when the object
// is created and not when it is first matched. An object that exists therefore holds a usable
// pattern.
FixedPattern::FixedPattern(const UnicodeString& source) : compiled_(compileFixed(source)) {}

namespace {

// Searches for the first match anywhere in the text, since find() doesn't require the whole text
// to match. Element 0 of the result is the complete match and element n is capture group n. With
// ([\d]+):([\d]+) and the text "Ps 83:18" the result is "83:18", "83", "18".
std::optional<std::vector<UnicodeString>> matchGroups(const icu::RegexPattern& pattern, const UnicodeString& text) {
  UErrorCode status = U_ZERO_ERROR;
  // The matcher holds the state of the search, so the compiled pattern stays unchanged and can be
  // used again. The matcher refers to the text without copying it, so the text must outlive it,
  // which holds here because both last until the function returns.
  std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(text, status));
  // The order of the tests matters. The first one stops before a matcher that couldn't be created
  // is dereferenced, and the last one catches an error that find() itself reports through the
  // status. An error while matching therefore looks the same to the caller as no match.
  if (U_FAILURE(status) || !matcher->find(status) || U_FAILURE(status)) return std::nullopt;
  std::vector<UnicodeString> texts;
  const int32_t count = matcher->groupCount();
  // groupCount() leaves out group 0, the whole match, hence the extra element here and the <= in
  // the loop.
  texts.reserve(static_cast<std::size_t>(count) + 1);
  for (int32_t i = 0; i <= count; ++i) {
    // Each group gets its own status, so a failure for one group doesn't make ICU skip the queries
    // for the groups after it.
    UErrorCode groupStatus = U_ZERO_ERROR;
    const int32_t start = matcher->start(i, groupStatus);
    const int32_t end = matcher->end(i, groupStatus);
    // ICU gives -1 as the start of a group that took no part in the match. An empty string is
    // stored for it so that later groups keep their index: (a)|(b) on "b" gives "b", "", "b". The
    // caller can't tell such a group from one that matched an empty text.
    if (U_FAILURE(groupStatus) || start < 0 || end < start || end > text.length()) {
      texts.emplace_back();
    } else {
      // Positions and lengths are in UTF-16 code units, the unit in which UnicodeString indexes.
      // The constructor copies the range, so the result doesn't depend on the matcher or the text.
      texts.emplace_back(text, start, end - start);
    }
  }
  return texts;
}

}  // namespace

// The overload for repeated use: it pays for a new matcher on each call but not for compiling.
std::optional<std::vector<UnicodeString>> groups(const FixedPattern& pattern, const UnicodeString& text) {
  return matchGroups(*pattern, text);
}

std::optional<std::vector<UnicodeString>> groups(const UnicodeString& pattern, const UnicodeString& text) {
  // The temporary compiled pattern lives until the end of this full expression, which covers the
  // whole search, and the returned strings are copies. The cost of compiling comes back with every
  // call, so a pattern used often is better kept as a FixedPattern.
  return matchGroups(*compileFixed(pattern), text);
}

// Returns nullopt both when a conversion gives no value and when nothing matches, so the caller
// can't tell these apart. A pattern that converts but doesn't compile still aborts, because it
// goes through compileFixed like the others.
std::optional<std::vector<std::string>> utf8Groups(std::string_view pattern, std::string_view text) {
  auto unicodePattern = toUnicode(pattern);
  auto unicodeText = toUnicode(text);
  if (!unicodePattern || !unicodeText) return std::nullopt;
  auto found = groups(*unicodePattern, *unicodeText);
  if (!found) return std::nullopt;
  std::vector<std::string> texts;
  // Converts group by group, so the order and the empty entries for unused groups are kept and the
  // indices still equal the group numbers.
  for (const auto& g : *found) texts.push_back(toUTF8(g));
  return texts;
}

}  // namespace orsolin::detail
