#include "tools/scenario/AttributeValues.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace orsolin::scenario {

using platform::AXValue;
using platform::CFRange;
using platform::Point;
using platform::Rect;
using platform::Size;

namespace {
bool numbers(const nlohmann::json& j, std::size_t n, std::vector<double>& out) {
  if (!j.is_array() || j.size() != n) return false;
  out.clear();
  for (const auto& v : j) {
    if (!v.is_number()) return false;
    out.push_back(v.get<double>());
  }
  return true;
}

// A value quoted in an error message: the first 60 bytes, cut at a
// character boundary, then "…".
std::string shortened(const std::string& text) {
  constexpr std::size_t kShown = 60;
  if (text.size() <= kShown) return text;
  std::size_t end = kShown;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end) + "\u2026";
}
}  // namespace

std::optional<AXAttributeValue> attributeValueFromJson(const nlohmann::json& json, const ElementResolver& resolve,
                                                       std::string& error) {
  if (json.is_string()) return AXAttributeValue{json.get<std::string>()};
  if (json.is_boolean()) return AXAttributeValue{json.get<bool>()};
  if (json.is_number_integer()) return AXAttributeValue{json.get<std::int64_t>()};
  if (json.is_number_unsigned()) {
    auto u = json.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(INT64_MAX)) {
      error = "integer out of range: " + shortened(json.dump());
      return std::nullopt;
    }
    return AXAttributeValue{static_cast<std::int64_t>(u)};
  }
  if (!json.is_object() || json.size() != 1) {
    error =
        "an attribute value is a text, an integer, a Boolean or an object with one of the keys "
        "element, string, int, bool, list, url, point, size, rect, range, other; got " +
        json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return std::nullopt;
  }
  // The key is read through an iterator of `json` itself: the proxy of
  // items() is a temporary, and a reference into it would dangle.
  const auto entry = json.begin();
  const std::string& tag = entry.key();
  const nlohmann::json& v = entry.value();
  std::vector<double> n;
  if (tag == "element" && v.is_string()) {
    std::optional<Element> element = resolve ? resolve(v.get<std::string>()) : std::nullopt;
    if (!element) {
      error = "no element named \"" + shortened(v.get<std::string>()) + "\"";
      return std::nullopt;
    }
    return AXAttributeValue{std::move(*element)};
  }
  if (tag == "string" && v.is_string()) return AXAttributeValue{v.get<std::string>()};
  if (tag == "int" && v.is_number_integer()) return AXAttributeValue{v.get<std::int64_t>()};
  if (tag == "bool" && v.is_boolean()) return AXAttributeValue{v.get<bool>()};
  if (tag == "url" && v.is_string()) return AXAttributeValue{platform::URLValue{v.get<std::string>()}};
  if (tag == "other" && v.is_string()) return AXAttributeValue{platform::OtherValue{v.get<std::string>()}};
  if (tag == "point" && numbers(v, 2, n)) return AXAttributeValue{AXValue{Point{n[0], n[1]}}};
  if (tag == "size" && numbers(v, 2, n)) return AXAttributeValue{AXValue{Size{n[0], n[1]}}};
  if (tag == "rect" && numbers(v, 4, n)) return AXAttributeValue{AXValue{Rect(n[0], n[1], n[2], n[3])}};
  if (tag == "range" && v.is_array() && v.size() == 2 && v[0].is_number_integer() && v[1].is_number_integer()) {
    return AXAttributeValue{AXValue{CFRange{v[0].get<std::int64_t>(), v[1].get<std::int64_t>()}}};
  }
  if (tag == "list" && v.is_array()) {
    platform::AXValueList list;
    for (const auto& member : v) {
      auto m = attributeValueFromJson(member, resolve, error);
      if (!m) return std::nullopt;
      list.push_back(std::move(*m));
    }
    return AXAttributeValue{std::move(list)};
  }
  error =
      "malformed attribute value: " + shortened(json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  return std::nullopt;
}

}  // namespace orsolin::scenario
