#include "tools/scenario/JsonReader.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <utility>

#include <unicode/uchar.h>

namespace orsolin::scenario {

namespace {

std::string kindOf(const nlohmann::json& json) {
  switch (json.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::object: return "an object";
    case nlohmann::json::value_t::array: return "an array";
    case nlohmann::json::value_t::string: return "a text";
    case nlohmann::json::value_t::boolean: return "a Boolean";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float: return "a number";
    default: return "something else";
  }
}

std::string expected(const std::string& what, const nlohmann::json& json) {
  return "expected " + what + ", found " + kindOf(json);
}

// The code point of the UTF-8 sequence at the start of `text` and its length
// in bytes; a length of 0 when it is not well-formed UTF-8 (a stray or
// missing continuation byte, an overlong form, a surrogate, beyond U+10FFFF).
std::pair<char32_t, std::size_t> decodeUtf8(std::string_view text) {
  const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  char32_t code = 0;
  char32_t least = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07, least = 0x10000;
  } else {
    return {0, 0};
  }
  if (text.size() < length) return {0, 0};
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return {0, 0};
    code = (code << 6) | (byte(i) & 0x3F);
  }
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {0, 0};
  return {code, length};
}

// "\x1b" (two digits), "\u0085" (four) or "\U000e0001" (eight).
std::string hexEscape(char letter, unsigned value, int digits) {
  static constexpr std::string_view kDigits = "0123456789abcdef";
  std::string text{'\\', letter};
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) text += kDigits[(value >> shift) & 0xF];
  return text;
}

// Escapes at most `limit` characters of `text`; answers whether all of it
// was taken.
bool appendEscaped(std::string& out, std::string_view text, std::size_t limit) {
  std::size_t taken = 0;
  while (!text.empty()) {
    if (taken == limit) return false;
    ++taken;
    auto [code, length] = decodeUtf8(text);
    if (length == 0) {
      out += hexEscape('x', static_cast<unsigned char>(text[0]), 2);
      text.remove_prefix(1);
      continue;
    }
    if (code == '\n') {
      out += "\\n";
    } else if (code == '\r') {
      out += "\\r";
    } else if (code == '\t') {
      out += "\\t";
    } else if (code == '\\') {
      out += "\\\\";
    } else if (code < 0x20 || code == 0x7F) {
      out += hexEscape('x', static_cast<unsigned>(code), 2);
    } else if ((code >= 0x80 && code <= 0x9F) || code == 0x2028 || code == 0x2029 ||
               u_charType(static_cast<UChar32>(code)) == U_FORMAT_CHAR) {
      // Invisible format characters too: the direction controls would
      // reorder what follows them on the line, and the others hide.
      out += code > 0xFFFF ? hexEscape('U', static_cast<unsigned>(code), 8)
                           : hexEscape('u', static_cast<unsigned>(code), 4);
    } else {
      out.append(text.substr(0, length));
    }
    text.remove_prefix(length);
  }
  return true;
}

// Builds the document value by value, so that nothing nested deeper than
// kMaxDepth is ever built (neither parsed, nor destroyed, nor read by the
// loader's recursion), a key given twice stops the parse with its path, and
// every parse error comes with the byte it was found at.
class DocumentBuilder : public nlohmann::json_sax<nlohmann::json> {
 public:
  nlohmann::json& document() { return document_; }
  // What stopped the parse, when it was not a syntax error.
  std::optional<ScenarioError>& stopped() { return stopped_; }
  std::optional<JsonSyntaxError>& syntaxError() { return syntaxError_; }

  bool null() override { return add(nullptr); }
  bool boolean(bool value) override { return add(value); }
  bool number_integer(number_integer_t value) override { return add(value); }
  bool number_unsigned(number_unsigned_t value) override { return add(value); }
  bool number_float(number_float_t value, const string_t& /*text*/) override { return add(value); }
  bool string(string_t& value) override { return add(std::move(value)); }
  bool binary(binary_t& value) override { return add(nlohmann::json::binary(value)); }

