// The Apple interfaces the back end relies on, stated exactly: the signature
// of every C function it calls, the shape of every enumeration it passes
// through, and the value of every constant it depends on. Nothing here runs.
// On a Mac this file is compiled against the real SDK, so an SDK that differs
// from what the back end assumes fails the build; on Linux it is compiled
// against check/AppleDeclarations.h, so a declaration written wrong there
// fails the syntax check. A call only converts its arguments (a float passed
// where the SDK takes a double, a bool where it takes an int, a plain integer
// where it takes an enumeration), which is why the types are compared here
// rather than trusted from the calls.
//
// Freestanding: the compiler's own type traits (__is_same, __is_enum,
// __underlying_type) instead of <type_traits>, and nothing included but the
// frameworks, so that the Linux check also compiles this file for an Apple
// target, where the availability of what is named here is diagnosed.
//
// Left out: os_log_create, whose type carries ARC's "returns retained"
// attribute in the SDK, and os_log_with_type, a macro there.
#include "platform/macos/Frameworks.h"
#include "platform/macos/NewerInterfaces.h"

namespace orsolin::macos::signatures {

// The type of a function as the table states it. libdispatch marks its
// functions nothrow, which in C++17 is part of the type; the table leaves
// that out.
template <class F>
struct Signature;
template <class R, class... A>
struct Signature<R (*)(A...)> {
  using type = R(A...);
};
template <class R, class... A>
struct Signature<R (*)(A...) noexcept> {
  using type = R(A...);
};
template <auto function>
using SignatureOf = typename Signature<decltype(function)>::type;

// An enumeration with a name and a fixed underlying type (CF_ENUM, NS_ENUM).
template <class E, class Underlying>
constexpr bool kEnumOver = __is_enum(E) && __is_same(__underlying_type(E), Underlying);

// Options (CF_OPTIONS, NS_OPTIONS) or constants of an unnamed enumeration:
// the constant's own type is unnamed, over the integer type given.
template <auto constant, class Integer>
constexpr bool kUnnamedEnumOver =
    __is_enum(decltype(constant)) && __is_same(__underlying_type(decltype(constant)), Integer);

#define ORSOLIN_SIGNATURE(function, ...) \
  static_assert(__is_same(SignatureOf<&function>, __VA_ARGS__), #function ": not the signature relied on")

// ------------------------------------------------------------ CoreFoundation
ORSOLIN_SIGNATURE(CFRangeMake, CFRange(CFIndex, CFIndex));
ORSOLIN_SIGNATURE(CFRetain, CFTypeRef(CFTypeRef));
ORSOLIN_SIGNATURE(CFRelease, void(CFTypeRef));
ORSOLIN_SIGNATURE(CFEqual, Boolean(CFTypeRef, CFTypeRef));
ORSOLIN_SIGNATURE(CFHash, CFHashCode(CFTypeRef));
ORSOLIN_SIGNATURE(CFGetTypeID, CFTypeID(CFTypeRef));
ORSOLIN_SIGNATURE(CFCopyTypeIDDescription, CFStringRef(CFTypeID));
ORSOLIN_SIGNATURE(CFStringGetTypeID, CFTypeID());
ORSOLIN_SIGNATURE(CFStringGetCStringPtr, const char*(CFStringRef, CFStringEncoding));
ORSOLIN_SIGNATURE(CFStringGetLength, CFIndex(CFStringRef));
ORSOLIN_SIGNATURE(CFStringGetCharactersPtr, const UniChar*(CFStringRef));
ORSOLIN_SIGNATURE(CFStringGetCharacters, void(CFStringRef, CFRange, UniChar*));
ORSOLIN_SIGNATURE(CFStringCreateWithBytes,
                  CFStringRef(CFAllocatorRef, const UInt8*, CFIndex, CFStringEncoding, Boolean));
ORSOLIN_SIGNATURE(CFStringCreateWithCharacters, CFStringRef(CFAllocatorRef, const UniChar*, CFIndex));
ORSOLIN_SIGNATURE(CFBooleanGetTypeID, CFTypeID());
ORSOLIN_SIGNATURE(CFBooleanGetValue, Boolean(CFBooleanRef));
ORSOLIN_SIGNATURE(CFNumberGetTypeID, CFTypeID());
ORSOLIN_SIGNATURE(CFNumberIsFloatType, Boolean(CFNumberRef));
ORSOLIN_SIGNATURE(CFNumberGetValue, Boolean(CFNumberRef, CFNumberType, void*));
ORSOLIN_SIGNATURE(CFNumberCreate, CFNumberRef(CFAllocatorRef, CFNumberType, const void*));
ORSOLIN_SIGNATURE(CFArrayGetTypeID, CFTypeID());
ORSOLIN_SIGNATURE(CFArrayGetCount, CFIndex(CFArrayRef));
ORSOLIN_SIGNATURE(CFArrayGetValueAtIndex, const void*(CFArrayRef, CFIndex));
ORSOLIN_SIGNATURE(CFArrayCreate, CFArrayRef(CFAllocatorRef, const void**, CFIndex, const CFArrayCallBacks*));
ORSOLIN_SIGNATURE(CFDictionaryCreate,
                  CFDictionaryRef(CFAllocatorRef, const void**, const void**, CFIndex, const CFDictionaryKeyCallBacks*,
                                  const CFDictionaryValueCallBacks*));
ORSOLIN_SIGNATURE(CFDictionaryGetValue, const void*(CFDictionaryRef, const void*));
ORSOLIN_SIGNATURE(CFNullGetTypeID, CFTypeID());
ORSOLIN_SIGNATURE(CFDateCreate, CFDateRef(CFAllocatorRef, CFAbsoluteTime));
ORSOLIN_SIGNATURE(CFURLGetTypeID, CFTypeID());
ORSOLIN_SIGNATURE(CFURLCopyAbsoluteURL, CFURLRef(CFURLRef));
ORSOLIN_SIGNATURE(CFURLGetString, CFStringRef(CFURLRef));
ORSOLIN_SIGNATURE(CFURLCreateWithString, CFURLRef(CFAllocatorRef, CFStringRef, CFURLRef));
ORSOLIN_SIGNATURE(CFURLCreateWithBytes, CFURLRef(CFAllocatorRef, const UInt8*, CFIndex, CFStringEncoding, CFURLRef));
ORSOLIN_SIGNATURE(CFMachPortInvalidate, void(CFMachPortRef));
ORSOLIN_SIGNATURE(CFMachPortIsValid, Boolean(CFMachPortRef));
ORSOLIN_SIGNATURE(CFMachPortCreateRunLoopSource, CFRunLoopSourceRef(CFAllocatorRef, CFMachPortRef, CFIndex));
ORSOLIN_SIGNATURE(CFRunLoopGetMain, CFRunLoopRef());
ORSOLIN_SIGNATURE(CFRunLoopAddSource, void(CFRunLoopRef, CFRunLoopSourceRef, CFRunLoopMode));
ORSOLIN_SIGNATURE(CFRunLoopRemoveSource, void(CFRunLoopRef, CFRunLoopSourceRef, CFRunLoopMode));
ORSOLIN_SIGNATURE(CFRunLoopTimerCreateWithHandler,
                  CFRunLoopTimerRef(CFAllocatorRef, CFAbsoluteTime, CFTimeInterval, CFOptionFlags, CFIndex,
                                    void (^)(CFRunLoopTimerRef)));
ORSOLIN_SIGNATURE(CFRunLoopAddTimer, void(CFRunLoopRef, CFRunLoopTimerRef, CFRunLoopMode));
ORSOLIN_SIGNATURE(CFRunLoopTimerInvalidate, void(CFRunLoopTimerRef));
ORSOLIN_SIGNATURE(CFRunLoopTimerSetTolerance, void(CFRunLoopTimerRef, CFTimeInterval));
ORSOLIN_SIGNATURE(CFAbsoluteTimeGetCurrent, CFAbsoluteTime());
ORSOLIN_SIGNATURE(CFRunLoopRunInMode, CFRunLoopRunResult(CFRunLoopMode, CFTimeInterval, Boolean));
ORSOLIN_SIGNATURE(CFNotificationCenterGetDistributedCenter, CFNotificationCenterRef());
ORSOLIN_SIGNATURE(CFNotificationCenterAddObserver, void(CFNotificationCenterRef, const void*, CFNotificationCallback,
                                                        CFStringRef, const void*, CFNotificationSuspensionBehavior));
ORSOLIN_SIGNATURE(CFNotificationCenterPostNotification,
                  void(CFNotificationCenterRef, CFNotificationName, const void*, CFDictionaryRef, Boolean));
static_assert(__is_same(CFNotificationCallback,
                        void (*)(CFNotificationCenterRef, void*, CFNotificationName, const void*, CFDictionaryRef)));

static_assert(__is_same(CFIndex, long) && __is_same(CFStringEncoding, UInt32) && __is_same(UniChar, unsigned short) &&
              __is_same(Boolean, unsigned char));
static_assert(kEnumOver<CFStringBuiltInEncodings, CFStringEncoding>);
static_assert(kCFStringEncodingASCII == 0x0600 && kCFStringEncodingUTF8 == 0x08000100);
static_assert(kEnumOver<CFNumberType, CFIndex>);
static_assert(kCFNumberSInt64Type == 4 && kCFNumberDoubleType == 13);
static_assert(kEnumOver<CFRunLoopRunResult, SInt32>);
static_assert(kEnumOver<CFNotificationSuspensionBehavior, CFIndex> &&
              CFNotificationSuspensionBehaviorDeliverImmediately == 4);

// -------------------------------------------------------------- CoreGraphics
ORSOLIN_SIGNATURE(CGPointMake, CGPoint(CGFloat, CGFloat));
ORSOLIN_SIGNATURE(CGSizeMake, CGSize(CGFloat, CGFloat));
ORSOLIN_SIGNATURE(CGRectMake, CGRect(CGFloat, CGFloat, CGFloat, CGFloat));
ORSOLIN_SIGNATURE(CGEventTapCreate, CFMachPortRef(CGEventTapLocation, CGEventTapPlacement, CGEventTapOptions,
                                                  CGEventMask, CGEventTapCallBack, void*));
ORSOLIN_SIGNATURE(CGEventTapEnable, void(CFMachPortRef, bool));
ORSOLIN_SIGNATURE(CGEventTapIsEnabled, bool(CFMachPortRef));
ORSOLIN_SIGNATURE(CGEventGetFlags, CGEventFlags(CGEventRef));
ORSOLIN_SIGNATURE(CGEventSetFlags, void(CGEventRef, CGEventFlags));
ORSOLIN_SIGNATURE(CGEventGetLocation, CGPoint(CGEventRef));
ORSOLIN_SIGNATURE(CGEventCreateMouseEvent, CGEventRef(CGEventSourceRef, CGEventType, CGPoint, CGMouseButton));
ORSOLIN_SIGNATURE(CGEventCreateKeyboardEvent, CGEventRef(CGEventSourceRef, CGKeyCode, bool));
ORSOLIN_SIGNATURE(CGEventPost, void(CGEventTapLocation, CGEventRef));
ORSOLIN_SIGNATURE(CGPreflightPostEventAccess, bool());
ORSOLIN_SIGNATURE(CGPreflightListenEventAccess, bool());
ORSOLIN_SIGNATURE(NSHomeDirectory, NSString*());
ORSOLIN_SIGNATURE(sysctlbyname, int(const char*, void*, size_t*, void*, size_t));
ORSOLIN_SIGNATURE(CGEventCreateCopy, CGEventRef(CGEventRef));
ORSOLIN_SIGNATURE(CGEventSetType, void(CGEventRef, CGEventType));
ORSOLIN_SIGNATURE(CGEventGetTimestamp, CGEventTimestamp(CGEventRef));
ORSOLIN_SIGNATURE(CGEventGetIntegerValueField, int64_t(CGEventRef, CGEventField));
ORSOLIN_SIGNATURE(CGEventSetIntegerValueField, void(CGEventRef, CGEventField, int64_t));
ORSOLIN_SIGNATURE(CGSessionCopyCurrentDictionary, CFDictionaryRef());
ORSOLIN_SIGNATURE(IsSecureEventInputEnabled, Boolean());
static_assert(__is_same(CGEventTapCallBack, CGEventRef (*)(CGEventTapProxy, CGEventType, CGEventRef, void*)));

static_assert(__is_same(CGFloat, double) && __is_same(CGEventMask, uint64_t) && __is_same(CGEventTimestamp, uint64_t) &&
              __is_same(CGKeyCode, uint16_t));
static_assert(kEnumOver<CGEventType, uint32_t>);
static_assert(kCGEventLeftMouseDown == 1 && kCGEventLeftMouseUp == 2 && kCGEventKeyDown == 10);
static_assert(kCGEventTapDisabledByTimeout == 0xFFFFFFFE && kCGEventTapDisabledByUserInput == 0xFFFFFFFF);
static_assert(kEnumOver<CGEventTapLocation, uint32_t>);
static_assert(kCGHIDEventTap == 0 && kCGSessionEventTap == 1);
static_assert(kEnumOver<CGEventTapPlacement, uint32_t> && kCGHeadInsertEventTap == 0);
static_assert(kEnumOver<CGEventTapOptions, uint32_t> && kCGEventTapOptionDefault == 0);
static_assert(kEnumOver<CGMouseButton, uint32_t> && kCGMouseButtonLeft == 0);
static_assert(kEnumOver<CGEventField, uint32_t> && kCGEventSourceUserData == 42);
static_assert(__is_same(CGEventFlags, uint64_t) && kUnnamedEnumOver<kCGEventFlagMaskCommand, CGEventFlags>);
static_assert(kCGEventFlagMaskAlternate == 0x80000 && kCGEventFlagMaskCommand == 0x100000);

// ------------------------------------------------------- ApplicationServices
ORSOLIN_SIGNATURE(AXIsProcessTrusted, Boolean());
ORSOLIN_SIGNATURE(AXIsProcessTrustedWithOptions, Boolean(CFDictionaryRef));
ORSOLIN_SIGNATURE(AXUIElementGetTypeID, CFTypeID());
ORSOLIN_SIGNATURE(AXUIElementCreateSystemWide, AXUIElementRef());
ORSOLIN_SIGNATURE(AXUIElementCreateApplication, AXUIElementRef(pid_t));
ORSOLIN_SIGNATURE(AXUIElementCopyAttributeValue, AXError(AXUIElementRef, CFStringRef, CFTypeRef*));
ORSOLIN_SIGNATURE(AXUIElementCopyParameterizedAttributeValue,
                  AXError(AXUIElementRef, CFStringRef, CFTypeRef, CFTypeRef*));
ORSOLIN_SIGNATURE(AXUIElementCopyElementAtPosition, AXError(AXUIElementRef, float, float, AXUIElementRef*));
ORSOLIN_SIGNATURE(AXUIElementCopyMultipleAttributeValues,
                  AXError(AXUIElementRef, CFArrayRef, AXCopyMultipleAttributeOptions, CFArrayRef*));
ORSOLIN_SIGNATURE(AXUIElementSetAttributeValue, AXError(AXUIElementRef, CFStringRef, CFTypeRef));
ORSOLIN_SIGNATURE(AXUIElementSetMessagingTimeout, AXError(AXUIElementRef, float));
ORSOLIN_SIGNATURE(AXUIElementPerformAction, AXError(AXUIElementRef, CFStringRef));
ORSOLIN_SIGNATURE(AXObserverCreate, AXError(pid_t, AXObserverCallback, AXObserverRef*));
ORSOLIN_SIGNATURE(AXObserverAddNotification, AXError(AXObserverRef, AXUIElementRef, CFStringRef, void*));
ORSOLIN_SIGNATURE(AXObserverRemoveNotification, AXError(AXObserverRef, AXUIElementRef, CFStringRef));
ORSOLIN_SIGNATURE(AXObserverGetRunLoopSource, CFRunLoopSourceRef(AXObserverRef));
ORSOLIN_SIGNATURE(AXValueGetTypeID, CFTypeID());
ORSOLIN_SIGNATURE(AXValueGetType, AXValueType(AXValueRef));
ORSOLIN_SIGNATURE(AXValueGetValue, Boolean(AXValueRef, AXValueType, void*));
ORSOLIN_SIGNATURE(AXValueCreate, AXValueRef(AXValueType, const void*));
static_assert(__is_same(AXObserverCallback, void (*)(AXObserverRef, AXUIElementRef, CFStringRef, void*)));

static_assert(kEnumOver<AXError, int32_t>);
static_assert(kAXErrorSuccess == 0 && kAXErrorFailure == -25200 && kAXErrorIllegalArgument == -25201 &&
              kAXErrorNotificationAlreadyRegistered == -25209);
static_assert(kEnumOver<AXValueType, UInt32>);
static_assert(kAXValueTypeCGPoint == 1 && kAXValueTypeCGSize == 2 && kAXValueTypeCGRect == 3 &&
              kAXValueTypeCFRange == 4 && kAXValueTypeAXError == 5);
static_assert(__is_same(AXCopyMultipleAttributeOptions, UInt32));

// ------------------------------------------------------ dispatch, mach time
ORSOLIN_SIGNATURE(dispatch_get_main_queue, dispatch_queue_main_t());
ORSOLIN_SIGNATURE(dispatch_async_f, void(dispatch_queue_t, void*, dispatch_function_t));
ORSOLIN_SIGNATURE(dispatch_after_f, void(dispatch_time_t, dispatch_queue_t, void*, dispatch_function_t));
ORSOLIN_SIGNATURE(dispatch_time, dispatch_time_t(dispatch_time_t, int64_t));
ORSOLIN_SIGNATURE(dispatch_async, void(dispatch_queue_t, dispatch_block_t));
static_assert(__is_same(dispatch_time_t, uint64_t) && DISPATCH_TIME_NOW == 0 && NSEC_PER_SEC == 1000000000);

ORSOLIN_SIGNATURE(mach_absolute_time, uint64_t());
ORSOLIN_SIGNATURE(mach_timebase_info, kern_return_t(mach_timebase_info_t));
static_assert(__is_same(kern_return_t, int) && KERN_SUCCESS == 0);
static_assert(__is_same(decltype(mach_timebase_info_data_t::numer), uint32_t) &&
              __is_same(decltype(mach_timebase_info_data_t::denom), uint32_t));

// -------------------------------------------------------------------- os_log
static_assert(kUnnamedEnumOver<OS_LOG_TYPE_INFO, uint8_t> && __is_same(os_log_type_t, decltype(OS_LOG_TYPE_INFO)));
static_assert(OS_LOG_TYPE_INFO == 0x01 && OS_LOG_TYPE_ERROR == 0x10 && OS_LOG_TYPE_FAULT == 0x11);

// ------------------------------------------------------ Foundation and AppKit
ORSOLIN_SIGNATURE(NSTemporaryDirectory, NSString*());
ORSOLIN_SIGNATURE(NSStringFromSelector, NSString*(SEL));
ORSOLIN_SIGNATURE(NSSelectorFromString, SEL(NSString*));
static_assert(__is_same(NSInteger, long) && __is_same(NSUInteger, unsigned long));
static_assert(kUnnamedEnumOver<NSUTF8StringEncoding, NSStringEncoding> && NSUTF8StringEncoding == 4);

static_assert(__is_same(NSControlStateValue, NSInteger));
static_assert(NSControlStateValueOff == 0 && NSControlStateValueOn == 1);
static_assert(kEnumOver<NSApplicationActivationPolicy, NSInteger>);
static_assert(NSApplicationActivationPolicyRegular == 0 && NSApplicationActivationPolicyAccessory == 1 &&
              NSApplicationActivationPolicyProhibited == 2);
static_assert(__is_same(decltype(static_cast<NSRunningApplication*>(nullptr).processIdentifier), pid_t));
static_assert(__is_same(NSNotificationName, NSString*));
static_assert(__is_same(NSWindowStyleMask, NSUInteger));
static_assert(kUnnamedEnumOver<NSWindowStyleMaskTitled, NSUInteger> && NSWindowStyleMaskTitled == 1 &&
              NSWindowStyleMaskClosable == 2);
static_assert(kEnumOver<NSBackingStoreType, NSUInteger> && NSBackingStoreBuffered == 2);
static_assert(kEnumOver<NSUserInterfaceLayoutOrientation, NSInteger> && NSUserInterfaceLayoutOrientationVertical == 1);
static_assert(kEnumOver<NSLayoutAttribute, NSInteger> && NSLayoutAttributeLeading == 5);
static_assert(kEnumOver<NSBoxType, NSUInteger> && NSBoxSeparator == 2);
static_assert(__is_same(NSSize, CGSize));

static_assert(kEnumOver<SMAppServiceStatus, NSInteger>);
static_assert(SMAppServiceStatusNotRegistered == 0 && SMAppServiceStatusEnabled == 1 &&
              SMAppServiceStatusRequiresApproval == 2 && SMAppServiceStatusNotFound == 3);
static_assert(__is_same(decltype(static_cast<SMAppService*>(nullptr).status), SMAppServiceStatus));

static_assert(kEnumOver<OSLogStoreScope, NSInteger> && OSLogStoreCurrentProcessIdentifier == 1);
static_assert(kEnumOver<OSLogEntryLogLevel, NSInteger> && OSLogEntryLogLevelError == 4);
static_assert(__is_same(OSLogEnumeratorOptions, NSUInteger));

// ------------------------------------------------------------- macOS 15.4
// Only an SDK of macOS 15.4 or later declares these, and only code marked
// for 15.4 may name them: the enumeration is 15.4's, and so are its
// constants. With -Werror=unguarded-availability-new a name of them at
// namespace scope is refused even by the newest SDK, so the shapes are
// stated inside a structure marked API_AVAILABLE(macos(15.4)), with the
// compiler's traits written out: a template such as kEnumOver, given the
// enumeration, would name it where the template is defined, outside the
// marked scope.
#if __MAC_OS_X_VERSION_MAX_ALLOWED >= 150400
struct API_AVAILABLE(macos(15.4)) PasteboardAccessShapes {
  static_assert(__is_enum(NSPasteboardAccessBehavior) &&
                __is_same(__underlying_type(NSPasteboardAccessBehavior), NSInteger));
  static_assert(__is_same(decltype(static_cast<NSPasteboard*>(nullptr).accessBehavior), NSPasteboardAccessBehavior));
  // The values NewerInterfaces.h reads the behaviour as.
  static_assert(NSPasteboardAccessBehaviorDefault == kPasteboardAccessDefault &&
                NSPasteboardAccessBehaviorAsk == kPasteboardAccessAsk &&
                NSPasteboardAccessBehaviorAlwaysAllow == kPasteboardAccessAlwaysAllow &&
                NSPasteboardAccessBehaviorAlwaysDeny == kPasteboardAccessAlwaysDeny);
};
#endif

// ------------------------------------------------------- the stand-in reader
// Left out: dispatch_source_create, whose type carries ARC's "returns
// retained" attribute in the SDK.
ORSOLIN_SIGNATURE(LSRegisterURL, OSStatus(CFURLRef, Boolean));
static_assert(__is_same(OSStatus, SInt32) && __is_same(SInt32, int));
ORSOLIN_SIGNATURE(CFRunLoopObserverCreateWithHandler,
                  CFRunLoopObserverRef(CFAllocatorRef, CFOptionFlags, Boolean, CFIndex,
                                       void (^)(CFRunLoopObserverRef, CFRunLoopActivity)));
ORSOLIN_SIGNATURE(CFRunLoopAddObserver, void(CFRunLoopRef, CFRunLoopObserverRef, CFRunLoopMode));
static_assert(__is_same(CFRunLoopActivity, CFOptionFlags));
static_assert(kUnnamedEnumOver<kCFRunLoopBeforeSources, CFOptionFlags> && kCFRunLoopBeforeSources == 4 &&
              kCFRunLoopAfterWaiting == 64);
ORSOLIN_SIGNATURE(dispatch_source_set_event_handler, void(dispatch_source_t, dispatch_block_t));
ORSOLIN_SIGNATURE(dispatch_resume, void(dispatch_object_t));
ORSOLIN_SIGNATURE(dispatch_after, void(dispatch_time_t, dispatch_queue_t, dispatch_block_t));
ORSOLIN_SIGNATURE(NSAccessibilityPostNotification, void(id, NSAccessibilityNotificationName));
static_assert(__is_same(NSAccessibilityNotificationName, NSString*) && __is_same(NSAccessibilityRole, NSString*) &&
              __is_same(NSAccessibilitySubrole, NSString*));
static_assert(__is_same(decltype(NSRange::location), NSUInteger) && __is_same(decltype(NSRange::length), NSUInteger));
static_assert(__is_same(NSPoint, CGPoint) && __is_same(NSTimeInterval, double));
static_assert(kEnumOver<NSEventType, NSUInteger> && NSEventTypeLeftMouseDown == 1 && NSEventTypeLeftMouseUp == 2 &&
              NSEventTypeKeyDown == 10);
static_assert(__is_same(NSEventModifierFlags, NSUInteger) && kUnnamedEnumOver<NSEventModifierFlagOption, NSUInteger>);
static_assert(NSEventModifierFlagCapsLock == 1 << 16 && NSEventModifierFlagShift == 1 << 17 &&
              NSEventModifierFlagControl == 1 << 18 && NSEventModifierFlagOption == 1 << 19 &&
              NSEventModifierFlagCommand == 1 << 20 && NSEventModifierFlagFunction == 1 << 23);
static_assert(__is_same(decltype(static_cast<NSEvent*>(nullptr).modifierFlags), NSEventModifierFlags) &&
              __is_same(decltype(static_cast<NSEvent*>(nullptr).timestamp), NSTimeInterval));
static_assert(kUnnamedEnumOver<NSWindowStyleMaskResizable, NSUInteger> && NSWindowStyleMaskMiniaturizable == 4 &&
              NSWindowStyleMaskResizable == 8);
static_assert(__is_same(NSWindowCollectionBehavior, NSUInteger) &&
              kUnnamedEnumOver<NSWindowCollectionBehaviorFullScreenPrimary, NSUInteger> &&
              NSWindowCollectionBehaviorFullScreenPrimary == 1 << 7);
// ---------------------------------------------------------- the lane runner
// The session's event taps, read by the runner (tools/lane/mac) to see
// Orsolin's tap up; the structure is filled in by the system, so its layout
// counts.
ORSOLIN_SIGNATURE(CGGetEventTapList, CGError(uint32_t, CGEventTapInformation*, uint32_t*));
static_assert(kEnumOver<CGError, int32_t> && kCGErrorSuccess == 0);
static_assert(__is_same(decltype(CGEventTapInformation::eventTapID), uint32_t) &&
              __is_same(decltype(CGEventTapInformation::tapPoint), CGEventTapLocation) &&
              __is_same(decltype(CGEventTapInformation::options), CGEventTapOptions) &&
              __is_same(decltype(CGEventTapInformation::eventsOfInterest), CGEventMask) &&
              __is_same(decltype(CGEventTapInformation::tappingProcess), pid_t) &&
              __is_same(decltype(CGEventTapInformation::processBeingTapped), pid_t) &&
              __is_same(decltype(CGEventTapInformation::enabled), bool) &&
              __is_same(decltype(CGEventTapInformation::maxUsecLatency), float));
static_assert(__builtin_offsetof(CGEventTapInformation, eventsOfInterest) == 16 &&
              __builtin_offsetof(CGEventTapInformation, tappingProcess) == 24 &&
              __builtin_offsetof(CGEventTapInformation, enabled) == 32 && sizeof(CGEventTapInformation) == 48);

#undef ORSOLIN_SIGNATURE

}  // namespace orsolin::macos::signatures
