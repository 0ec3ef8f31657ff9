#include "OrsolinCore/LinkConverter.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>
#include <utility>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include "OrsolinCore/BibleBooks.h"
#include "OrsolinCore/Hosts.h"
#include "OrsolinCore/LinkConverterDetail.h"

namespace orsolin {

using icu::UnicodeString;

namespace detail {

// ---------------------------------------------------------------------------
// Text

// ICU strings are indexed with int32_t; a longer text cannot be searched.
constexpr std::size_t maxTextBytes = INT32_MAX;

std::optional<UnicodeString> toUnicode(std::string_view utf8) {
  if (utf8.size() > maxTextBytes) return std::nullopt;
  const auto length = static_cast<int32_t>(utf8.size());
  // Notes are mostly ASCII, which is widened here unit by unit; ICU
  // converts the runs of other bytes. An ASCII byte is never part of a
  // longer UTF-8 sequence, well-formed or not, so a run ends exactly where
  // a sequence or an ill-formed part ends, and each ill-formed part becomes
  // the same U+FFFD as when ICU converts the whole text. The UTF-16 form is
  // never longer, in units, than the UTF-8 form in bytes.
  UnicodeString text;
  char16_t* units = text.getBuffer(length);
  if (!units) return UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), length));
  const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
  int32_t written = 0;
  for (int32_t i = 0; i < length;) {
    for (; i + 8 <= length; i += 8, written += 8) {
      // Eight bytes at a time, widened from a local copy that the
      // compiler knows aliases nothing.
      unsigned char eight[8];
      std::memcpy(eight, bytes + i, 8);
      std::uint64_t highBits = 0;
      std::memcpy(&highBits, eight, 8);
      if (highBits & 0x8080808080808080u) break;
      for (int32_t k = 0; k < 8; ++k) units[written + k] = eight[k];
    }
    while (i < length && bytes[i] < 0x80) units[written++] = bytes[i++];
    int32_t end = i;
    while (end < length && bytes[end] >= 0x80) ++end;
    if (end == i) continue;
    int32_t converted = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(units + written, length - written, &converted, utf8.data() + i, end - i, 0xFFFD, nullptr,
                         &status);
    if (U_FAILURE(status)) {
      text.releaseBuffer(0);
      return UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), length));
    }
    written += converted;
    i = end;
  }
  text.releaseBuffer(written);
  return text;
}

std::string toUTF8(const UnicodeString& text) {
  std::string utf8;
  text.toUTF8String(utf8);
  return utf8;
}

namespace {

bool isWhiteSpace(UChar32 c) { return isPatternWhiteSpace(c); }

UnicodeString upperCased(const UnicodeString& text) {
  UnicodeString upper(text);
  upper.toUpper(icu::Locale::getRoot());
  return upper;
}

// Hands every piece between `separator`s to `piece`, in order, dropping
// empty pieces, until `piece` returns false. No list of the pieces is
// made: a link of some million pieces costs no more than its text.
template <typename Piece>
void eachPiece(const UnicodeString& text, char16_t separator, Piece&& piece) {
  int32_t start = 0;
  while (start <= text.length()) {
    int32_t end = text.indexOf(separator, start);
    if (end < 0) end = text.length();
    if (end > start && !piece(UnicodeString(text, start, end - start))) return;
    start = end + 1;
  }
}

// A host name as a pattern piece: every dot escaped.
UnicodeString escapedHost(std::string_view host) {
  UnicodeString escaped;
  for (char c : host) {
    if (c == '.')
      escaped.append(u"\\.");
    else
      escaped.append(static_cast<char16_t>(static_cast<unsigned char>(c)));
  }
  return escaped;
}

}  // namespace

// ---------------------------------------------------------------------------
// Fixed patterns

