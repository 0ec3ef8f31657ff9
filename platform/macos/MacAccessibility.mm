// The accessibility port on ApplicationServices (AXUIElement*, AXValue*).
// Attribute values are typed by their Core Foundation type identifier, as
// the port's value variant says; a type the program does not read keeps
// only its name.
#include "platform/macos/MacPorts.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/macos/UTF16.h"

namespace orsolin::macos {

using platform::AXAttributeValue;
using platform::AXError;
using platform::Element;

static_assert(platform::kAXErrorSuccess == kAXErrorSuccess);
static_assert(platform::kAXErrorIllegalArgument == kAXErrorIllegalArgument);
static_assert(platform::kAXErrorNotificationAlreadyRegistered == kAXErrorNotificationAlreadyRegistered);
static_assert(static_cast<AXValueType>(platform::AXValueType::CGPoint) == kAXValueTypeCGPoint);
static_assert(static_cast<AXValueType>(platform::AXValueType::CGSize) == kAXValueTypeCGSize);
static_assert(static_cast<AXValueType>(platform::AXValueType::CGRect) == kAXValueTypeCGRect);
static_assert(static_cast<AXValueType>(platform::AXValueType::CFRange) == kAXValueTypeCFRange);

// ------------------------------------------------------------------ elements

bool AXElementHandle::isEqual(const platform::ElementHandle& other) const {
  const auto* that = dynamic_cast<const AXElementHandle*>(&other);
  return that && ref_ && that->ref_ && CFEqual(ref_.get(), that->ref_.get());
}

Element adoptElement(AXUIElementRef ref) {
  if (!ref) return Element();
  return Element(std::make_shared<AXElementHandle>(CFRef<AXUIElementRef>::adopt(ref)));
}

AXUIElementRef elementRef(const Element& element) {
  const auto* handle = element.as<AXElementHandle>();
  return handle ? handle->ref() : nullptr;
}

// -------------------------------------------------------------------- texts

// An NSString is a CFString (toll-free bridged): both read through the same
// conversion, so the same string gives the same text either way.
std::optional<std::string> text(NSString* string) {
  if (!string) return std::nullopt;
  return stringFromCF((__bridge CFStringRef)string);
}

NSString* nsString(std::string_view text) {
  return [[NSString alloc] initWithBytes:text.data() length:text.size() encoding:NSUTF8StringEncoding];
}

// Core Foundation's own conversion to UTF-8 is not used: for a string stored
// as UTF-16 it stops at a lone surrogate and drops the rest of the text,
// loss byte or not.
std::string stringFromCF(CFStringRef string) {
  if (!string) return {};
  const CFIndex length = CFStringGetLength(string);
  // ASCII stored as bytes is its own UTF-8, one byte a unit.
  if (const char* ascii = CFStringGetCStringPtr(string, kCFStringEncodingASCII)) {
    return utf8FromASCII(ascii, static_cast<std::size_t>(length));
  }
  if (const UniChar* units = CFStringGetCharactersPtr(string)) {
    return utf8FromUTF16(units, static_cast<std::size_t>(length));
  }
  std::vector<UniChar> units(static_cast<std::size_t>(length));
  CFStringGetCharacters(string, CFRangeMake(0, length), units.data());
  return utf8FromUTF16(units.data(), units.size());
}

CFRef<CFStringRef> stringToCF(std::string_view text) {
  return CFRef<CFStringRef>::adopt(
      CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(text.data()),
                              static_cast<CFIndex>(text.size()), kCFStringEncodingUTF8, false));
}

// ------------------------------------------------------------------- values

