// Reading a scenario's JSON with the place of every value at hand, so that a
// mistake is reported as "path: what was expected" (for example
// "script[3].at: expected a number"), and so that a field nobody asked for is
// an error rather than silently ignored.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orsolin::simtool {

// A mistake in a scenario: where (a JSON path such as "reader.windows[0].frame",
// empty for the whole document) and what.
class ScenarioError : public std::runtime_error {
 public:
  ScenarioError(std::string path, const std::string& message) : std::runtime_error(message), path_(std::move(path)) {}
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

class JsonObject;

// Bounds that keep every number a scenario gives well inside what the
// virtual clock (whole microseconds) and single-precision hit tests hold.
inline constexpr double kMaxSeconds = 1.0e6;
inline constexpr double kMaxPoints = 1.0e7;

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

std::string joinPath(const std::string& parent, std::string_view key);
std::string indexPath(const std::string& parent, std::size_t index);

// Edit distance, for "did you mean" hints.
std::size_t editDistance(std::string_view a, std::string_view b);

}  // namespace orsolin::simtool