UnicodeString withClassEscapesAsSets(const UnicodeString& pattern) {
  UnicodeString rewritten;
  int setDepth = 0;
  for (int32_t i = 0; i < pattern.length(); ++i) {
    const char16_t c = pattern.charAt(i);
    if (c == u'\\' && i + 1 < pattern.length()) {
      const char16_t escaped = pattern.charAt(++i);
      if (setDepth == 0 && u_strchr(u"dDsSwW", escaped) != nullptr) {
        rewritten.append(u'[').append(u'\\').append(escaped).append(u']');
      } else {
        rewritten.append(c).append(escaped);
      }
      continue;
    }
    if (c == u'[') ++setDepth;
    if (c == u']' && setDepth > 0) --setDepth;
    rewritten.append(c);
  }
  return rewritten;
}

namespace {

// The fixed patterns of the module always compile; one that does not is a
// programming error, reported at its first use during development.
std::unique_ptr<icu::RegexPattern> compileFixed(const UnicodeString& pattern) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError parseError{};
  std::unique_ptr<icu::RegexPattern> compiled(
      icu::RegexPattern::compile(withClassEscapesAsSets(pattern), 0, parseError, status));
  if (U_FAILURE(status) || !compiled) {
    std::fprintf(stderr, "OrsolinCore: fixed pattern does not compile (%s, offset %d): %s\n", u_errorName(status),
                 static_cast<int>(parseError.offset), toUTF8(pattern).c_str());
    std::abort();
  }
  return compiled;
}

}  // namespace

// A fixed pattern compiled once, on first use, and then shared read-only by
// every thread (each search has a matcher of its own). Compiling is far
// dearer than matching a link, and conversion runs while an input event
// waits for its answer.
class FixedPattern {
 public:
  explicit FixedPattern(const UnicodeString& source) : compiled_(compileFixed(source)) {}
  const icu::RegexPattern& operator*() const { return *compiled_; }

 private:
  std::unique_ptr<icu::RegexPattern> compiled_;
};

namespace {

std::optional<std::vector<UnicodeString>> matchGroups(const icu::RegexPattern& pattern, const UnicodeString& text) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(text, status));
  if (U_FAILURE(status) || !matcher->find(status) || U_FAILURE(status)) return std::nullopt;
  std::vector<UnicodeString> texts;
  const int32_t count = matcher->groupCount();
  texts.reserve(static_cast<std::size_t>(count) + 1);
  for (int32_t i = 0; i <= count; ++i) {
    UErrorCode groupStatus = U_ZERO_ERROR;
    const int32_t start = matcher->start(i, groupStatus);
    const int32_t end = matcher->end(i, groupStatus);
    if (U_FAILURE(groupStatus) || start < 0 || end < start || end > text.length()) {
      texts.emplace_back();
    } else {
      texts.emplace_back(text, start, end - start);
    }
  }
  return texts;
}

}  // namespace

std::optional<std::vector<UnicodeString>> groups(const FixedPattern& pattern, const UnicodeString& text) {
  return matchGroups(*pattern, text);
}

std::optional<std::vector<UnicodeString>> groups(const UnicodeString& pattern, const UnicodeString& text) {
  return matchGroups(*compileFixed(pattern), text);
}

std::optional<std::vector<std::string>> utf8Groups(std::string_view pattern, std::string_view text) {
  auto unicodePattern = toUnicode(pattern);
  auto unicodeText = toUnicode(text);
  if (!unicodePattern || !unicodeText) return std::nullopt;
  auto found = groups(*unicodePattern, *unicodeText);
  if (!found) return std::nullopt;
  std::vector<std::string> texts;
  for (const auto& g : *found) texts.push_back(toUTF8(g));
  return texts;
}

// ---------------------------------------------------------------------------
// Bible codes

