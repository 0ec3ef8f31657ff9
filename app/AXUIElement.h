// The program's handle on an accessibility element: reads answer optionals
// (a failed call, a missing value and a value of the wrong type all read as
// absent), writes and actions are fire-and-forget. No state, no cache.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/AXNames.h"
#include "platform/Accessibility.h"

namespace orsolin {

using platform::Rect;

class AXUIElement {
 public:
  AXUIElement(platform::Accessibility& ax, platform::Element element) : ax_(&ax), element_(std::move(element)) {}

  // The system-wide element (hit tests), created once per interface.
  static AXUIElement systemWide(platform::Accessibility& ax) { return AXUIElement(ax, ax.systemWide()); }
  // AXUIElementCreateApplication
  static AXUIElement application(platform::Accessibility& ax, std::int32_t pid) {
    return AXUIElement(ax, ax.createApplication(pid));
  }

  // The attribute's value when it is an element.
  std::optional<AXUIElement> element(ax::Attribute attribute) const;
  // The attribute's value when it is of type T (a text, an integer, a
  // Boolean, a URL...); absent when the read fails, gives nothing, or gives
  // another type.
  template <class T>
  std::optional<T> value(ax::Attribute attribute) const {
    std::optional<platform::AXAttributeValue> read;
    if (copyAttributeValue(attribute, read) != platform::kAXErrorSuccess || !read) return std::nullopt;
    if (const T* typed = read->get<T>()) return *typed;
    return std::nullopt;
  }
  // Several attributes in one exchange with the application: one entry per
  // attribute, absent where it could not be read.
  std::vector<std::optional<platform::AXAttributeValue>> values(std::initializer_list<ax::Attribute> attributes) const;
  std::vector<std::optional<platform::AXAttributeValue>> values(const std::vector<ax::Attribute>& attributes) const;
  // The same, with the exchange's own result in `error`.
  std::vector<std::optional<platform::AXAttributeValue>> values(const std::vector<ax::Attribute>& attributes,
                                                                platform::AXError& error) const;

  // Whether a call's `error` refuses the question instead of answering it:
  // the permission is gone (the program may ask nothing), the application
  // did not answer in time, or the element asked about has gone. An
  // attribute that is unsupported or has no value is an answer.
  static bool refuses(platform::AXError error) {
    return error == platform::kAXErrorAPIDisabled || error == platform::kAXErrorCannotComplete ||
           error == platform::kAXErrorInvalidUIElement;
  }
  // The attribute's value when it is of type T, telling a refused question
  // (absent) from an answer that has no such value (an absent value).
  template <class T>
  std::optional<std::optional<T>> valueIfAnswered(ax::Attribute attribute) const {
    std::optional<platform::AXAttributeValue> read;
    if (refuses(copyAttributeValue(attribute, read))) return std::nullopt;
    const T* typed = read ? read->get<T>() : nullptr;
    return typed ? std::optional<T>(*typed) : std::optional<T>();
  }
  // Whether the attribute reads as some value; absent when the question was
  // refused.
  std::optional<bool> hasValueIfAnswered(ax::Attribute attribute) const {
    std::optional<platform::AXAttributeValue> read;
    const platform::AXError error = copyAttributeValue(attribute, read);
    if (refuses(error)) return std::nullopt;
    return error == platform::kAXErrorSuccess && read.has_value();
  }
  // Another element of the same interface (one read from this one).
  AXUIElement other(platform::Element element) const { return AXUIElement(*ax_, std::move(element)); }
  // Whether the attribute reads as some value, whatever its type.
  bool hasValue(ax::Attribute attribute) const { return hasValueIfAnswered(attribute).value_or(false); }
  // The attribute's value when it is a text (an empty text is present).
  std::optional<std::string> string(ax::Attribute attribute) const { return value<std::string>(attribute); }
  // A list of elements (AXChildren, AXWindows); empty when unreadable or not a list.
  std::vector<AXUIElement> elements(ax::Attribute attribute) const;
  // AXChildren
  std::vector<AXUIElement> children() const { return elements(ax::kChildren); }
  // AXFrame as a rectangle, as read.
  std::optional<Rect> frame() const;
  // AXPosition, AXSize, then AXPosition again; refusals are ignored.
  void setFrame(const Rect& rect) const;
  // The same writes, one action each, to run apart.
  std::vector<std::function<void()>> frameWrites(const Rect& rect) const;
  // An AXButton whose AXDescription is exactly `description`.
  bool isButton(std::string_view description) const;
  // The attribute's element, telling a read that failed (absent: the
  // application did not answer) from one that found no element (an absent
  // element).
  std::optional<std::optional<AXUIElement>> elementIfAnswered(ax::Attribute attribute) const;
  // AXUIElementCopyElementAtPosition through this element (the system-wide
  // element: whatever application is under the point): absent when the call
  // fails or finds nothing.
  std::optional<AXUIElement> elementAtPosition(platform::Point point) const;
  // AXBoundsForRange of a UTF-16 range of the element's text: absent when
  // the range cannot be made, the read fails or gives no rectangle.
  std::optional<Rect> boundsForRange(platform::CFRange range) const;
  // AXObserverAddNotification for this element; a notification registered
  // already counts as registered.
  platform::AXError addNotification(platform::Observer& observer, ax::Notification notification) const;

  // Direct calls, for the few reads that need the raw value.
  platform::AXError copyAttributeValue(ax::Attribute attribute,
                                       std::optional<platform::AXAttributeValue>& value) const {
    return ax_->copyAttributeValue(element_, attribute.name, value);
  }
  // Fire-and-forget write and action. The action's answer is there for the
  // one caller that decides on it (pressing New Window); others ignore it.
  void setAttributeValue(ax::Attribute attribute, const platform::AXAttributeValue& value) const {
    ax_->setAttributeValue(element_, attribute.name, value);
  }
  void setBool(ax::Attribute attribute, bool value) const { setAttributeValue(attribute, {value}); }
  platform::AXError performAction(ax::Action action) const { return ax_->performAction(element_, action.name); }

  // The port's reference, for the simulated desktop's tests to name the
  // element; the program itself goes through the members above.
  const platform::Element& ref() const { return element_; }

  // CFEqual
  friend bool operator==(const AXUIElement& a, const AXUIElement& b) { return a.element_ == b.element_; }

 private:
  platform::Accessibility* ax_;
  platform::Element element_;
};

}  // namespace orsolin

template <>
struct std::hash<orsolin::AXUIElement> {
  std::size_t operator()(const orsolin::AXUIElement& e) const noexcept {
    return std::hash<orsolin::platform::Element>{}(e.ref());
  }
};
