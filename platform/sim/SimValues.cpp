#include "platform/sim/SimValues.h"

#include "platform/sim/SimElementHandle.h"
#include "platform/sim/SimNode.h"
#include "platform/sim/SimText.h"

namespace orsolin::sim {

nlohmann::json attributeValueToJson(const AXAttributeValue& value) {
  using nlohmann::json;
  if (const auto* e = value.get<Element>()) {
    SimNode* node = SimElementHandle::nodeOf(*e);
    return json{{"element", node ? json(node->id()) : json(nullptr)}};
  }
  if (const auto* s = value.get<std::string>()) return json{{"string", *s}};
  if (const auto* i = value.get<std::int64_t>()) return json{{"int", *i}};
  if (const auto* b = value.get<bool>()) return json{{"bool", *b}};
  if (const auto* list = value.get<platform::AXValueList>()) {
    json out = json::array();
    for (const auto& member : *list) out.push_back(attributeValueToJson(member));
    return json{{"list", out}};
  }
  if (const auto* u = value.get<platform::URLValue>()) return json{{"url", u->absoluteString}};
  if (const auto* v = value.get<AXValue>()) {
    if (const auto* p = std::get_if<Point>(&v->data)) return json{{"point", {p->x, p->y}}};
    if (const auto* s = std::get_if<Size>(&v->data)) return json{{"size", {s->width, s->height}}};
    if (const auto* r = std::get_if<Rect>(&v->data))
      return json{{"rect", {r->minX(), r->minY(), r->width(), r->height()}}};
    if (const auto* r = std::get_if<CFRange>(&v->data)) return json{{"range", {r->location, r->length}}};
  }
  if (const auto* o = value.get<platform::OtherValue>()) return json{{"other", o->typeName}};
  return nullptr;
}

std::string elementName(const Element& element) {
  SimNode* node = SimElementHandle::nodeOf(element);
  return node ? node->id() : "?";
}

std::string describeValue(const AXAttributeValue& value) {
  if (const auto* e = value.get<Element>()) return elementName(*e);
  if (const auto* s = value.get<std::string>()) {
    std::string shown = s->size() > 60 ? s->substr(0, 57) + "..." : *s;
    return "\"" + shown + "\"";
  }
  if (const auto* i = value.get<std::int64_t>()) return std::to_string(*i);
  if (const auto* b = value.get<bool>()) return *b ? "true" : "false";
  if (const auto* list = value.get<platform::AXValueList>()) {
    return "[" + std::to_string(list->size()) + (list->size() == 1 ? " item]" : " items]");
  }
  if (const auto* u = value.get<platform::URLValue>()) return "<" + u->absoluteString + ">";
  if (const auto* v = value.get<AXValue>()) {
    if (const auto* p = std::get_if<Point>(&v->data)) return text::point(*p);
    if (const auto* s = std::get_if<Size>(&v->data)) return text::size(*s);
    if (const auto* r = std::get_if<Rect>(&v->data)) return text::rect(*r);
    if (const auto* r = std::get_if<CFRange>(&v->data)) return text::range(*r);
  }
  if (const auto* o = value.get<platform::OtherValue>()) return "<" + o->typeName + ">";
  return "?";
}

}  // namespace orsolin::sim