namespace {

// Reads an unsigned decimal number written with the digits 0 to 9 only;
// nothing when it has other characters or does not fit 64 bits.
std::optional<std::int64_t> readInteger(const UnicodeString& text) {
  constexpr int32_t longest = 32;
  if (text.isEmpty() || text.length() > longest) return std::nullopt;
  char digits[longest];
  for (int32_t i = 0; i < text.length(); ++i) {
    const char16_t c = text.charAt(i);
    if (c < u'0' || c > u'9') return std::nullopt;
    digits[i] = static_cast<char>(c);
  }
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(digits, digits + text.length(), value);
  if (error != std::errc() || end != digits + text.length()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::string> bibleCode(const UnicodeString& text) {
  static const FixedPattern reference(u"^(\\d+):(\\d+):?(\\d*)$");
  auto g = groups(reference, text);
  if (!g) return std::nullopt;
  auto book = readInteger((*g)[1]);
  auto chapter = readInteger((*g)[2]);
  if (!book || !chapter) return std::nullopt;
  const std::int64_t verse = readInteger((*g)[3]).value_or(1);
  char code[80];
  std::snprintf(code, sizeof code, "%02lld%03lld%03lld", static_cast<long long>(*book),
                static_cast<long long>(*chapter), static_cast<long long>(verse));
  return std::string(code);
}

std::optional<std::string> bibleRange(const UnicodeString& text) {
  static const FixedPattern range(u"^([^-]+)-?(.*)$");
  auto g = groups(range, text);
  if (!g) return std::nullopt;
  auto start = bibleCode((*g)[1]);
  if (!start) return std::nullopt;
  if ((*g)[2].isEmpty()) return start;
  auto end = bibleCode((*g)[2]);
  if (!end || *end == *start) return start;
  return *start + "-" + *end;
}

std::optional<int> studyBibleBook(const UnicodeString& text) {
  // The study notes of book n (1 to 66) are document 1001070104 + n.
  constexpr std::int64_t beforeFirst = 1001070104;
  auto document = readInteger(text);
  if (!document || *document <= beforeFirst || *document > beforeFirst + 66) return std::nullopt;
  return static_cast<int>(*document - beforeFirst);
}

// ---------------------------------------------------------------------------
// Scripture references

bool isSingleChapterBook(int book) {
  // Obadiah, Philemon, 2 John, 3 John, Jude.
  static constexpr int singleChapterBooks[] = {31, 57, 63, 64, 65};
  return std::find(std::begin(singleChapterBooks), std::end(singleChapterBooks), book) != std::end(singleChapterBooks);
}

std::string bibleLink(int book, const UnicodeString& g2, const UnicodeString& g3, const UnicodeString& g4,
                      const UnicodeString& g5) {
  const bool singleChapter = isSingleChapterBook(book);
  const std::string number = std::to_string(book);
  // Written straight into the link: "book:start" and, for a range,
  // "-book:end".
  std::string link;
  link.reserve(48);
  link.append("jwpub://b/NWTR/").append(number).append(":");
  auto append = [&link](const UnicodeString& group) {
    // The numbers are nearly always ASCII digits. A decimal digit of any
    // other script (the pattern's "\d", general category Nd) is written as
    // the ASCII digit of its value, so that the link holds 0 to 9 only, as
    // the converter requires; leading zeros stay.
    const char16_t* units = group.getBuffer();
    const int32_t length = group.length();
    if (units && std::all_of(units, units + length, [](char16_t unit) { return unit < 0x80; })) {
      for (int32_t i = 0; i < length; ++i) link.push_back(static_cast<char>(units[i]));
      return;
    }
    for (int32_t i = 0; i < length;) {
      const UChar32 c = group.char32At(i);
      i += U16_LENGTH(c);
      const int32_t value = u_charDigitValue(c);
      if (value >= 0 && value <= 9) {
        link.push_back(static_cast<char>('0' + value));
      } else {
        // Not a decimal digit (the groups hold none): copied, and the
        // converter refuses the link.
        UnicodeString(c).toUTF8String(link);
      }
    }
  };
  auto appendEndBook = [&] { link.append("-").append(number).append(":"); };
  if (!g3.isEmpty()) {
    append(g2);
    link.append(":");
    append(g3);
    if (!g4.isEmpty()) {
      appendEndBook();
      append(g5.isEmpty() ? g2 : g4);
      link.append(":");
      append(g5.isEmpty() ? g4 : g5);
    }
  } else {
    // A lone number is the chapter, except in a single-chapter book,
    // where it is the verse of chapter 1. Group 5 is not used here.
    if (singleChapter) link.append("1:");
    append(g2);
    if (!g4.isEmpty()) {
      appendEndBook();
      if (singleChapter) link.append("1:");
      append(g4);
    }
  }
  return link;
}

UnicodeString nameKey(const UnicodeString& name) {
  // The characters of the pattern "[\s.]": ICU's \s is the White_Space
  // property.
  const char16_t* units = name.getBuffer();
  const int32_t length = name.length();
  UnicodeString key;
  char16_t* kept = key.getBuffer(length);
  if (!kept) return key;
  int32_t written = 0;
  if (!units) {
    key.releaseBuffer(0);
    return key;
  }
  for (int32_t i = 0; i < length;) {
    const int32_t start = i;
    UChar32 c;
    U16_NEXT(units, i, length, c);
    if (c == u'.' || isWhiteSpace(c)) continue;
    for (int32_t k = start; k < i; ++k) kept[written++] = units[k];
  }
  key.releaseBuffer(written);
  return key;
}

namespace {

const icu::Normalizer2& nfc() {
  // The instance is owned by ICU and lives until the process ends.
  static const icu::Normalizer2* instance = [] {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status) || !normalizer) {
      std::fprintf(stderr, "OrsolinCore: NFC normalizer unavailable (%s)\n", u_errorName(status));
      std::abort();
    }
    return normalizer;
  }();
  return *instance;
}

// Name keys compare as equal when canonically equivalent, so they are held
// in NFC.
std::u16string canonicalKey(const UnicodeString& name) {
  UnicodeString key = nameKey(name);
  // Every character below U+0300 is in NFC and combines with nothing
  // before it: such a key needs no check.
  const char16_t* units = key.getBuffer();
  const bool belowCombining =
      units && std::all_of(units, units + key.length(), [](char16_t unit) { return unit < 0x300; });
  UErrorCode status = U_ZERO_ERROR;
  if (!belowCombining && !nfc().isNormalized(key, status) && U_SUCCESS(status)) {
    UnicodeString normalized = nfc().normalize(key, status);
    if (U_SUCCESS(status)) key = normalized;
  }
  return std::u16string(key.getBuffer(), static_cast<std::size_t>(key.length()));
}

// Name key -> book number, per language: the keys of the table's names are
// formed once, not per found reference. The first book in canonical order
// with a key owns it.
using BookKeys = std::unordered_map<std::u16string, int>;

const BookKeys* bookKeys(std::string_view wtlocale) {
  static const std::map<std::string, BookKeys, std::less<>> keys = [] {
    std::map<std::string, BookKeys, std::less<>> all;
    for (const auto& [code, books] : BibleBooks::names()) {
      BookKeys& language = all[code];
      for (std::size_t book = 0; book < books.size(); ++book) {
        for (const std::string& name : books[book]) {
          language.emplace(canonicalKey(UnicodeString::fromUTF8(name)), static_cast<int>(book) + 1);
        }
      }
    }
    return all;
  }();
  auto found = keys.find(wtlocale);
  return found == keys.end() ? nullptr : &found->second;
}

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

namespace {

// Hands every reference of the text to `found`, in order, as it is found,
// until `found` returns false. The reference handed over is one object,
// filled anew for each.
template <typename Found>
void eachScripture(const UnicodeString& text, std::string_view wtlocale, Found&& found) {
  const ScriptureSearch* search = scriptureSearch(wtlocale);
  if (!search) return;
  const BookKeys* keys = bookKeys(wtlocale);
  if (!keys) return;

  // The compiled pattern is shared; each search has a matcher of its own.
  // The matcher is asked only at the places the prefilter reports, in
  // order, each time for a match that begins exactly there: the same
  // matches as a search of the whole text, which tries every place. The
  // whole text stays visible to the pattern's look-behind.
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(search->pattern->matcher(text, status));
  if (U_FAILURE(status)) return;
  matcher->useTransparentBounds(true);
  matcher->useAnchoringBounds(false);
  const char16_t* units = text.getBuffer();
  const int32_t length = text.length();
  if (!units) return;
  auto group = [&](int32_t i) {
    UErrorCode groupStatus = U_ZERO_ERROR;
    const int32_t start = matcher->start(i, groupStatus);
    const int32_t end = matcher->end(i, groupStatus);
    if (U_FAILURE(groupStatus) || start < 0 || end < start || end > text.length()) return UnicodeString();
    return UnicodeString(text, start, end - start);
  };
  ScriptureReference reference;
  int32_t from = 0;
  for (int32_t place; (place = search->prefilter->nextCandidate(units, length, from)) < length;) {
    // A place where the engine cannot finish (its backtracking limit,
    // reached in a run of some hundred thousand white-space characters
    // inside a book name) is lost alone; the search goes on after it.
    from = place + 1;
    UErrorCode matchStatus = U_ZERO_ERROR;
    matcher->region(place, length, matchStatus);
    if (!matcher->lookingAt(matchStatus) || U_FAILURE(matchStatus)) continue;
    UErrorCode rangeStatus = U_ZERO_ERROR;
    const int32_t start = matcher->start(rangeStatus);
    const int32_t end = matcher->end(rangeStatus);
    if (U_FAILURE(rangeStatus)) continue;
    from = end;
    auto book = keys->find(canonicalKey(group(1)));
    if (book == keys->end()) continue;
    reference.range = {start, end - start};
    reference.link = bibleLink(book->second, group(2), group(3), group(4), group(5));
    if (!found(std::as_const(reference))) return;
  }
}

std::vector<ScriptureReference> findScriptures(const UnicodeString& text, std::string_view wtlocale) {
  std::vector<ScriptureReference> found;
  eachScripture(text, wtlocale, [&found](const ScriptureReference& reference) {
    found.push_back(reference);
    return true;
  });
  return found;
}

// Every match of `pattern` in `text` replaced by nothing.
UnicodeString removingMatches(const FixedPattern& pattern, const UnicodeString& text) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher((*pattern).matcher(text, status));
  if (U_FAILURE(status)) return text;
  UnicodeString result = matcher->replaceAll(UnicodeString(), status);
  return U_SUCCESS(status) ? result : text;
}

std::optional<UnicodeString> findTextURL(const UnicodeString& text) {
  static const FixedPattern webLink(u"https?://[\\w.-]*" + escapedHost(hosts::publisherSiteDomain) + u"\\S*");
  static const FixedPattern trailingPunctuation(u"[.,;:!?)]+$");
  auto g = groups(webLink, text);
  if (!g) return std::nullopt;
  // Sentence punctuation after a link belongs to the sentence.
  return removingMatches(trailingPunctuation, (*g)[0]);
}

}  // namespace

}  // namespace detail