  bool start_object(std::size_t /*elements*/) override { return open(nlohmann::json::object()); }
  bool start_array(std::size_t /*elements*/) override { return open(nlohmann::json::array()); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  bool key(string_t& name) override {
    Frame& frame = frames_.back();
    if (frame.value->contains(name)) {
      stopped_.emplace(nextPath(name), "the field appears twice");
      return false;
    }
    frame.key = std::move(name);
    return true;
  }

  bool parse_error(std::size_t position, const std::string& token, const nlohmann::json::exception& error) override {
    std::string problem = error.what();
    // Without nlohmann's "[json.exception.parse_error.101] parse error at
    // line 3, column 5: ", which the caller says with the file's name.
    if (problem.rfind("[json.exception.", 0) == 0) problem.erase(0, problem.find("] ") + 2);
    if (problem.rfind("parse error", 0) == 0 && problem.find(": ") != std::string::npos)
      problem.erase(0, problem.find(": ") + 2);
    // The token the parse stopped on can be a whole line of text or digits.
    if (!token.empty()) {
      auto at = problem.rfind("'" + token + "'");
      if (at != std::string::npos) problem.replace(at + 1, token.size(), excerpt(token));
    }
    // A number out of range is found once it has been read: point at its
    // first character.
    std::size_t byte = position;
    if (error.id == 406 && position >= token.size()) byte = position - token.size() + 1;
    syntaxError_.emplace(byte, problem);
    return false;
  }

 private:
  struct Frame {
    nlohmann::json* value;
    std::size_t index = 0;  // arrays: the index of the next element
    std::string key;        // objects: the key of the next value
  };

  // Puts a value where the innermost container takes it next.
  nlohmann::json* place(nlohmann::json&& value) {
    if (frames_.empty()) {
      document_ = std::move(value);
      return &document_;
    }
    Frame& frame = frames_.back();
    if (frame.value->is_array()) {
      frame.value->push_back(std::move(value));
      ++frame.index;
      return &frame.value->back();
    }
    auto& slot = (*frame.value)[frame.key];
    slot = std::move(value);
    return &slot;
  }

  template <typename T>
  bool add(T&& value) {
    place(nlohmann::json(std::forward<T>(value)));
    return true;
  }

  bool open(nlohmann::json&& container) {
    if (frames_.size() >= kMaxDepth) {
      stopped_.emplace(nextPath(frames_.back().key),
                       "objects and arrays nested more than " + std::to_string(kMaxDepth) + " levels deep");
      return false;
    }
    nlohmann::json* value = place(std::move(container));
    frames_.push_back(Frame{value, 0, {}});
    return true;
  }

  bool close() {
    frames_.pop_back();
    return true;
  }

  // The path of the value the innermost container takes next (under `key`
  // when it is an object).
  std::string nextPath(const std::string& key) const {
    std::string path;
    for (std::size_t i = 0; i < frames_.size(); ++i) {
      const Frame& frame = frames_[i];
      const bool innermost = i + 1 == frames_.size();
      if (frame.value->is_array()) {
        // An outer array has already counted the container it holds.
        path = indexPath(path, innermost ? frame.index : frame.index - 1);
      } else {
        path = joinPath(path, innermost ? key : frame.key);
      }
    }
    return path;
  }

  nlohmann::json document_;
  std::vector<Frame> frames_;
  std::optional<ScenarioError> stopped_;
  std::optional<JsonSyntaxError> syntaxError_;
};

}  // namespace

std::string escapeControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  appendEscaped(out, text, std::string_view::npos);
  return out;
}

std::string excerpt(std::string_view text) {
  std::string out;
  if (!appendEscaped(out, text, kExcerptChars)) out += "\u2026";
  return out;
}

std::string quotedExcerpt(std::string_view text) { return "\"" + excerpt(text) + "\""; }

nlohmann::json parseJson(std::string_view text) {
  // nlohmann's parser takes a NUL byte between two tokens for the end of
  // the input, and would ignore what follows it.
  if (auto nul = text.find('\0'); nul != std::string_view::npos)
    throw JsonSyntaxError(nul + 1, "a NUL byte, which JSON does not allow");
  DocumentBuilder builder;
  nlohmann::json::sax_parse(text.begin(), text.end(), &builder);
  if (builder.stopped()) throw *builder.stopped();
  if (builder.syntaxError()) throw *builder.syntaxError();
  return std::move(builder.document());
}

std::string joinPath(const std::string& parent, std::string_view key) {
  if (parent.empty()) return excerpt(key);
  return parent + "." + excerpt(key);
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
  const std::size_t count = size();
  std::vector<JsonValue> result;
  result.reserve(count);
  for (std::size_t i = 0; i < count; ++i) result.push_back(item(i));
  return result;
}

std::size_t JsonValue::size() const {
  if (!json_->is_array()) fail(expected("an array", *json_));
  return json_->size();
}

JsonValue JsonValue::item(std::size_t index) const { return JsonValue((*json_)[index], indexPath(path_, index)); }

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
  for (const auto& choice : choices) list += (list.empty() ? "" : ", ") + quotedExcerpt(choice);
  fail("unknown value " + quotedExcerpt(text) + "; expected one of " + list);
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
  for (const auto& key : keys) list += (list.empty() ? "" : ", ") + quotedExcerpt(key);
  if (present.empty()) fail("expected one of the fields " + list);
  fail("the fields " + quotedExcerpt(present[0]) + " and " + quotedExcerpt(present[1]) + " exclude each other");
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
    if (!hint.empty()) message += " (did you mean " + quotedExcerpt(hint) + "?)";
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

}  // namespace orsolin::scenario
