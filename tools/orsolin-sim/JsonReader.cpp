#include "tools/orsolin-sim/JsonReader.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

namespace orsolin::simtool {

namespace {

std::string kindOf(const nlohmann::json& json) {
  switch (json.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::object:
      return "an object";
    case nlohmann::json::value_t::array:
      return "an array";
    case nlohmann::json::value_t::string:
      return "a text";
    case nlohmann::json::value_t::boolean:
      return "a Boolean";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float:
      return "a number";
    default:
      return "something else";
  }
}

std::string expected(const std::string& what, const nlohmann::json& json) {
  return "expected " + what + ", found " + kindOf(json);
}

std::string inQuotes(std::string_view text) { return "\"" + std::string(text) + "\""; }

}  // namespace

std::string joinPath(const std::string& parent, std::string_view key) {
  if (parent.empty()) return std::string(key);
  return parent + "." + std::string(key);
}

std::string indexPath(const std::string& parent, std::size_t index) {
  return parent + "[" + std::to_string(index) + "]";
}

double JsonValue::number() const {
  if (!json_->is_number()) fail(expected("a number", *json_));
  double value = json_->get<double>();
  if (!std::isfinite(value)) fail("expected a finite number");
  return value;
}

double JsonValue::nonNegative() const {
  double value = number();
  if (value < 0) fail("expected a number that is not negative");
  return value;
}

double JsonValue::seconds() const {
  double value = number();
  if (value < 0 || value > kMaxSeconds) fail("expected a number of seconds from 0 to 1000000");
  return value;
}

double JsonValue::points() const {
  double value = number();
  if (std::fabs(value) > kMaxPoints) fail("expected a number of points from -10000000 to 10000000");
  return value;
}

std::int64_t JsonValue::integer() const {
  if (json_->is_number_integer()) return json_->get<std::int64_t>();
  if (json_->is_number_unsigned()) {
    auto value = json_->get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) fail("integer out of range");
    return static_cast<std::int64_t>(value);
  }
  if (json_->is_number_float()) {
    double value = json_->get<double>();
    // 3.0 is an integer in JSON's eyes; 3.5 is not.
    if (std::isfinite(value) && std::floor(value) == value && std::fabs(value) < 9.0e15)
      return static_cast<std::int64_t>(value);
  }
  fail(expected("an integer", *json_));
}

bool JsonValue::boolean() const {
  if (!json_->is_boolean()) fail(expected("true or false", *json_));
  return json_->get<bool>();
}

std::string JsonValue::string() const {
  if (!json_->is_string()) fail(expected("a text", *json_));
  return json_->get<std::string>();
}

std::string JsonValue::name() const {
  std::string text = string();
  if (text.empty()) fail("expected a text that is not empty");
  return text;
}

std::vector<JsonValue> JsonValue::array() const {
  if (!json_->is_array()) fail(expected("an array", *json_));
  std::vector<JsonValue> result;
  result.reserve(json_->size());
  for (std::size_t i = 0; i < json_->size(); ++i) result.emplace_back((*json_)[i], indexPath(path_, i));
  return result;
}

std::vector<double> JsonValue::numbers(std::size_t count) const {
  if (!json_->is_array() || json_->size() != count)
    fail("expected an array of " + std::to_string(count) + " numbers, found " +
         (json_->is_array() ? "an array of " + std::to_string(json_->size()) : kindOf(*json_)));
  std::vector<double> result;
  for (const auto& item : array()) result.push_back(item.points());
  return result;
}

JsonObject JsonValue::object() const {
  if (!json_->is_object()) fail(expected("an object", *json_));
  return JsonObject(*json_, path_);
}

std::vector<std::string> JsonValue::strings() const {
  if (json_->is_string()) return {json_->get<std::string>()};
  if (!json_->is_array()) fail(expected("a text or an array of texts", *json_));
  std::vector<std::string> result;
  for (const auto& item : array()) result.push_back(item.string());
  return result;
}

std::string JsonValue::oneOf(const std::vector<std::string>& choices) const {
  std::string text = string();
  if (std::find(choices.begin(), choices.end(), text) != choices.end()) return text;
  std::string list;
  for (const auto& choice : choices) list += (list.empty() ? "" : ", ") + inQuotes(choice);
  fail("unknown value " + inQuotes(text) + "; expected one of " + list);
}

bool JsonObject::has(std::string_view key) const { return json_->contains(key); }

std::string JsonObject::childPath(std::string_view key) const { return joinPath(path_, key); }

std::optional<JsonValue> JsonObject::optional(std::string_view key) {
  known_.emplace(key);
  auto it = json_->find(key);
  if (it == json_->end()) return std::nullopt;
  taken_.emplace(key);
  return JsonValue(*it, childPath(key));
}

JsonValue JsonObject::required(std::string_view key) {
  auto value = optional(key);
  if (!value) throw ScenarioError(childPath(key), "missing field");
  return *value;
}

std::vector<std::pair<std::string, JsonValue>> JsonObject::entries() {
  std::vector<std::pair<std::string, JsonValue>> result;
  for (auto it = json_->begin(); it != json_->end(); ++it) {
    known_.insert(it.key());
    taken_.insert(it.key());
    result.emplace_back(it.key(), JsonValue(it.value(), childPath(it.key())));
  }
  return result;
}

std::string JsonObject::exactlyOneOf(const std::vector<std::string>& keys) const {
  std::vector<std::string> present;
  for (const auto& key : keys)
    if (json_->contains(key)) present.push_back(key);
  if (present.size() == 1) return present.front();
  std::string list;
  for (const auto& key : keys) list += (list.empty() ? "" : ", ") + inQuotes(key);
  if (present.empty()) fail("expected one of the fields " + list);
  fail("the fields " + inQuotes(present[0]) + " and " + inQuotes(present[1]) + " exclude each other");
}

void JsonObject::finish() const {
  for (auto it = json_->begin(); it != json_->end(); ++it) {
    if (taken_.count(it.key()) || known_.count(it.key())) continue;
    std::string hint;
    std::size_t best = 3;
    for (const auto& known : known_) {
      std::size_t distance = editDistance(it.key(), known);
      if (distance < best) {
        best = distance;
        hint = known;
      }
    }
    std::string message = "unknown field";
    if (!hint.empty()) message += " (did you mean " + inQuotes(hint) + "?)";
    throw ScenarioError(childPath(it.key()), message);
  }
}

std::size_t editDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      std::size_t above = row[j];
      bool same =
          std::tolower(static_cast<unsigned char>(a[i - 1])) == std::tolower(static_cast<unsigned char>(b[j - 1]));
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace orsolin::simtool