using detail::FixedPattern;
using detail::groups;
using detail::toUnicode;
using detail::toUTF8;

std::optional<std::string> LinkConverter::convert(std::string_view link) const noexcept {
  const auto text = toUnicode(link);
  if (!text) return std::nullopt;

  // R1: a Bible link inside a publication (also what scripture detection builds).
  static const FixedPattern publicationBible(u"^jwpub://b/[^/]+/([\\d:-]+)");
  if (auto g = groups(publicationBible, *text)) {
    if (auto range = detail::bibleRange((*g)[1])) {
      return finderURL({{"wtlocale", language}, {"pub", bible}, {"bible", *range}});
    }
  }
  // R2: a Bible lookup of the reader.
  static const FixedPattern bibleLookup(u"^jwlibrary://v1/bible/([^:/]+):([^/]+)/lookup/[^/]+/([\\d:-]+)");
  if (auto g = groups(bibleLookup, *text)) {
    if (auto range = detail::bibleRange((*g)[3])) {
      return finderURL({{"wtlocale", toUTF8((*g)[2])}, {"pub", toUTF8((*g)[1])}, {"bible", *range}});
    }
  }
  // R3: a study-Bible note; its verses are read in the book of its document.
  static const FixedPattern studyNote(u"^jwpub://c/([^:/]+):(\\d+)/([\\d:-]+)");
  if (auto g = groups(studyNote, *text)) {
    if (auto book = detail::studyBibleBook((*g)[2])) {
      const UnicodeString number = UnicodeString::fromUTF8(std::to_string(*book));
      // A range has two ends: with a third piece the second end is not a
      // verse, and the range is its start, whatever follows.
      UnicodeString verses;
      int pieces = 0;
      detail::eachPiece((*g)[3], u'-', [&](const UnicodeString& piece) {
        if (!verses.isEmpty()) verses.append(u'-');
        verses.append(number).append(u':').append(piece);
        return ++pieces < 3;
      });
      if (auto range = detail::bibleRange(verses)) {
        return finderURL({{"wtlocale", toUTF8((*g)[1])}, {"pub", bible}, {"bible", *range}});
      }
    }
  }
  // R4: a paragraph of a publication.
  static const FixedPattern paragraph(u"^jwpub://p/([^:/]+):(\\d+)/?(\\d*)");
  if (auto g = groups(paragraph, *text)) {
    std::vector<QueryItem> items{{"wtlocale", toUTF8((*g)[1])}, {"docid", toUTF8((*g)[2])}};
    if (!(*g)[3].isEmpty()) items.emplace_back("par", toUTF8((*g)[3]));
    return finderURL(items);
  }
  // R5: a finder address of the publisher site; its own query items pass
  // through, except those the finder URL sets itself.
  static const FixedPattern siteFinder(u"^https?://(?:www\\.)?" + detail::escapedHost(hosts::publisherSiteDomain) +
                                       u"/finder\\?(.+)$");
  static const FixedPattern queryItem(u"^([^=]+)=(.*)$");
  if (auto g = groups(siteFinder, *text)) {
    // Written item by item (as finderURL writes them), not listed first.
    std::string url = finderURL({});
    detail::eachPiece((*g)[1], u'&', [&](const UnicodeString& piece) {
      auto item = groups(queryItem, piece);
      if (!item) return true;
      const UnicodeString& name = (*item)[1];
      if (name == u"srcid" || name == u"srctype" || name == u"prefer") return true;
      url.append("&");
      name.toUTF8String(url);
      url.append("=");
      (*item)[2].toUTF8String(url);
      return true;
    });
    return url;
  }
  // R6: a document of the online library.
  static const FixedPattern libraryDocument(u"^https?://" + detail::escapedHost(hosts::onlineLibraryHost) +
                                            u"/[^/]+/wol/d/[^/]+/lp-([^/]+)/(\\d+)(?:[^#]*#h=(\\d+))?");
  if (auto g = groups(libraryDocument, *text)) {
    std::vector<QueryItem> items{{"wtlocale", toUTF8(detail::upperCased((*g)[1]))}, {"docid", toUTF8((*g)[2])}};
    if (!(*g)[3].isEmpty()) items.emplace_back("par", toUTF8((*g)[3]));
    return finderURL(items);
  }
  // R7: a Bible chapter of the online library; an explicit verse range wins
  // over the chapter of the path.
  static const FixedPattern libraryChapter(u"^https?://" + detail::escapedHost(hosts::onlineLibraryHost) +
                                           u"/[^/]+/wol/b/[^/]+/lp-([^/]+)/([^/]+)/(\\d+)/(\\d+)");
  static const FixedPattern verseItem(u"[#&]v=([\\d:-]+)");
  if (auto g = groups(libraryChapter, *text)) {
    UnicodeString verses = (*g)[3] + u":" + (*g)[4];
    if (auto explicitRange = groups(verseItem, *text)) verses = (*explicitRange)[1];
    auto range = detail::bibleRange(verses);
    if (!range) return std::nullopt;
    return finderURL({{"wtlocale", toUTF8(detail::upperCased((*g)[1]))}, {"pub", toUTF8((*g)[2])}, {"bible", *range}});
  }
  return std::nullopt;
}

