#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>

#include "OrsolinCore/BibleBooks.h"
#include "OrsolinCore/LinkConverterDetail.h"
#include "OrsolinCore/ScripturePrefilter.h"

namespace orsolin::detail {

using icu::UnicodeString;

// ---------------------------------------------------------------------------
// Scripture pattern

namespace {

// Number of user-perceived characters (extended grapheme clusters).
int32_t characterCount(const UnicodeString& text, icu::BreakIterator& characters) {
  characters.setText(text);
  int32_t count = 0;
  for (int32_t boundary = characters.next(); boundary != icu::BreakIterator::DONE; boundary = characters.next()) {
    ++count;
  }
  return count;
}

// A name as pattern elements (the same elements the prefilter reads).
using Element = NameElement;
constexpr Element endOfName = -3;
using Elements = NameElements;

Elements elementsOf(const UnicodeString& name) { return nameElements(name); }

// Whether the text of name `b` is admitted by the pattern of name `a`: a
// literal matches itself, a full stop of `a` may be left out, a space of `a`
// stands for any run of white space (none included).
bool admits(const Elements& a, std::size_t i, const Elements& b, std::size_t j) {
  if (i == a.size()) return j == b.size();
  switch (a[i]) {
    case optionalStop:
      return admits(a, i + 1, b, j) || (j < b.size() && b[j] == optionalStop && admits(a, i + 1, b, j + 1));
    case whiteSpaceRun:
      return admits(a, i + 1, b, j) || (j < b.size() && b[j] == whiteSpaceRun && admits(a, i, b, j + 1));
    default: return j < b.size() && b[j] == a[i] && admits(a, i + 1, b, j + 1);
  }
}

void appendElement(UnicodeString& pattern, Element element) {
  if (element == whiteSpaceRun) {
    pattern.append(u"\\s*");
  } else if (element == optionalStop) {
    pattern.append(u"\\.?");
  } else if (u_isalnum(element)) {
    pattern.append(element);
  } else {
    char escape[16];
    std::snprintf(escape, sizeof escape, "\\x{%X}", static_cast<unsigned>(element));
    pattern.append(UnicodeString(escape, -1, US_INV));
  }
}

// The names from element `depth` on, as an ordered alternation factored on
// shared leading elements. Ordered alternation takes the first alternative
// with which the whole pattern matches; factoring keeps that choice:
// - neighbours that continue with the same element are merged
//   (ab|ac == a(?:b|c));
// - where every name continues with a literal character, names are grouped
//   by that character even when not neighbours: names that continue with
//   different characters cannot both match at one place, so their relative
//   order does not matter, and the order within a group is kept.
// The result matches exactly like the flat longest-first list, but a
// candidate position tries one branch per distinct leading character instead
// of one per name.
void appendFactored(UnicodeString& pattern, const std::vector<const Elements*>& names, std::size_t depth) {
  auto elementAt = [depth](const Elements* name) { return depth < name->size() ? (*name)[depth] : endOfName; };
  if (names.size() == 1) {
    for (std::size_t i = depth; i < names.front()->size(); ++i) appendElement(pattern, (*names.front())[i]);
    return;
  }
  const bool allLiteral =
      std::all_of(names.begin(), names.end(), [&](const Elements* name) { return elementAt(name) >= 0; });
  std::vector<std::pair<Element, std::vector<const Elements*>>> branches;
  for (const Elements* name : names) {
    const Element element = elementAt(name);
    auto branch = branches.end();
    if (allLiteral) {
      branch = std::find_if(branches.begin(), branches.end(), [&](const auto& b) { return b.first == element; });
    } else if (!branches.empty() && branches.back().first == element && element != endOfName) {
      branch = branches.end() - 1;
    }
    if (branch == branches.end())
      branches.push_back({element, {name}});
    else
      branch->second.push_back(name);
  }

  auto appendBranches = [&](std::size_t first, std::size_t last) {
    if (last - first > 1) pattern.append(u"(?:");
    for (std::size_t i = first; i < last; ++i) {
      if (i > first) pattern.append(u'|');
      const auto& [element, rest] = branches[i];
      if (element == endOfName) continue;  // the empty alternative: the name ends here
      appendElement(pattern, element);
      appendFactored(pattern, rest, depth + 1);
    }
    if (last - first > 1) pattern.append(u')');
  };
  // ICU tries the branches of an alternation one after another and saves
  // its state for each. Branches that begin with different characters
  // exclude each other, so a long list of them is cut into runs, each
  // behind a lookahead for its first characters: a position then enters one
  // run instead of trying every branch.
  constexpr std::size_t longList = 8;
  if (!allLiteral || branches.size() <= longList) {
    appendBranches(0, branches.size());
    return;
  }
  std::stable_sort(branches.begin(), branches.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  const auto runLength = static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(branches.size()))));
  pattern.append(u"(?:");
  for (std::size_t first = 0; first < branches.size(); first += runLength) {
    const std::size_t last = std::min(first + runLength, branches.size());
    if (first > 0) pattern.append(u'|');
    pattern.append(u"(?=[");
    for (std::size_t i = first; i < last; ++i) appendElement(pattern, branches[i].first);
    pattern.append(u"])");
    appendBranches(first, last);
  }
  pattern.append(u')');
}

