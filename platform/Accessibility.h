// The accessibility interface: how the program reads and drives another
// application's user interface. Shaped on the macOS calls it stands for
// (AXUIElementCopyAttributeValue and friends): reads answer an error code and a
// value that may be absent, writes and actions answer a code nobody needs to
// look at, and values are typed so that callers decide what a wrong type means.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/Geometry.h"

namespace orsolin::platform {

// AXError. Only kAXErrorSuccess is success; the others are named for
// scenarios and logs, the program never tells them apart.
using AXError = std::int32_t;
inline constexpr AXError kAXErrorSuccess = 0;
inline constexpr AXError kAXErrorFailure = -25200;
inline constexpr AXError kAXErrorIllegalArgument = -25201;
inline constexpr AXError kAXErrorInvalidUIElement = -25202;
inline constexpr AXError kAXErrorInvalidUIElementObserver = -25203;
inline constexpr AXError kAXErrorCannotComplete = -25204;
inline constexpr AXError kAXErrorAttributeUnsupported = -25205;
inline constexpr AXError kAXErrorActionUnsupported = -25206;
inline constexpr AXError kAXErrorNotificationUnsupported = -25207;
inline constexpr AXError kAXErrorNotificationAlreadyRegistered = -25209;
inline constexpr AXError kAXErrorNotificationNotRegistered = -25210;
inline constexpr AXError kAXErrorAPIDisabled = -25211;
inline constexpr AXError kAXErrorNoValue = -25212;

// The back end's object behind an element. Two handles denote the same
// interface object when isEqual says so (CFEqual on macOS); equal handles
// have equal hashes (CFHash).
class ElementHandle {
 public:
  virtual ~ElementHandle() = default;
  virtual bool isEqual(const ElementHandle& other) const = 0;
  virtual std::size_t hash() const = 0;
};

// AXUIElement: a cheap, copyable, reference-counted value.
class Element {
 public:
  Element() = default;
  explicit Element(std::shared_ptr<const ElementHandle> handle) : handle_(std::move(handle)) {}

  const ElementHandle* handle() const { return handle_.get(); }
  template <class T>
  const T* as() const {
    return dynamic_cast<const T*>(handle_.get());
  }

  // CFHash: equal elements hash alike (an empty element hashes to 0), so
  // walks can remember the elements they have visited.
  std::size_t hash() const { return handle_ ? handle_->hash() : 0; }

  // CFEqual: the same interface object. Two empty elements are equal.
  friend bool operator==(const Element& a, const Element& b) {
    if (a.handle_ == b.handle_) return true;
    if (!a.handle_ || !b.handle_) return false;
    return a.handle_->isEqual(*b.handle_);
  }

 private:
  std::shared_ptr<const ElementHandle> handle_;
};

// AXValueType and the structures an AXValue wraps.
enum class AXValueType : int {
  CGPoint = 1,  // kAXValueCGPointType
  CGSize = 2,   // kAXValueCGSizeType
  CGRect = 3,   // kAXValueCGRectType
  CFRange = 4,  // kAXValueCFRangeType
};

struct AXValue {
  std::variant<Point, Size, Rect, CFRange> data;
  AXValueType type() const { return static_cast<AXValueType>(data.index() + 1); }
  friend bool operator==(const AXValue&, const AXValue&) = default;
};

// A URL value (CFURL), as opposed to a text that looks like one.
struct URLValue {
  std::string absoluteString;
  friend bool operator==(const URLValue&, const URLValue&) = default;
};

// A value of a type the program does not read (a date, data, an attributed
// string...). Only its name is kept, for logs and scenarios.
struct OtherValue {
  std::string typeName;
  friend bool operator==(const OtherValue&, const OtherValue&) = default;
};

// What an attribute read yields: element, text, integer, Boolean, list, URL,
// wrapped point/size/rectangle/range, or another type.
struct AXAttributeValue;
using AXValueList = std::vector<AXAttributeValue>;
struct AXAttributeValue {
  std::variant<Element, std::string, std::int64_t, bool, AXValueList, URLValue, AXValue, OtherValue> v;

  template <class T>
  const T* get() const {
    return std::get_if<T>(&v);
  }
  friend bool operator==(const AXAttributeValue&, const AXAttributeValue&) = default;
};

// AXObserverCallback: the element a notification is about and the
// notification's name ("AXFocusedUIElementChanged", "AXCreated"...). Runs on
// the main thread, from the observer's run-loop source.
using ObserverCallback = std::function<void(const Element& element, std::string_view notification)>;

// AXObserver: receives the notifications of one application that it was
// registered for, once its run-loop source is on the main run loop. Owned by
// whoever created it; when the last owner lets it go no callback follows.
class Observer {
 public:
  virtual ~Observer() = default;
};

// The accessibility calls of the program, one for one.
class Accessibility {
 public:
  virtual ~Accessibility() = default;