namespace {

std::string typeName(CFTypeID type) {
  auto description = CFRef<CFStringRef>::adopt(CFCopyTypeIDDescription(type));
  return description ? stringFromCF(description.get()) : std::string("unknown");
}

AXAttributeValue axValueFromCF(AXValueRef value) {
  switch (AXValueGetType(value)) {
    case kAXValueTypeCGPoint: {
      CGPoint point;
      if (AXValueGetValue(value, kAXValueTypeCGPoint, &point))
        return {platform::AXValue{platform::Point{point.x, point.y}}};
      break;
    }
    case kAXValueTypeCGSize: {
      CGSize size;
      if (AXValueGetValue(value, kAXValueTypeCGSize, &size)) {
        return {platform::AXValue{platform::Size{size.width, size.height}}};
      }
      break;
    }
    case kAXValueTypeCGRect: {
      CGRect rect;
      if (AXValueGetValue(value, kAXValueTypeCGRect, &rect)) {
        return {platform::AXValue{platform::Rect(rect.origin.x, rect.origin.y, rect.size.width, rect.size.height)}};
      }
      break;
    }
    case kAXValueTypeCFRange: {
      CFRange range;
      if (AXValueGetValue(value, kAXValueTypeCFRange, &range)) {
        return {platform::AXValue{platform::CFRange{range.location, range.length}}};
      }
      break;
    }
    default: break;
  }
  // An AXError value, an illegal type, or a value that would not unwrap.
  return {platform::OtherValue{"AXValue"}};
}

}  // namespace

AXAttributeValue valueFromCF(CFTypeRef value, int depth) {
  const CFTypeID type = CFGetTypeID(value);
  if (type == AXUIElementGetTypeID()) {
    return {
        Element(std::make_shared<AXElementHandle>(CFRef<AXUIElementRef>::retain(static_cast<AXUIElementRef>(value))))};
  }
  if (type == CFStringGetTypeID()) return {stringFromCF(static_cast<CFStringRef>(value))};
  // Before numbers: a Boolean is a type of its own, not a number.
  if (type == CFBooleanGetTypeID()) return {static_cast<bool>(CFBooleanGetValue(static_cast<CFBooleanRef>(value)))};
  if (type == CFNumberGetTypeID()) {
    const auto number = static_cast<CFNumberRef>(value);
    // A fractional number is not an integer to the program.
    if (CFNumberIsFloatType(number)) return {platform::OtherValue{"CFNumber (floating point)"}};
    SInt64 integer = 0;
    if (CFNumberGetValue(number, kCFNumberSInt64Type, &integer)) return {static_cast<std::int64_t>(integer)};
    return {platform::OtherValue{"CFNumber"}};
  }
  if (type == CFArrayGetTypeID()) {
    if (depth >= kMaxValueDepth) return {platform::OtherValue{"CFArray (nested too deep)"}};
    const auto array = static_cast<CFArrayRef>(value);
    platform::AXValueList list;
    const CFIndex count = CFArrayGetCount(array);
    list.reserve(static_cast<std::size_t>(count));
    for (CFIndex i = 0; i < count; ++i) list.push_back(valueFromCF(CFArrayGetValueAtIndex(array, i), depth + 1));
    return {std::move(list)};
  }
  if (type == CFURLGetTypeID()) {
    auto absolute = CFRef<CFURLRef>::adopt(CFURLCopyAbsoluteURL(static_cast<CFURLRef>(value)));
    return {platform::URLValue{stringFromCF(CFURLGetString(absolute ? absolute.get() : static_cast<CFURLRef>(value)))}};
  }
  if (type == AXValueGetTypeID()) return axValueFromCF(static_cast<AXValueRef>(value));
  return {platform::OtherValue{typeName(type)}};
}

