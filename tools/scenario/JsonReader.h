// Reading a scenario's JSON with the place of every value at hand, so that a
// mistake is reported as "path: what was expected" (for example
// "script[3].at: expected a number"), and so that a field nobody asked for is
// an error rather than silently ignored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orsolin::scenario {

// A mistake in a scenario: where (a JSON path such as "reader.windows[0].frame",
// empty for the whole document) and what.
class ScenarioError : public std::runtime_error {
 public:
  ScenarioError(std::string path, const std::string& message) : std::runtime_error(message), path_(std::move(path)) {}
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A document that is not JSON: the byte at which the parse stopped (from 1)
// and what was wrong there.
class JsonSyntaxError : public std::runtime_error {
 public:
  JsonSyntaxError(std::size_t byte, const std::string& message) : std::runtime_error(message), byte_(byte) {}
  std::size_t byte() const { return byte_; }

 private:
  std::size_t byte_;
};

class JsonObject;

// Bounds that keep every number a scenario gives well inside what the
// virtual clock (whole microseconds) and single-precision hit tests hold.
inline constexpr double kMaxSeconds = 1.0e6;
inline constexpr double kMaxPoints = 1.0e7;

// How deep a scenario may nest objects and arrays, the top object counted as
// level 1. The deepest part of a real scenario is a window's content, two
// levels per level of elements (the element and its list of children) below
// six levels (the top, "reader", "windows", the window, "content", the first
// element), and two more for an element's own fields (a frame, a raw
// attribute): 128 holds a reader tree 61 elements deep, well above the few
// dozen levels of an application's accessibility tree. What reads a scenario
// recurses along its nesting (the loader, attribute values, the desktop built
// from it, the snapshots); a scenario at this depth loads and runs in the
// tests, under AddressSanitizer too, whose larger stack frames make the
// loader alone overflow at about 2,000 levels without a bound.
inline constexpr std::size_t kMaxDepth = 128;

// Values quoted in messages are cut after this many characters.
inline constexpr std::size_t kExcerptChars = 60;

// Parses a whole document (every byte of `text`) into JSON. Throws
// JsonSyntaxError for what is not JSON (a NUL byte, a number out of range,
// anything after the value), and ScenarioError for a key given twice in one
// object (JSON would keep only the last and hide the mistake) or for objects
// and arrays nested deeper than kMaxDepth, which is never built.
nlohmann::json parseJson(std::string_view text);

// A text as one line that sends no control codes to a terminal and shows
// in the order of its characters: newline, carriage return and tab as \n, \r
// and \t, the backslash as \\, other C0 controls and DEL as \x1b, C1
// controls, the Unicode line and paragraph separators and the invisible
// format characters (Unicode category Cf: the direction embeddings,
// overrides, isolates and marks, zero-width spaces and joiners, the byte
// order mark, ...) as \u202e (\U000e0001 beyond U+FFFF), and bytes that are
// not UTF-8 as \xff. Everything else (printable UTF-8) is kept as it is.
std::string escapeControls(std::string_view text);
// The beginning of a text for a message: escaped as above, at most
// kExcerptChars characters of the text, then "…" when there was more.
std::string excerpt(std::string_view text);
// excerpt() in double quotes.
std::string quotedExcerpt(std::string_view text);

// One value of the document and its path.
class JsonValue {
 public:
  JsonValue(const nlohmann::json& json, std::string path) : json_(&json), path_(std::move(path)) {}

  const nlohmann::json& json() const { return *json_; }
  const std::string& path() const { return path_; }
  [[noreturn]] void fail(const std::string& message) const { throw ScenarioError(path_, message); }

  bool isNull() const { return json_->is_null(); }
  bool isString() const { return json_->is_string(); }
  bool isNumber() const { return json_->is_number(); }
  bool isBoolean() const { return json_->is_boolean(); }
  bool isArray() const { return json_->is_array(); }
  bool isObject() const { return json_->is_object(); }

  double number() const;
  // A number that must not be negative.
  double nonNegative() const;
  // A virtual time or delay: from 0 to kMaxSeconds.
  double seconds() const;
  // A coordinate or length in points: within ±kMaxPoints.
  double points() const;
  std::int64_t integer() const;
  bool boolean() const;
  std::string string() const;
  // A text that must not be empty.
  std::string name() const;
  std::vector<JsonValue> array() const;
  // The same one item at a time, for a list that may be long: the number of
  // items (of an array only), and the item at an index below it.
  std::size_t size() const;
  JsonValue item(std::size_t index) const;
  // An array of exactly `count` numbers, each within ±kMaxPoints.
  std::vector<double> numbers(std::size_t count) const;
  JsonObject object() const;
  // A text or an array of texts.
  std::vector<std::string> strings() const;

  // One of `choices`; the error lists them.
  std::string oneOf(const std::vector<std::string>& choices) const;

 private:
  const nlohmann::json* json_;
  std::string path_;
};

// An object whose fields are taken one by one; finish() rejects the rest.
class JsonObject {
 public:
  JsonObject(const nlohmann::json& json, std::string path) : json_(&json), path_(std::move(path)) {}

  const std::string& path() const { return path_; }
  [[noreturn]] void fail(const std::string& message) const { throw ScenarioError(path_, message); }

  bool has(std::string_view key) const;
  std::optional<JsonValue> optional(std::string_view key);
  JsonValue required(std::string_view key);
  // Every field, in document order (nlohmann keeps keys sorted; the order
  // matters only for maps such as raw attributes and settings).
  std::vector<std::pair<std::string, JsonValue>> entries();
  // The object must have exactly one of `keys`; answers it.
  std::string exactlyOneOf(const std::vector<std::string>& keys) const;

  // Fails on the first field that was not taken, naming the closest known
  // field when one is near enough to be a typing mistake.
  void finish() const;

 private:
  std::string childPath(std::string_view key) const;

  const nlohmann::json* json_;
  std::string path_;
  std::set<std::string, std::less<>> taken_;
  std::set<std::string, std::less<>> known_;
};

// Paths for messages: a key is shown as excerpt() shows it.
std::string joinPath(const std::string& parent, std::string_view key);
std::string indexPath(const std::string& parent, std::size_t index);

// Edit distance, for "did you mean" hints.
std::size_t editDistance(std::string_view a, std::string_view b);

}  // namespace orsolin::scenario