  // AXIsProcessTrusted / AXIsProcessTrustedWithOptions({prompt}).
  virtual bool isProcessTrusted() = 0;
  virtual bool isProcessTrustedWithOptions(bool prompt) = 0;

  // AXUIElementCreateSystemWide / AXUIElementCreateApplication.
  virtual Element createSystemWide() = 0;
  virtual Element createApplication(std::int32_t pid) = 0;

  // AXUIElementCopyAttributeValue: an error code, and a value that may be
  // absent even on success.
  virtual AXError copyAttributeValue(const Element& element, std::string_view attribute,
                                     std::optional<AXAttributeValue>& value) = 0;
  // AXUIElementCopyParameterizedAttributeValue.
  virtual AXError copyParameterizedAttributeValue(const Element& element, std::string_view attribute,
                                                  const AXAttributeValue& parameter,
                                                  std::optional<AXAttributeValue>& value) = 0;
  // AXUIElementCopyMultipleAttributeValues (no options): several attributes
  // in one exchange; `values` gets one entry per attribute, absent where
  // that attribute could not be read or has no value. A non-zero code means
  // that nothing was read.
  virtual AXError copyMultipleAttributeValues(const Element& element, const std::vector<std::string>& attributes,
                                              std::vector<std::optional<AXAttributeValue>>& values) = 0;
  // AXUIElementCopyElementAtPosition: hit test at a point, single precision.
  virtual AXError copyElementAtPosition(const Element& application, float x, float y,
                                        std::optional<Element>& element) = 0;

  // AXUIElementSetAttributeValue / AXUIElementPerformAction.
  virtual AXError setAttributeValue(const Element& element, std::string_view attribute,
                                    const AXAttributeValue& value) = 0;
  virtual AXError performAction(const Element& element, std::string_view action) = 0;

  // AXValueCreate: absent when the value cannot be made.
  virtual std::optional<AXAttributeValue> valueCreate(const AXValue& value) = 0;

  // AXUIElementSetMessagingTimeout: how long a call through `element` waits
  // for the application's answer before it fails with
  // kAXErrorCannotComplete. On the system-wide element it sets the timeout
  // of every element of the process; 0 restores the system's default.
  virtual AXError setMessagingTimeout(const Element& element, float timeoutInSeconds) = 0;

  // AXObserverCreate for the application with process identifier `pid`:
  // `observer` is set on success. No message reaches the application yet.
  virtual AXError observerCreate(std::int32_t pid, ObserverCallback callback, std::shared_ptr<Observer>& observer) = 0;
  // AXObserverAddNotification / AXObserverRemoveNotification. Registering
  // on the application element covers every element of the application.
  // Each is a message to the application, answered like a read.
  virtual AXError observerAddNotification(Observer& observer, const Element& element,
                                          std::string_view notification) = 0;
  virtual AXError observerRemoveNotification(Observer& observer, const Element& element,
                                             std::string_view notification) = 0;
  // AXObserverGetRunLoopSource + CFRunLoopAddSource(main run loop, default
  // mode) / CFRunLoopRemoveSource: from then on (until then) the callback
  // runs when a notification arrives.
  virtual void observerAddToMainRunLoop(const std::shared_ptr<Observer>& observer) = 0;
  virtual void observerRemoveFromMainRunLoop(Observer& observer) = 0;

  // The one system-wide element of this interface, created on first use
  // (safe from any thread) and kept.
  const Element& systemWide() {
    std::call_once(systemWideOnce_, [this] { systemWide_ = createSystemWide(); });
    return systemWide_;
  }

 private:
  std::once_flag systemWideOnce_;
  Element systemWide_;
};

// AXValueGetValue: the wrapped structure when `value` is an AXValue of `type`.
inline std::optional<AXValue> axValueGetValue(const AXAttributeValue& value, AXValueType type) {
  const AXValue* wrapped = value.get<AXValue>();
  if (!wrapped || wrapped->type() != type) return std::nullopt;
  return *wrapped;
}

}  // namespace orsolin::platform

template <>
struct std::hash<orsolin::platform::Element> {
  std::size_t operator()(const orsolin::platform::Element& element) const { return element.hash(); }
};