// What follows the book name: optional full stop and white space, chapter
// (group 2), verse (3), and an optional range to a number (4) with its verse
// (5).
constexpr const char16_t* scriptureTail = u")\\.?\\s*(\\d+)(?::(\\d+))?(?:\\s*[-\u2013]\\s*(\\d+)(?::(\\d+))?)?";

struct RegexCache {
  std::mutex regexLock;
  std::map<std::string, ScriptureSearch, std::less<>> regexCache;
  std::atomic<std::size_t> builds{0};
};

RegexCache& regexCache() {
  static RegexCache cache;
  return cache;
}

}  // namespace

std::optional<UnicodeString> scripturePatternSource(std::string_view wtlocale, PatternForm form) {
  const auto& table = BibleBooks::names();
  auto books = table.find(wtlocale);
  if (books == table.end()) return std::nullopt;

  // All names of the language, once each, longest first (in user-perceived
  // characters), so that a longer name wins over its prefix. Names of equal
  // length keep table order.
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> characters(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status) || !characters) return std::nullopt;
  std::vector<std::pair<int32_t, UnicodeString>> names;
  for (const auto& book : books->second) {
    for (const std::string& name : book) {
      UnicodeString unicodeName = UnicodeString::fromUTF8(name);
      const bool seen =
          std::any_of(names.begin(), names.end(), [&](const auto& entry) { return entry.second == unicodeName; });
      if (!seen) names.emplace_back(characterCount(unicodeName, *characters), unicodeName);
    }
  }
  std::stable_sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return a.first > b.first; });

  std::vector<Elements> elements;
  elements.reserve(names.size());
  for (const auto& entry : names) elements.push_back(elementsOf(entry.second));

  UnicodeString pattern(u"(?<!\\p{L})(");
  if (form == PatternForm::flat) {
    for (std::size_t i = 0; i < elements.size(); ++i) {
      if (i > 0) pattern.append(u'|');
      for (Element element : elements[i]) appendElement(pattern, element);
    }
    return pattern.append(scriptureTail);
  }
  // A name whose text an earlier (longer) name's pattern admits can never
  // be the alternative that matches ("Ex" after "Ex.", which admits it):
  // the earlier one has already been tried there, with the same groups.
  std::vector<const Elements*> alternatives;
  for (const auto& name : elements) {
    const bool admitted = std::any_of(alternatives.begin(), alternatives.end(),
                                      [&](const Elements* earlier) { return admits(*earlier, 0, name, 0); });
    if (!admitted) alternatives.push_back(&name);
  }
  appendFactored(pattern, alternatives, 0);
  // Long runs of white space or digits can follow a name in any text; in
  // the names themselves "\s*" stays, because ICU gives every repeated set
  // a slot in each saved state, which makes all matching dearer.
  return pattern.append(withClassEscapesAsSets(scriptureTail));
}

std::unique_ptr<icu::RegexPattern> buildScriptureRegex(std::string_view wtlocale) {
  auto source = scripturePatternSource(wtlocale, PatternForm::compiled);
  if (!source) return nullptr;
  UErrorCode status = U_ZERO_ERROR;
  UParseError parseError{};
  std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(*source, 0, parseError, status));
  if (U_FAILURE(status)) return nullptr;
  return compiled;
}

std::unique_ptr<ScripturePrefilter> buildScripturePrefilter(std::string_view wtlocale) {
  const auto& table = BibleBooks::names();
  auto books = table.find(wtlocale);
  if (books == table.end()) return nullptr;
  std::vector<NameElements> names;
  for (const auto& book : books->second) {
    for (const std::string& name : book) names.push_back(nameElements(UnicodeString::fromUTF8(name)));
  }
  return std::make_unique<ScripturePrefilter>(names);
}

const ScriptureSearch* scriptureSearch(std::string_view wtlocale) {
  RegexCache& cache = regexCache();
  std::lock_guard lock(cache.regexLock);
  if (auto cached = cache.regexCache.find(wtlocale); cached != cache.regexCache.end()) {
    return &cached->second;
  }
  ScriptureSearch built{buildScriptureRegex(wtlocale), buildScripturePrefilter(wtlocale)};
  if (!built.pattern || !built.prefilter) return nullptr;  // nothing cached: the next call tries again
  cache.builds.fetch_add(1, std::memory_order_relaxed);
  return &cache.regexCache.emplace(std::string(wtlocale), std::move(built)).first->second;
}

const icu::RegexPattern* scriptureRegex(std::string_view wtlocale) {
  const ScriptureSearch* search = scriptureSearch(wtlocale);
  return search ? search->pattern.get() : nullptr;
}

std::size_t regexCacheSize() {
  RegexCache& cache = regexCache();
  std::lock_guard lock(cache.regexLock);
  return cache.regexCache.size();
}

std::size_t regexCacheBuilds() { return regexCache().builds.load(std::memory_order_relaxed); }

}  // namespace orsolin::detail