CFRef<CFTypeRef> valueToCF(const AXAttributeValue& value) {
  struct Maker {
    CFRef<CFTypeRef> operator()(const Element& element) const { return CFRef<CFTypeRef>::retain(elementRef(element)); }
    CFRef<CFTypeRef> operator()(const std::string& text) const {
      return CFRef<CFTypeRef>::adopt(stringToCF(text).release());
    }
    CFRef<CFTypeRef> operator()(std::int64_t integer) const {
      const SInt64 number = integer;
      return CFRef<CFTypeRef>::adopt(CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt64Type, &number));
    }
    CFRef<CFTypeRef> operator()(bool flag) const {
      return CFRef<CFTypeRef>::retain(flag ? kCFBooleanTrue : kCFBooleanFalse);
    }
    CFRef<CFTypeRef> operator()(const platform::AXValueList& list) const {
      std::vector<CFRef<CFTypeRef>> members;
      std::vector<CFTypeRef> refs;
      for (const auto& member : list) {
        members.push_back(valueToCF(member));
        if (!members.back()) return {};
        refs.push_back(members.back().get());
      }
      return CFRef<CFTypeRef>::adopt(
          CFArrayCreate(kCFAllocatorDefault, refs.data(), static_cast<CFIndex>(refs.size()), &kCFTypeArrayCallBacks));
    }
    CFRef<CFTypeRef> operator()(const platform::URLValue& url) const {
      const std::string& text = url.absoluteString;
      return CFRef<CFTypeRef>::adopt(
          CFURLCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(text.data()),
                               static_cast<CFIndex>(text.size()), kCFStringEncodingUTF8, nullptr));
    }
    CFRef<CFTypeRef> operator()(const platform::AXValue& wrapped) const {
      return std::visit(
          [](const auto& data) -> CFRef<CFTypeRef> {
            using T = std::decay_t<decltype(data)>;
            if constexpr (std::is_same_v<T, platform::Point>) {
              const CGPoint point = CGPointMake(data.x, data.y);
              return CFRef<CFTypeRef>::adopt(AXValueCreate(kAXValueTypeCGPoint, &point));
            } else if constexpr (std::is_same_v<T, platform::Size>) {
              const CGSize size = CGSizeMake(data.width, data.height);
              return CFRef<CFTypeRef>::adopt(AXValueCreate(kAXValueTypeCGSize, &size));
            } else if constexpr (std::is_same_v<T, platform::Rect>) {
              const CGRect rect = CGRectMake(data.minX(), data.minY(), data.width(), data.height());
              return CFRef<CFTypeRef>::adopt(AXValueCreate(kAXValueTypeCGRect, &rect));
            } else {
              const CFRange range = CFRangeMake(static_cast<CFIndex>(data.location), static_cast<CFIndex>(data.length));
              return CFRef<CFTypeRef>::adopt(AXValueCreate(kAXValueTypeCFRange, &range));
            }
          },
          wrapped.data);
    }
    CFRef<CFTypeRef> operator()(const platform::OtherValue&) const { return {}; }
  };
  return std::visit(Maker{}, value.v);
}

// -------------------------------------------------------------------- calls

bool MacAccessibility::isProcessTrusted() { return AXIsProcessTrusted(); }