std::string LinkConverter::finderURL(const std::vector<QueryItem>& items) noexcept {
  std::string url = "jwlibrary:///finder?srcid=jwlshare&prefer=lang";
  for (const auto& [name, value] : items) {
    url.append("&").append(name).append("=").append(value);
  }
  return url;
}

std::optional<std::string> LinkConverter::wtlocaleForLanguage(const std::optional<std::string>& tag) noexcept {
  if (!tag) return std::nullopt;
  auto text = toUnicode(*tag);
  if (!text) return std::nullopt;

  // The first two user-perceived characters, lower-cased.
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> characters(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status) || !characters) return std::nullopt;
  characters->setText(*text);
  characters->first();
  int32_t end = characters->next(2);
  if (end == icu::BreakIterator::DONE) end = text->length();
  UnicodeString prefix(*text, 0, end);
  prefix.toLower(icu::Locale::getRoot());

  const std::string key = toUTF8(prefix);
  for (const Language& row : languages) {
    if (row.tagPrefix == key) return std::string(row.code);
  }
  return std::nullopt;
}

bool LinkConverter::isAppLink(std::string_view link) noexcept {
  return link.starts_with("jwpub:") || link.starts_with("jwlibrary:");
}

std::optional<std::string> LinkConverter::textURL(std::string_view text) noexcept {
  auto unicodeText = toUnicode(text);
  if (!unicodeText) return std::nullopt;
  auto found = detail::findTextURL(*unicodeText);
  if (!found) return std::nullopt;
  return toUTF8(*found);
}

