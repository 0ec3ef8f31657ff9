#include "app/AXUIElement.h"

#include "platform/AXNames.h"

namespace orsolin {

using platform::AXValue;
using platform::AXValueType;

std::optional<AXUIElement> AXUIElement::element(ax::Attribute attribute) const {
  if (auto e = value<platform::Element>(attribute)) return AXUIElement(*ax_, std::move(*e));
  return std::nullopt;
}

std::vector<AXUIElement> AXUIElement::elements(ax::Attribute attribute) const {
  std::vector<AXUIElement> result;
  auto list = value<platform::AXValueList>(attribute);
  if (!list) return result;
  result.reserve(list->size());
  // The members are taken as elements; a member of another type cannot be one.
  for (const auto& member : *list) {
    if (const auto* e = member.get<platform::Element>()) result.emplace_back(*ax_, *e);
  }
  return result;
}

std::vector<std::optional<platform::AXAttributeValue>> AXUIElement::values(
    std::initializer_list<ax::Attribute> attributes) const {
  return values(std::vector<ax::Attribute>(attributes));
}

std::vector<std::optional<platform::AXAttributeValue>> AXUIElement::values(
    const std::vector<ax::Attribute>& attributes) const {
  platform::AXError error = platform::kAXErrorSuccess;
  return values(attributes, error);
}

std::vector<std::optional<platform::AXAttributeValue>> AXUIElement::values(const std::vector<ax::Attribute>& attributes,
                                                                           platform::AXError& error) const {
  std::vector<std::string> names;
  names.reserve(attributes.size());
  for (ax::Attribute attribute : attributes) names.push_back(attribute.str());
  std::vector<std::optional<platform::AXAttributeValue>> read;
  error = ax_->copyMultipleAttributeValues(element_, names, read);
  if (error != platform::kAXErrorSuccess) read.assign(names.size(), std::nullopt);
  read.resize(names.size());
  return read;
}

std::optional<Rect> AXUIElement::frame() const {
  auto wrapped = value<AXValue>(ax::kFrame);
  if (!wrapped || wrapped->type() != AXValueType::CGRect) return std::nullopt;
  return std::get<Rect>(wrapped->data);
}

void AXUIElement::setFrame(const Rect& rect) const {
  for (const auto& write : frameWrites(rect)) write();
}

std::vector<std::function<void()>> AXUIElement::frameWrites(const Rect& rect) const {
  auto position = ax_->valueCreate(AXValue{rect.origin});
  auto size = ax_->valueCreate(AXValue{rect.size});
  if (!position || !size) return {};
  auto write = [self = *this](ax::Attribute attribute, platform::AXAttributeValue value) {
    return [self, attribute, value = std::move(value)] { self.setAttributeValue(attribute, value); };
  };
  return {write(ax::kPosition, *position), write(ax::kSize, *size), write(ax::kPosition, *position)};
}

bool AXUIElement::isButton(std::string_view description) const {
  if (string(ax::kRole) != ax::role::kButton) return false;
  auto actual = string(ax::kDescription);
  return actual && *actual == description;
}

std::optional<std::optional<AXUIElement>> AXUIElement::elementIfAnswered(ax::Attribute attribute) const {
  std::optional<platform::AXAttributeValue> read;
  const platform::AXError error = copyAttributeValue(attribute, read);
  if (error != platform::kAXErrorSuccess && error != platform::kAXErrorNoValue) return std::nullopt;
  const auto* element = read ? read->get<platform::Element>() : nullptr;
  if (!element) return std::optional<AXUIElement>();
  return std::optional<AXUIElement>(AXUIElement(*ax_, *element));
}

std::optional<AXUIElement> AXUIElement::elementAtPosition(platform::Point point) const {
  std::optional<platform::Element> hit;
  if (ax_->copyElementAtPosition(element_, static_cast<float>(point.x), static_cast<float>(point.y), hit) !=
          platform::kAXErrorSuccess ||
      !hit) {
    return std::nullopt;
  }
  return AXUIElement(*ax_, std::move(*hit));
}

std::optional<Rect> AXUIElement::boundsForRange(platform::CFRange range) const {
  auto parameter = ax_->valueCreate(AXValue{range});
  if (!parameter) return std::nullopt;
  std::optional<platform::AXAttributeValue> bounds;
  if (ax_->copyParameterizedAttributeValue(element_, ax::kBoundsForRange.name, *parameter, bounds) !=
          platform::kAXErrorSuccess ||
      !bounds) {
    return std::nullopt;
  }
  auto rect = platform::axValueGetValue(*bounds, AXValueType::CGRect);
  if (!rect) return std::nullopt;
  return std::get<Rect>(rect->data);
}

platform::AXError AXUIElement::addNotification(platform::Observer& observer, ax::Notification notification) const {
  const platform::AXError error = ax_->observerAddNotification(observer, element_, notification.name);
  return error == platform::kAXErrorNotificationAlreadyRegistered ? platform::kAXErrorSuccess : error;
}

}  // namespace orsolin