bool MacAccessibility::isProcessTrustedWithOptions(bool prompt) {
  const void* keys[] = {kAXTrustedCheckOptionPrompt};
  const void* values[] = {prompt ? kCFBooleanTrue : kCFBooleanFalse};
  auto options = CFRef<CFDictionaryRef>::adopt(CFDictionaryCreate(
      kCFAllocatorDefault, keys, values, 1, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
  return AXIsProcessTrustedWithOptions(options.get());
}

Element MacAccessibility::createSystemWide() { return adoptElement(AXUIElementCreateSystemWide()); }

Element MacAccessibility::createApplication(std::int32_t pid) {
  return adoptElement(AXUIElementCreateApplication(static_cast<pid_t>(pid)));
}

AXError MacAccessibility::copyAttributeValue(const Element& element, std::string_view attribute,
                                             std::optional<AXAttributeValue>& value) {
  value.reset();
  const AXUIElementRef ref = elementRef(element);
  auto name = stringToCF(attribute);
  if (!ref || !name) return platform::kAXErrorIllegalArgument;
  CFRef<CFTypeRef> read;
  const AXError error = AXUIElementCopyAttributeValue(ref, name.get(), read.out());
  // A value delivered along with an error is released unread.
  if (error == kAXErrorSuccess && read) value = valueFromCF(read.get());
  return error;
}

AXError MacAccessibility::copyParameterizedAttributeValue(const Element& element, std::string_view attribute,
                                                          const AXAttributeValue& parameter,
                                                          std::optional<AXAttributeValue>& value) {
  value.reset();
  const AXUIElementRef ref = elementRef(element);
  auto name = stringToCF(attribute);
  auto argument = valueToCF(parameter);
  if (!ref || !name || !argument) return platform::kAXErrorIllegalArgument;
  CFRef<CFTypeRef> read;
  const AXError error = AXUIElementCopyParameterizedAttributeValue(ref, name.get(), argument.get(), read.out());
  if (error == kAXErrorSuccess && read) value = valueFromCF(read.get());
  return error;
}

AXError MacAccessibility::copyMultipleAttributeValues(const Element& element,
                                                      const std::vector<std::string>& attributes,
                                                      std::vector<std::optional<AXAttributeValue>>& values) {
  values.assign(attributes.size(), std::nullopt);
  const AXUIElementRef ref = elementRef(element);
  if (!ref) return platform::kAXErrorIllegalArgument;
  std::vector<CFRef<CFStringRef>> names;
  std::vector<CFTypeRef> refs;
  for (const auto& attribute : attributes) {
    names.push_back(stringToCF(attribute));
    if (!names.back()) return platform::kAXErrorIllegalArgument;
    refs.push_back(names.back().get());
  }
  auto list = CFRef<CFArrayRef>::adopt(
      CFArrayCreate(kCFAllocatorDefault, refs.data(), static_cast<CFIndex>(refs.size()), &kCFTypeArrayCallBacks));
  CFRef<CFArrayRef> read;
  const AXError error = AXUIElementCopyMultipleAttributeValues(ref, list.get(), 0, read.out());
  if (error != kAXErrorSuccess || !read) return error;
  const CFIndex count = std::min<CFIndex>(CFArrayGetCount(read.get()), static_cast<CFIndex>(values.size()));
  for (CFIndex i = 0; i < count; ++i) {
    const CFTypeRef member = CFArrayGetValueAtIndex(read.get(), i);
    // An attribute that could not be read comes back as an AXValue holding
    // its error, or as null.
    if (!member || CFGetTypeID(member) == CFNullGetTypeID()) continue;
    if (CFGetTypeID(member) == AXValueGetTypeID() &&
        AXValueGetType(static_cast<AXValueRef>(member)) == kAXValueTypeAXError) {
      continue;
    }
    values[static_cast<std::size_t>(i)] = valueFromCF(member);
  }
  return error;
}

AXError MacAccessibility::copyElementAtPosition(const Element& application, float x, float y,
                                                std::optional<Element>& element) {
  element.reset();
  const AXUIElementRef ref = elementRef(application);
  if (!ref) return platform::kAXErrorIllegalArgument;
  CFRef<AXUIElementRef> hit;
  const AXError error = AXUIElementCopyElementAtPosition(ref, x, y, hit.out());
  if (error == kAXErrorSuccess && hit) element = Element(std::make_shared<AXElementHandle>(std::move(hit)));
  return error;
}

AXError MacAccessibility::setAttributeValue(const Element& element, std::string_view attribute,
                                            const AXAttributeValue& value) {
  const AXUIElementRef ref = elementRef(element);
  auto name = stringToCF(attribute);
  auto written = valueToCF(value);
  if (!ref || !name || !written) return platform::kAXErrorIllegalArgument;
  return AXUIElementSetAttributeValue(ref, name.get(), written.get());
}

AXError MacAccessibility::performAction(const Element& element, std::string_view action) {
  const AXUIElementRef ref = elementRef(element);
  auto name = stringToCF(action);
  if (!ref || !name) return platform::kAXErrorIllegalArgument;
  return AXUIElementPerformAction(ref, name.get());
}

AXError MacAccessibility::setMessagingTimeout(const Element& element, float timeoutInSeconds) {
  const AXUIElementRef ref = elementRef(element);
  if (!ref) return platform::kAXErrorIllegalArgument;
  return AXUIElementSetMessagingTimeout(ref, timeoutInSeconds);
}

// ----------------------------------------------------------------- observers

// The observer's source runs in the default mode only: notifications that
// arrive while a menu tracks wait for it to close, which costs nothing but
// a later answer (the watch then knows less and asks more).
void MacObserver::removeSource() {
  if (observer_ && inRunLoop_) {
    CFRunLoopRemoveSource(CFRunLoopGetMain(), AXObserverGetRunLoopSource(observer_.get()), kCFRunLoopDefaultMode);
  }
  inRunLoop_ = false;
}

void observerCallback(AXObserverRef, AXUIElementRef element, CFStringRef notification, void* refcon) {
  @autoreleasepool {
    auto* observer = static_cast<MacObserver*>(refcon);
    if (!observer || !observer->callback_ || !observer->inRunLoop_) return;
    guarded("observer", 0, [&] {
      // The element is the system's (Get rule): the port's element keeps it.
      Element about =
          element ? Element(std::make_shared<AXElementHandle>(CFRef<AXUIElementRef>::retain(element))) : Element();
      observer->callback_(about, stringFromCF(notification));
      return 0;
    });
  }
}

AXError MacAccessibility::observerCreate(std::int32_t pid, platform::ObserverCallback callback,
                                         std::shared_ptr<platform::Observer>& observer) {
  observer.reset();
  if (!callback) return platform::kAXErrorIllegalArgument;
  auto made = std::make_shared<MacObserver>(std::move(callback));
  const AXError error = AXObserverCreate(static_cast<pid_t>(pid), &observerCallback, made->observer_.out());
  if (error != kAXErrorSuccess || !made->observer_) return error != kAXErrorSuccess ? error : kAXErrorFailure;
  observer = std::move(made);
  return kAXErrorSuccess;
}

AXError MacAccessibility::observerAddNotification(platform::Observer& observer, const Element& element,
                                                  std::string_view notification) {
  auto* mac = dynamic_cast<MacObserver*>(&observer);
  const AXUIElementRef ref = elementRef(element);
  auto name = stringToCF(notification);
  if (!mac || !mac->observer_ || !ref || !name) return platform::kAXErrorIllegalArgument;
  return AXObserverAddNotification(mac->observer_.get(), ref, name.get(), mac);
}

AXError MacAccessibility::observerRemoveNotification(platform::Observer& observer, const Element& element,
                                                     std::string_view notification) {
  auto* mac = dynamic_cast<MacObserver*>(&observer);
  const AXUIElementRef ref = elementRef(element);
  auto name = stringToCF(notification);
  if (!mac || !mac->observer_ || !ref || !name) return platform::kAXErrorIllegalArgument;
  return AXObserverRemoveNotification(mac->observer_.get(), ref, name.get());
}

void MacAccessibility::observerAddToMainRunLoop(const std::shared_ptr<platform::Observer>& observer) {
  auto* mac = dynamic_cast<MacObserver*>(observer.get());
  if (!mac || !mac->observer_ || mac->inRunLoop_) return;
  CFRunLoopAddSource(CFRunLoopGetMain(), AXObserverGetRunLoopSource(mac->observer_.get()), kCFRunLoopDefaultMode);
  mac->inRunLoop_ = true;
}

void MacAccessibility::observerRemoveFromMainRunLoop(platform::Observer& observer) {
  if (auto* mac = dynamic_cast<MacObserver*>(&observer)) mac->removeSource();
}

// The port's AXValue is the wrapped structure itself; the AXValueRef is made
// only where a value crosses into the system (valueToCF), and every
// structure the port can hold is a legal AXValue type.
std::optional<AXAttributeValue> MacAccessibility::valueCreate(const platform::AXValue& value) {
  return AXAttributeValue{value};
}

}  // namespace orsolin::macos