std::optional<std::string> LinkConverter::pastedLink(std::string_view text) noexcept {
  auto unicodeText = toUnicode(text);
  if (!unicodeText) return std::nullopt;

  int32_t start = 0;
  int32_t end = unicodeText->length();
  while (start < end && detail::isWhiteSpace(unicodeText->char32At(start))) {
    start += U16_LENGTH(unicodeText->char32At(start));
  }
  while (end > start && detail::isWhiteSpace(unicodeText->char32At(end - 1))) {
    end -= U16_LENGTH(unicodeText->char32At(end - 1));
  }
  const UnicodeString trimmed(*unicodeText, start, end - start);
  const std::string trimmedUTF8 = toUTF8(trimmed);

  // A reader link is taken only when it is the whole paste.
  if (isAppLink(trimmedUTF8)) {
    bool hasWhiteSpace = false;
    for (int32_t i = 0; i < trimmed.length() && !hasWhiteSpace;) {
      const UChar32 c = trimmed.char32At(i);
      hasWhiteSpace = detail::isWhiteSpace(c);
      i += U16_LENGTH(c);
    }
    if (!hasWhiteSpace) return trimmedUTF8;
  }
  auto found = detail::findTextURL(trimmed);
  if (!found) return std::nullopt;
  return toUTF8(*found);
}

