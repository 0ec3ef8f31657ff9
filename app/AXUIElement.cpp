#include "app/AXUIElement.h"

namespace orsolin {

using platform::AXAttributeValue;
using platform::AXValue;
using platform::AXValueType;
using platform::kAXErrorSuccess;

namespace {
std::optional<AXAttributeValue> copy(const AXUIElement& e, std::string_view attribute) {
  std::optional<AXAttributeValue> value;
  if (e.copyAttributeValue(attribute, value) != kAXErrorSuccess) return std::nullopt;
  return value;
}
}  // namespace

std::optional<AXUIElement> AXUIElement::element(std::string_view attribute) const {
  auto value = copy(*this, attribute);
  if (!value) return std::nullopt;
  if (const auto* e = value->get<platform::Element>()) return AXUIElement(*ax_, *e);
  return std::nullopt;
}

std::optional<std::string> AXUIElement::string(std::string_view attribute) const {
  auto value = copy(*this, attribute);
  if (!value) return std::nullopt;
  if (const auto* s = value->get<std::string>()) return *s;
  return std::nullopt;
}

std::vector<AXUIElement> AXUIElement::children() const {
  std::vector<AXUIElement> result;
  auto value = copy(*this, "AXChildren");
  if (!value) return result;
  const auto* list = value->get<platform::AXValueList>();
  if (!list) return result;
  result.reserve(list->size());
  // The members are taken as elements; a member of another type cannot be one.
  for (const auto& member : *list) {
    if (const auto* e = member.get<platform::Element>()) result.emplace_back(*ax_, *e);
  }
  return result;
}

std::optional<Rect> AXUIElement::frame() const {
  auto value = copy(*this, "AXFrame");
  if (!value) return std::nullopt;
  auto rect = platform::axValueGetValue(*value, AXValueType::CGRect);
  if (!rect) return std::nullopt;
  return std::get<Rect>(rect->data);
}

void AXUIElement::setFrame(const Rect& rect) const {
  auto position = ax_->valueCreate(AXValue{rect.origin});
  auto size = ax_->valueCreate(AXValue{rect.size});
  if (!position || !size) return;
  ax_->setAttributeValue(element_, "AXPosition", *position);
  ax_->setAttributeValue(element_, "AXSize", *size);
  ax_->setAttributeValue(element_, "AXPosition", *position);
}

bool AXUIElement::isButton(std::string_view description) const {
  if (string("AXRole") != "AXButton") return false;
  auto actual = string("AXDescription");
  return actual && *actual == description;
}

}  // namespace orsolin