std::vector<ScriptureReference> LinkConverter::scriptures(std::string_view text, std::string_view wtlocale) noexcept {
  auto unicodeText = toUnicode(text);
  if (!unicodeText) return {};
  return detail::findScriptures(*unicodeText, wtlocale);
}

void LinkConverter::eachScripture(std::string_view text, std::string_view wtlocale,
                                  const std::function<bool(const ScriptureReference&)>& found) noexcept {
  auto unicodeText = toUnicode(text);
  if (!unicodeText) return;
  detail::eachScripture(*unicodeText, wtlocale, found);
}

std::optional<std::string> LinkConverter::marginalReference(std::string_view text, std::string_view wtlocale) noexcept {
  auto unicodeText = toUnicode(text);
  if (!unicodeText) return std::nullopt;
  // Only the first reference counts.
  std::optional<ScriptureReference> first;
  detail::eachScripture(*unicodeText, wtlocale, [&first](const ScriptureReference& reference) {
    first = reference;
    return false;
  });
  if (!first || first->range.location != 0) return std::nullopt;
  // What follows the reference may only be white space, or a list after a
  // comma or semicolon on the same line.
  static const FixedPattern marginalTail(u"^\\s*(?:[,;].*)?$");
  const UnicodeString rest(*unicodeText, static_cast<int32_t>(first->range.length));
  if (!groups(marginalTail, rest)) return std::nullopt;
  return first->link;
}

}  // namespace orsolin
