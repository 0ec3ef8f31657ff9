// Declarations of the Apple interfaces the macOS back end uses, transcribed
// by hand from Apple's documentation pages (each declaration names its page),
// for one purpose only: a syntax-only compile of the back end on Linux, where
// there is no Apple SDK. It checks our own code (types, selectors, bridging
// casts, lifetimes under ARC) against these declarations; whether they match
// Apple's real ones is settled only by a build with the SDK on a Mac.
// Nothing here is ever linked or run. Pages are under
// https://developer.apple.com/documentation/ unless a full address is given.
//
// Types keep the shape the SDK gives them, because a shape decides what
// converts silently: an enumeration the SDK declares with a name and a fixed
// underlying type (CF_ENUM, NS_ENUM: Apple's page lists it as an
// "Enumeration", the objc2 bindings mark it NS_ENUM) is such an `enum` here
// too; a set of options (CF_OPTIONS, NS_OPTIONS) is an integer type with
// unnamed constants. platform/macos/AppleSignatures.mm holds the exact
// signatures and constant values the back end relies on and is checked both
// here and against the real SDK.
//
// Versions. The file stands for one SDK at a time: the check defines
// ORSOLIN_CHECKED_SDK, the macOS version of the SDK it imitates in the SDK's
// own encoding (150000 for macOS 15.0, 150400 for 15.4), and it becomes
// __MAC_OS_X_VERSION_MAX_ALLOWED, the macro by which code asks which SDK it
// is compiled against. Two things are kept apart, as the SDK keeps them:
//   - which SDK declares a name: a declaration that older SDKs lack stands
//     behind `#if __MAC_OS_X_VERSION_MAX_ALLOWED >= <version>`, so that at an
//     older level the name is unknown here as it is there, and code that
//     names it must stand behind the same test;
//   - from which macOS a name may be used: every declaration introduced after
//     macOS 13.0 (the deployment target) carries API_AVAILABLE(macos(<version
//     it was introduced in>)), as the SDK marks it, so that a use outside
//     `if (@available(macOS <version>, *))` or a scope marked the same is
//     refused where availability is diagnosed (the check's darwin pass, and
//     the Mac build with -Werror=unguarded-availability-new). An
//     enumeration's constants inherit its availability.
// Adding a declaration newer than 13.0: put it under the SDK test of the SDK
// version that first has it (the version in Apple's page's availability),
// give it API_AVAILABLE(macos(that version)), and name its page, e.g.
//   #if __MAC_OS_X_VERSION_MAX_ALLOWED >= 150400
//   @property(readonly) NSPasteboardAccessBehavior accessBehavior
//       API_AVAILABLE(macos(15.4));  // appkit/nspasteboard/accessbehavior-86972
//   #endif
// Name it only in platform/macos/NewerInterfaces.mm (its calls, inside an
// availability check) and in AppleSignatures.mm (its shape, inside a scope
// marked with its version), each behind the same SDK test: the check compiles
// those two for an Apple target too, and refuses the name anywhere else. A
// declaration that macOS 13.0 already has needs none of this.
//
// Nothing here includes a system header beyond the compiler's own (stddef.h,
// stdint.h), so that the file also compiles for an Apple target, where
// Linux's C headers cannot be used.
#pragma once

#include <stddef.h>
#include <stdint.h>

#if !defined(ORSOLIN_MACOS_SYNTAX_CHECK)
#error "only for the syntax check of the macOS back end"
#endif

// ============================================================== Availability
#if !defined(ORSOLIN_CHECKED_SDK)
#error "ORSOLIN_CHECKED_SDK (the macOS version of the SDK imitated, e.g. 150000) not given"
#endif
// The SDK's own macro of its version (Availability.h, AvailabilityInternal.h).
#define __MAC_OS_X_VERSION_MAX_ALLOWED ORSOLIN_CHECKED_SDK
// API_AVAILABLE(macos(15.4)) as the SDK spells it (os/availability.h), for
// macOS only: the availability attribute, which an Apple target diagnoses
// and every other target ignores. Where the check compiles a file for Linux
// only (ORSOLIN_NEWER_INTERFACES_REFUSED: every file but the few it also
// compiles for an Apple target), such a name is refused outright, so that no
// use of it escapes the pass that diagnoses availability.
#define API_AVAILABLE(platform) ORSOLIN_API_AVAILABLE_##platform
#if defined(ORSOLIN_NEWER_INTERFACES_REFUSED)
#define ORSOLIN_API_AVAILABLE_macos(version)                                                         \
  __attribute__((unavailable("newer than macOS 13.0: name it in platform/macos/NewerInterfaces.mm, " \
                             "which the check also compiles for an Apple target")))
#else
#define ORSOLIN_API_AVAILABLE_macos(version) __attribute__((availability(macos, introduced = version)))
#endif

// ======================================================== Objective-C runtime
// objectivec/bool: BOOL is bool on Apple silicon
typedef bool BOOL;
#define YES true  // objectivec/yes
#define NO false  // objectivec/no
// objectivec/nil
#define nil nullptr
typedef long NSInteger;            // objectivec/nsinteger
typedef unsigned long NSUInteger;  // objectivec/nsuinteger

// objectivec/imp: without the old dispatch prototypes (arm64), a function
// pointer of no parameters, to be cast to the method's own type
typedef void (*IMP)(void);

@protocol NSObject                          // objectivec/nsobjectprotocol
- (BOOL)isKindOfClass:(Class)aClass;        // objectivec/nsobjectprotocol/iskind(of:)
- (BOOL)respondsToSelector:(SEL)aSelector;  // objectivec/nsobjectprotocol/responds(to:)
@end

__attribute__((objc_root_class))
@interface NSObject<NSObject>             // objectivec/nsobject-swift.class
+ (instancetype)alloc;                    // objectivec/nsobject-swift.class/alloc
+ (instancetype)new;                      // objectivec/nsobject-swift.class/new
+ (Class)class;                           // objectivec/nsobject-swift.class/class()
- (instancetype)init;                     // objectivec/nsobject-swift.class/init()
- (IMP)methodForSelector:(SEL)aSelector;  // objectivec/nsobject-swift.class/method(for:)
@end

// foundation/nsfastenumeration, foundation/nsfastenumerationstate
typedef struct {
  unsigned long state;
  __unsafe_unretained id* itemsPtr;
  unsigned long* mutationsPtr;
  unsigned long extra[5];
} NSFastEnumerationState;
@protocol NSFastEnumeration
- (NSUInteger)countByEnumeratingWithState:(NSFastEnumerationState*)state
                                  objects:(__unsafe_unretained id[])buffer
                                    count:(NSUInteger)len;
@end

// ============================================================ CoreFoundation
typedef unsigned char Boolean;                         // kernel/boolean
typedef unsigned char UInt8;                           // kernel/uint8
typedef unsigned int UInt32;                           // kernel/uint32
typedef signed int SInt32;                             // kernel/sint32
typedef long long SInt64;                              // kernel/sint64
typedef int pid_t;                                     // kernel/pid_t (sys/types.h: a 32-bit int)
typedef long CFIndex;                                  // corefoundation/cfindex
typedef unsigned long CFTypeID;                        // corefoundation/cftypeid
typedef unsigned long CFOptionFlags;                   // corefoundation/cfoptionflags
typedef const void* CFTypeRef;                         // corefoundation/cftyperef
typedef double CFTimeInterval;                         // corefoundation/cftimeinterval
typedef double CFAbsoluteTime;                         // corefoundation/cfabsolutetime
typedef UInt32 CFStringEncoding;                       // corefoundation/cfstringencoding
typedef const struct __CFAllocator* CFAllocatorRef;    // corefoundation/cfallocator
typedef const struct __CFString* CFStringRef;          // corefoundation/cfstring
typedef const struct __CFBoolean* CFBooleanRef;        // corefoundation/cfboolean
typedef const struct __CFNumber* CFNumberRef;          // corefoundation/cfnumber
typedef const struct __CFArray* CFArrayRef;            // corefoundation/cfarray
typedef const struct __CFDictionary* CFDictionaryRef;  // corefoundation/cfdictionary
typedef const struct __CFURL* CFURLRef;                // corefoundation/cfurl
typedef struct __CFMachPort* CFMachPortRef;            // corefoundation/cfmachport
typedef struct __CFRunLoop* CFRunLoopRef;              // corefoundation/cfrunloop
typedef struct __CFRunLoopSource* CFRunLoopSourceRef;  // corefoundation/cfrunloopsource
typedef struct __CFRunLoopTimer* CFRunLoopTimerRef;    // corefoundation/cfrunlooptimer
typedef CFStringRef CFRunLoopMode;                     // corefoundation/cfrunloopmode

typedef struct {  // corefoundation/cfrange
  CFIndex location;
  CFIndex length;
} CFRange;
extern "C" {
CFRange CFRangeMake(CFIndex loc, CFIndex len);          // corefoundation/cfrangemake(_:_:)
extern const CFAllocatorRef kCFAllocatorDefault;        // corefoundation/kcfallocatordefault
CFTypeRef CFRetain(CFTypeRef cf);                       // corefoundation/cfretain
void CFRelease(CFTypeRef cf);                           // corefoundation/cfrelease
Boolean CFEqual(CFTypeRef cf1, CFTypeRef cf2);          // corefoundation/cfequal(_:_:)
typedef unsigned long CFHashCode;                       // corefoundation/cfhashcode
CFHashCode CFHash(CFTypeRef cf);                        // corefoundation/cfhash(_:)
CFTypeID CFGetTypeID(CFTypeRef cf);                     // corefoundation/cfgettypeid(_:)
CFStringRef CFCopyTypeIDDescription(CFTypeID type_id);  // corefoundation/cfcopytypeiddescription(_:)

// corefoundation/cfstringbuiltinencodings
enum CFStringBuiltInEncodings : CFStringEncoding {
  kCFStringEncodingASCII = 0x0600,     // corefoundation/cfstringbuiltinencodings/ascii
  kCFStringEncodingUTF8 = 0x08000100,  // corefoundation/cfstringbuiltinencodings/utf8
};
CFTypeID CFStringGetTypeID(void);  // corefoundation/cfstringgettypeid()
const char* CFStringGetCStringPtr(CFStringRef theString,
                                  CFStringEncoding encoding);    // corefoundation/cfstringgetcstringptr(_:_:)
CFIndex CFStringGetLength(CFStringRef theString);                // corefoundation/cfstringgetlength(_:)
typedef unsigned short UniChar;                                  // kernel/unichar
const UniChar* CFStringGetCharactersPtr(CFStringRef theString);  // corefoundation/cfstringgetcharactersptr(_:)
void CFStringGetCharacters(CFStringRef theString, CFRange range,
                           UniChar* buffer);  // corefoundation/cfstringgetcharacters(_:_:_:)
CFIndex CFStringGetBytes(CFStringRef theString, CFRange range, CFStringEncoding encoding, UInt8 lossByte,
                         Boolean isExternalRepresentation, UInt8* buffer, CFIndex maxBufLen,
                         CFIndex* usedBufLen);  // corefoundation/1543006-cfstringgetbytes
CFStringRef CFStringCreateWithBytes(
    CFAllocatorRef alloc, const UInt8* bytes, CFIndex numBytes, CFStringEncoding encoding,
    Boolean isExternalRepresentation);  // corefoundation/cfstringcreatewithbytes(_:_:_:_:_:)

extern const CFBooleanRef kCFBooleanTrue;         // corefoundation/kcfbooleantrue
extern const CFBooleanRef kCFBooleanFalse;        // corefoundation/kcfbooleanfalse
CFTypeID CFBooleanGetTypeID(void);                // corefoundation/cfbooleangettypeid()
Boolean CFBooleanGetValue(CFBooleanRef boolean);  // corefoundation/cfbooleangetvalue(_:)

enum CFNumberType : CFIndex {  // corefoundation/cfnumbertype
  kCFNumberSInt64Type = 4,     // corefoundation/cfnumbertype/sint64type
  kCFNumberDoubleType = 13,    // corefoundation/cfnumbertype/doubletype
};
CFTypeID CFNumberGetTypeID(void);                 // corefoundation/cfnumbergettypeid()
Boolean CFNumberIsFloatType(CFNumberRef number);  // corefoundation/cfnumberisfloattype(_:)
Boolean CFNumberGetValue(CFNumberRef number, CFNumberType theType,
                         void* valuePtr);  // corefoundation/cfnumbergetvalue(_:_:_:)
CFNumberRef CFNumberCreate(CFAllocatorRef allocator, CFNumberType theType,
                           const void* valuePtr);  // corefoundation/cfnumbercreate(_:_:_:)

typedef struct CFArrayCallBacks CFArrayCallBacks;                      // corefoundation/cfarraycallbacks
extern const CFArrayCallBacks kCFTypeArrayCallBacks;                   // corefoundation/kcftypearraycallbacks
CFTypeID CFArrayGetTypeID(void);                                       // corefoundation/cfarraygettypeid()
CFIndex CFArrayGetCount(CFArrayRef theArray);                          // corefoundation/cfarraygetcount(_:)
const void* CFArrayGetValueAtIndex(CFArrayRef theArray, CFIndex idx);  // corefoundation/cfarraygetvalueatindex(_:_:)
CFArrayRef CFArrayCreate(CFAllocatorRef allocator, const void** values, CFIndex numValues,
                         const CFArrayCallBacks* callBacks);  // corefoundation/cfarraycreate(_:_:_:_:)

typedef struct CFDictionaryKeyCallBacks CFDictionaryKeyCallBacks;      // corefoundation/cfdictionarykeycallbacks
typedef struct CFDictionaryValueCallBacks CFDictionaryValueCallBacks;  // corefoundation/cfdictionaryvaluecallbacks
extern const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks;   // corefoundation/kcftypedictionarykeycallbacks
extern const CFDictionaryValueCallBacks
    kCFTypeDictionaryValueCallBacks;  // corefoundation/kcftypedictionaryvaluecallbacks
CFDictionaryRef CFDictionaryCreate(
    CFAllocatorRef allocator, const void** keys, const void** values, CFIndex numValues,
    const CFDictionaryKeyCallBacks* keyCallBacks,
    const CFDictionaryValueCallBacks* valueCallBacks);  // corefoundation/cfdictionarycreate(_:_:_:_:_:_:)
const void* CFDictionaryGetValue(CFDictionaryRef theDict,
                                 const void* key);  // corefoundation/cfdictionarygetvalue(_:_:)

CFStringRef CFStringCreateWithCharacters(CFAllocatorRef alloc, const UniChar* chars,
                                         CFIndex numChars);  // corefoundation/cfstringcreatewithcharacters(_:_:_:)
// corefoundation/cfstr: a macro making a constant string
#define CFSTR(text) ((CFStringRef)__builtin___CFStringMakeConstantString("" text ""))
typedef const struct __CFDate* CFDateRef;                             // corefoundation/cfdate
CFDateRef CFDateCreate(CFAllocatorRef allocator, CFAbsoluteTime at);  // corefoundation/cfdatecreate(_:_:)
typedef const struct __CFNull* CFNullRef;                             // corefoundation/cfnull
CFTypeID CFNullGetTypeID(void);                                       // corefoundation/cfnullgettypeid()
CFTypeID CFURLGetTypeID(void);                                        // corefoundation/cfurlgettypeid()
CFURLRef CFURLCopyAbsoluteURL(CFURLRef relativeURL);                  // corefoundation/cfurlcopyabsoluteurl(_:)
CFStringRef CFURLGetString(CFURLRef anURL);                           // corefoundation/cfurlgetstring(_:)
CFURLRef CFURLCreateWithString(CFAllocatorRef allocator, CFStringRef URLString,
                               CFURLRef baseURL);  // corefoundation/cfurlcreatewithstring(_:_:_:)
CFURLRef CFURLCreateWithBytes(CFAllocatorRef allocator, const UInt8* URLBytes, CFIndex length,
                              CFStringEncoding encoding,
                              CFURLRef baseURL);  // corefoundation/cfurlcreatewithbytes(_:_:_:_:_:)

void CFMachPortInvalidate(CFMachPortRef port);  // corefoundation/cfmachportinvalidate(_:)
Boolean CFMachPortIsValid(CFMachPortRef port);  // corefoundation/cfmachportisvalid(_:)
CFRunLoopSourceRef CFMachPortCreateRunLoopSource(
    CFAllocatorRef allocator, CFMachPortRef port,
    CFIndex order);                                // corefoundation/cfmachportcreaterunloopsource(_:_:_:)
extern const CFRunLoopMode kCFRunLoopCommonModes;  // corefoundation/cfrunloopmode/commonmodes
extern const CFRunLoopMode kCFRunLoopDefaultMode;  // corefoundation/cfrunloopmode/defaultmode
CFRunLoopRef CFRunLoopGetMain(void);               // corefoundation/cfrunloopgetmain()
void CFRunLoopAddSource(CFRunLoopRef rl, CFRunLoopSourceRef source,
                        CFRunLoopMode mode);  // corefoundation/cfrunloopaddsource(_:_:_:)
void CFRunLoopRemoveSource(CFRunLoopRef rl, CFRunLoopSourceRef source,
                           CFRunLoopMode mode);  // corefoundation/cfrunloopremovesource(_:_:_:)
CFRunLoopTimerRef CFRunLoopTimerCreateWithHandler(
    CFAllocatorRef allocator, CFAbsoluteTime fireDate, CFTimeInterval interval, CFOptionFlags flags, CFIndex order,
    void (^block)(CFRunLoopTimerRef timer));  // corefoundation/cfrunlooptimercreatewithhandler(_:_:_:_:_:_:)
void CFRunLoopAddTimer(CFRunLoopRef rl, CFRunLoopTimerRef timer,
                       CFRunLoopMode mode);              // corefoundation/cfrunloopaddtimer(_:_:_:)
void CFRunLoopTimerInvalidate(CFRunLoopTimerRef timer);  // corefoundation/cfrunlooptimerinvalidate(_:)
void CFRunLoopTimerSetTolerance(CFRunLoopTimerRef timer,
                                CFTimeInterval tolerance);  // corefoundation/cfrunlooptimersettolerance(_:_:)
CFAbsoluteTime CFAbsoluteTimeGetCurrent(void);              // corefoundation/cfabsolutetimegetcurrent()
enum CFRunLoopRunResult : SInt32 {                          // corefoundation/cfrunlooprunresult
  kCFRunLoopRunFinished = 1,                                // corefoundation/cfrunlooprunresult/finished
  kCFRunLoopRunStopped = 2,                                 // corefoundation/cfrunlooprunresult/stopped
  kCFRunLoopRunTimedOut = 3,                                // corefoundation/cfrunlooprunresult/timedout
  kCFRunLoopRunHandledSource = 4,                           // corefoundation/cfrunlooprunresult/handledsource
};
CFRunLoopRunResult CFRunLoopRunInMode(CFRunLoopMode mode, CFTimeInterval seconds,
                                      Boolean returnAfterSourceHandled);  // corefoundation/cfrunloopruninmode(_:_:_:)

// Distributed notifications: delivered on the main thread, from its run loop
// in the common modes (corefoundation/cfnotificationcentergetdarwinnotifycenter()
// says so of both kinds).
typedef struct __CFNotificationCenter* CFNotificationCenterRef;  // corefoundation/cfnotificationcenter
typedef CFStringRef CFNotificationName;                          // corefoundation/cfnotificationname
typedef void (*CFNotificationCallback)(CFNotificationCenterRef center, void* observer, CFNotificationName name,
                                       const void* object,
                                       CFDictionaryRef userInfo);  // corefoundation/cfnotificationcallback
enum CFNotificationSuspensionBehavior : CFIndex {                  // corefoundation/cfnotificationsuspensionbehavior
  CFNotificationSuspensionBehaviorDrop = 1,      // corefoundation/cfnotificationsuspensionbehavior/drop
  CFNotificationSuspensionBehaviorCoalesce = 2,  // corefoundation/cfnotificationsuspensionbehavior/coalesce
  CFNotificationSuspensionBehaviorHold = 3,      // corefoundation/cfnotificationsuspensionbehavior/hold
  CFNotificationSuspensionBehaviorDeliverImmediately =
      4,  // corefoundation/cfnotificationsuspensionbehavior/deliverimmediately
};
CFNotificationCenterRef CFNotificationCenterGetDistributedCenter(
    void);  // corefoundation/cfnotificationcentergetdistributedcenter()
void CFNotificationCenterAddObserver(
    CFNotificationCenterRef center, const void* observer, CFNotificationCallback callBack, CFStringRef name,
    const void* object,
    CFNotificationSuspensionBehavior
        suspensionBehavior);  // corefoundation/cfnotificationcenteraddobserver(_:_:_:_:_:_:)
void CFNotificationCenterPostNotification(
    CFNotificationCenterRef center, CFNotificationName name, const void* object, CFDictionaryRef userInfo,
    Boolean deliverImmediately);  // corefoundation/cfnotificationcenterpostnotification(_:_:_:_:_:)
}  // extern "C"

// ============================================================== CoreGraphics
typedef double CGFloat;  // corefoundation/cgfloat-c.typealias
struct CGPoint {
  CGFloat x;
  CGFloat y;
};  // corefoundation/cgpoint
struct CGSize {
  CGFloat width;
  CGFloat height;
};  // corefoundation/cgsize
struct CGRect {
  CGPoint origin;
  CGSize size;
};  // corefoundation/cgrect
typedef struct CGPoint CGPoint;
typedef struct CGSize CGSize;
typedef struct CGRect CGRect;
extern "C" {
CGPoint CGPointMake(CGFloat x, CGFloat y);                               // coregraphics/cgpointmake(_:_:)
CGSize CGSizeMake(CGFloat width, CGFloat height);                        // coregraphics/cgsizemake(_:_:)
CGRect CGRectMake(CGFloat x, CGFloat y, CGFloat width, CGFloat height);  // coregraphics/cgrectmake(_:_:_:_:)

typedef struct __CGEvent* CGEventRef;               // coregraphics/cgevent
typedef struct __CGEventTapProxy* CGEventTapProxy;  // coregraphics/cgeventtapproxy
typedef uint64_t CGEventMask;                       // coregraphics/cgeventmask
typedef uint64_t CGEventFlags;                      // coregraphics/cgeventflags
enum CGEventType : uint32_t {                       // coregraphics/cgeventtype
  kCGEventLeftMouseDown = 1,                        // coregraphics/cgeventtype/leftmousedown
  kCGEventLeftMouseUp = 2,                          // coregraphics/cgeventtype/leftmouseup
  kCGEventKeyDown = 10,                             // coregraphics/cgeventtype/keydown
  kCGEventTapDisabledByTimeout = 0xFFFFFFFE,        // coregraphics/cgeventtype/tapdisabledbytimeout
  kCGEventTapDisabledByUserInput = 0xFFFFFFFF,      // coregraphics/cgeventtype/tapdisabledbyuserinput
};
enum CGEventTapLocation : uint32_t {  // coregraphics/cgeventtaplocation
  kCGHIDEventTap = 0,                 // coregraphics/cgeventtaplocation/cghideventtap
  kCGSessionEventTap = 1,             // coregraphics/cgeventtaplocation/cgsessioneventtap
};
enum CGEventTapPlacement : uint32_t {  // coregraphics/cgeventtapplacement
  kCGHeadInsertEventTap = 0,           // coregraphics/cgeventtapplacement/headinserteventtap
};
enum CGEventTapOptions : uint32_t {  // coregraphics/cgeventtapoptions
  kCGEventTapOptionDefault = 0,      // coregraphics/cgeventtapoptions/defaulttap
};
typedef CGEventRef (*CGEventTapCallBack)(CGEventTapProxy proxy, CGEventType type, CGEventRef event,
                                         void* userInfo);  // coregraphics/cgeventtapcallback
CFMachPortRef CGEventTapCreate(
    CGEventTapLocation tap, CGEventTapPlacement place, CGEventTapOptions options, CGEventMask eventsOfInterest,
    CGEventTapCallBack callback,
    void* userInfo);  // coregraphics/cgevent/tapcreate(tap:place:options:eventsofinterest:callback:userinfo:)
void CGEventTapEnable(CFMachPortRef tap, bool enable);  // coregraphics/cgevent/tapenable(tap:enable:)
typedef struct __CGEventSource* CGEventSourceRef;       // coregraphics/cgeventsource
typedef uint16_t CGKeyCode;                             // coregraphics/cgkeycode
enum CGMouseButton : uint32_t {                         // coregraphics/cgmousebutton
  kCGMouseButtonLeft = 0,                               // coregraphics/cgmousebutton/left
};
enum : CGEventFlags {
  kCGEventFlagMaskAlternate = 0x80000,  // coregraphics/cgeventflags/maskalternate
  kCGEventFlagMaskCommand = 0x100000,   // coregraphics/cgeventflags/maskcommand
};
CGEventRef CGEventCreateMouseEvent(
    CGEventSourceRef source, CGEventType mouseType, CGPoint mouseCursorPosition,
    CGMouseButton
        mouseButton);  // coregraphics/cgevent/init(mouseeventsource:mousetype:mousecursorposition:mousebutton:)
CGEventRef CGEventCreateKeyboardEvent(
    CGEventSourceRef source, CGKeyCode virtualKey,
    bool keyDown);  // coregraphics/cgevent/init(keyboardeventsource:virtualkey:keydown:)
void CGEventSetFlags(CGEventRef event, CGEventFlags flags);  // coregraphics/cgeventsetflags
bool CGEventTapIsEnabled(CFMachPortRef tap);                 // coregraphics/cgevent/tapisenabled(tap:)
CGEventFlags CGEventGetFlags(CGEventRef event);              // coregraphics/cgevent/flags
CGPoint CGEventGetLocation(CGEventRef event);                // coregraphics/cgevent/location

// The window server session, and secure event input (HIToolbox, in Carbon;
// Apple's technote TN2150, developer.apple.com/library/archive/technotes/tn2150).
CFDictionaryRef CGSessionCopyCurrentDictionary(void);  // coregraphics/cgsessioncopycurrentdictionary()
Boolean IsSecureEventInputEnabled(void);               // technotes/tn2150 (Carbon Event Manager)

// Posting a copy of an event, and what an event carries besides its type.
enum CGEventField : uint32_t {     // coregraphics/cgeventfield
  kCGKeyboardEventAutorepeat = 8,  // coregraphics/cgeventfield/keyboardeventautorepeat
  kCGEventSourceUserData = 42,     // coregraphics/cgeventfield/eventsourceuserdata
};
typedef uint64_t CGEventTimestamp;                           // coregraphics/cgeventtimestamp
void CGEventPost(CGEventTapLocation tap, CGEventRef event);  // coregraphics/cgevent/post(tap:)
bool CGPreflightPostEventAccess(void);                       // coregraphics/cgpreflightposteventaccess()
bool CGPreflightListenEventAccess(void);                     // coregraphics/cgpreflightlisteneventaccess()
CGEventRef CGEventCreateCopy(CGEventRef event);              // coregraphics/cgevent/copy()
void CGEventSetType(CGEventRef event, CGEventType type);     // coregraphics/cgeventsettype
CGEventTimestamp CGEventGetTimestamp(CGEventRef event);      // coregraphics/cgevent/timestamp
int64_t CGEventGetIntegerValueField(CGEventRef event,
                                    CGEventField field);  // coregraphics/cgevent/getintegervaluefield(_:)
void CGEventSetIntegerValueField(CGEventRef event, CGEventField field,
                                 int64_t value);  // coregraphics/cgevent/setintegervaluefield(_:value:)
}  // extern "C"

// ================================================================ mach time
// The clock of event time stamps: mach_absolute_time ticks, in nanoseconds
// after scaling by the time base. Apple's open-source xnu,
// osfmk/mach/mach_time.h (opensource.apple.com), and docs.rs mach2
// `mach_time`.
typedef int kern_return_t;  // kernel/kern_return_t
enum { KERN_SUCCESS = 0 };  // kernel/kern_success
struct mach_timebase_info {
  uint32_t numer;
  uint32_t denom;
};
typedef struct mach_timebase_info* mach_timebase_info_t;
typedef struct mach_timebase_info mach_timebase_info_data_t;
extern "C" {
uint64_t mach_absolute_time(void);
kern_return_t mach_timebase_info(mach_timebase_info_t info);
}

// ======================================================= ApplicationServices
extern "C" {
typedef const struct __AXUIElement* AXUIElementRef;  // applicationservices/axuielement
typedef const struct __AXValue* AXValueRef;          // applicationservices/axvalue
enum AXError : int32_t {                             // applicationservices/axerror
  kAXErrorSuccess = 0,                               // applicationservices/axerror/success
  kAXErrorFailure = -25200,                          // applicationservices/axerror/failure
  kAXErrorIllegalArgument = -25201,                  // applicationservices/axerror/illegalargument
  kAXErrorNotificationAlreadyRegistered = -25209,    // applicationservices/axerror/notificationalreadyregistered
};
enum AXValueType : UInt32 {  // applicationservices/axvaluetype
  kAXValueTypeCGPoint = 1,   // applicationservices/axvaluetype/cgpoint
  kAXValueTypeCGSize = 2,    // applicationservices/axvaluetype/cgsize
  kAXValueTypeCGRect = 3,    // applicationservices/axvaluetype/cgrect
  kAXValueTypeCFRange = 4,   // applicationservices/axvaluetype/cfrange
  kAXValueTypeAXError = 5,   // applicationservices/axvaluetype/axerror
};
extern const CFStringRef kAXTrustedCheckOptionPrompt;  // applicationservices/kaxtrustedcheckoptionprompt
// The accessibility names are macros in the SDK (AXActionConstants.h, AXAttributeConstants.h,
// AXNotificationConstants.h, AXRoleConstants.h), each a CFSTR of its text; declared the same way here, so a name of the
// program's own that took one of these spellings fails this check too. No page of Apple's was found for
// kAXFrameAttribute; it is in the transcription of AXAttributeConstants.h of https://docs.rs/accessibility-sys-ng
// (attribute_constants.rs), and the program compares it only where the SDK defines it.
//
// The ones whose text the program uses:
#define kAXChildrenAttribute CFSTR("AXChildren")        // applicationservices/kaxchildrenattribute
#define kAXDescriptionAttribute CFSTR("AXDescription")  // applicationservices/kaxdescriptionattribute
#define kAXFocusedAttribute CFSTR("AXFocused")          // applicationservices/kaxfocusedattribute
#define kAXFocusedApplicationAttribute \
  CFSTR("AXFocusedApplication")                                   // applicationservices/kaxfocusedapplicationattribute
#define kAXFocusedUIElementAttribute CFSTR("AXFocusedUIElement")  // applicationservices/kaxfocuseduielementattribute
#define kAXFocusedWindowAttribute CFSTR("AXFocusedWindow")        // applicationservices/kaxfocusedwindowattribute
#define kAXFrameAttribute CFSTR("AXFrame")                        // docs.rs accessibility-sys-ng (see above)
#define kAXFrontmostAttribute CFSTR("AXFrontmost")                // applicationservices/kaxfrontmostattribute
#define kAXMainAttribute CFSTR("AXMain")                          // applicationservices/kaxmainattribute
#define kAXMainWindowAttribute CFSTR("AXMainWindow")              // applicationservices/kaxmainwindowattribute
#define kAXMenuBarAttribute CFSTR("AXMenuBar")                    // applicationservices/kaxmenubarattribute
#define kAXMenuItemCmdCharAttribute CFSTR("AXMenuItemCmdChar")    // applicationservices/kaxmenuitemcmdcharattribute
#define kAXMenuItemCmdModifiersAttribute \
  CFSTR("AXMenuItemCmdModifiers")                 // applicationservices/kaxmenuitemcmdmodifiersattribute
#define kAXParentAttribute CFSTR("AXParent")      // applicationservices/kaxparentattribute
#define kAXPositionAttribute CFSTR("AXPosition")  // applicationservices/kaxpositionattribute
#define kAXRoleAttribute CFSTR("AXRole")          // applicationservices/kaxroleattribute
#define kAXSelectedTextRangeAttribute CFSTR("AXSelectedTextRange")  // applicationservices/kaxselectedtextrangeattribute
#define kAXSizeAttribute CFSTR("AXSize")                            // applicationservices/kaxsizeattribute
#define kAXSubroleAttribute CFSTR("AXSubrole")                      // applicationservices/kaxsubroleattribute
#define kAXTitleAttribute CFSTR("AXTitle")                          // applicationservices/kaxtitleattribute
#define kAXURLAttribute CFSTR("AXURL")                              // applicationservices/kaxurlattribute
#define kAXValueAttribute CFSTR("AXValue")                          // applicationservices/kaxvalueattribute
#define kAXWindowAttribute CFSTR("AXWindow")                        // applicationservices/kaxwindowattribute
#define kAXWindowsAttribute CFSTR("AXWindows")                      // applicationservices/kaxwindowsattribute
#define kAXBoundsForRangeParameterizedAttribute \
  CFSTR("AXBoundsForRange")                        // applicationservices/kaxboundsforrangeparameterizedattribute
#define kAXPressAction CFSTR("AXPress")            // applicationservices/kaxpressaction
#define kAXRaiseAction CFSTR("AXRaise")            // applicationservices/kaxraiseaction
#define kAXCreatedNotification CFSTR("AXCreated")  // applicationservices/kaxcreatednotification
#define kAXFocusedUIElementChangedNotification \
  CFSTR("AXFocusedUIElementChanged")  // applicationservices/kaxfocuseduielementchangednotification
#define kAXUIElementDestroyedNotification \
  CFSTR("AXUIElementDestroyed")                             // applicationservices/kaxuielementdestroyednotification
#define kAXApplicationRole CFSTR("AXApplication")           // applicationservices/kaxapplicationrole
#define kAXButtonRole CFSTR("AXButton")                     // applicationservices/kaxbuttonrole
#define kAXCheckBoxRole CFSTR("AXCheckBox")                 // applicationservices/kaxcheckboxrole
#define kAXComboBoxRole CFSTR("AXComboBox")                 // applicationservices/kaxcomboboxrole
#define kAXGroupRole CFSTR("AXGroup")                       // applicationservices/kaxgrouprole
#define kAXLinkRole CFSTR("AXLink")                         // applicationservices/kaxlinkrole
#define kAXMenuRole CFSTR("AXMenu")                         // applicationservices/kaxmenurole
#define kAXMenuBarRole CFSTR("AXMenuBar")                   // applicationservices/kaxmenubarrole
#define kAXMenuBarItemRole CFSTR("AXMenuBarItem")           // applicationservices/kaxmenubaritemrole
#define kAXMenuItemRole CFSTR("AXMenuItem")                 // applicationservices/kaxmenuitemrole
#define kAXStaticTextRole CFSTR("AXStaticText")             // applicationservices/kaxstatictextrole
#define kAXSystemWideRole CFSTR("AXSystemWide")             // applicationservices/kaxsystemwiderole
#define kAXTextAreaRole CFSTR("AXTextArea")                 // applicationservices/kaxtextarearole
#define kAXTextFieldRole CFSTR("AXTextField")               // applicationservices/kaxtextfieldrole
#define kAXWindowRole CFSTR("AXWindow")                     // applicationservices/kaxwindowrole
#define kAXStandardWindowSubrole CFSTR("AXStandardWindow")  // applicationservices/kaxstandardwindowsubrole
Boolean AXIsProcessTrusted(
    void);  // https://docs.rs/objc2-application-services/latest/objc2_application_services/fn.AXIsProcessTrusted.html
Boolean AXIsProcessTrustedWithOptions(
    CFDictionaryRef
        options);  // https://docs.rs/objc2-application-services/latest/objc2_application_services/fn.AXIsProcessTrustedWithOptions.html
CFTypeID AXUIElementGetTypeID(
    void);  // https://docs.rs/objc2-application-services/latest/objc2_application_services/struct.AXUIElement.html
AXUIElementRef AXUIElementCreateSystemWide(
    void);  // https://docs.rs/objc2-application-services/latest/objc2_application_services/fn.AXUIElementCreateSystemWide.html
AXUIElementRef AXUIElementCreateApplication(
    pid_t
        pid);  // https://docs.rs/objc2-application-services/latest/objc2_application_services/fn.AXUIElementCreateApplication.html
AXError AXUIElementCopyAttributeValue(
    AXUIElementRef element, CFStringRef attribute,
    CFTypeRef*
        value);  // https://docs.rs/objc2-application-services/latest/objc2_application_services/fn.AXUIElementCopyAttributeValue.html
AXError AXUIElementCopyParameterizedAttributeValue(
    AXUIElementRef element, CFStringRef parameterizedAttribute, CFTypeRef parameter,
    CFTypeRef*
        result);  // https://docs.rs/objc2-application-services/latest/objc2_application_services/fn.AXUIElementCopyParameterizedAttributeValue.html
AXError AXUIElementCopyElementAtPosition(
    AXUIElementRef application, float x, float y,
    AXUIElementRef* element);                   // applicationservices/1462077-axuielementcopyelementatposition
typedef UInt32 AXCopyMultipleAttributeOptions;  // applicationservices/axcopymultipleattributeoptions
AXError AXUIElementCopyMultipleAttributeValues(
    AXUIElementRef element, CFArrayRef attributes, AXCopyMultipleAttributeOptions options,
    CFArrayRef* values);  // applicationservices/axuielementcopymultipleattributevalues(_:_:_:_:)
AXError AXUIElementSetAttributeValue(
    AXUIElementRef element, CFStringRef attribute,
    CFTypeRef
        value);  // https://docs.rs/objc2-application-services/latest/objc2_application_services/fn.AXUIElementSetAttributeValue.html
AXError AXUIElementSetMessagingTimeout(
    AXUIElementRef element,
    float timeoutInSeconds);  // applicationservices/1459345-axuielementsetmessagingtimeout
AXError AXUIElementPerformAction(
    AXUIElementRef element,
    CFStringRef
        action);  // https://docs.rs/objc2-application-services/latest/objc2_application_services/fn.AXUIElementPerformAction.html
typedef struct __AXObserver*
    AXObserverRef;  // https://docs.rs/objc2-application-services/latest/objc2_application_services/struct.AXObserver.html
typedef void (*AXObserverCallback)(AXObserverRef observer, AXUIElementRef element, CFStringRef notification,
                                   void* refcon);  // applicationservices/axobservercallback
AXError AXObserverCreate(
    pid_t application, AXObserverCallback callback,
    AXObserverRef*
        outObserver);  // https://docs.rs/objc2-application-services/latest/objc2_application_services/struct.AXObserver.html
AXError AXObserverAddNotification(
    AXObserverRef observer, AXUIElementRef element, CFStringRef notification,
    void*
        refcon);  // https://docs.rs/objc2-application-services/latest/objc2_application_services/fn.AXObserverAddNotification.html
AXError AXObserverRemoveNotification(
    AXObserverRef observer, AXUIElementRef element,
    CFStringRef
        notification);  // https://docs.rs/objc2-application-services/latest/objc2_application_services/struct.AXObserver.html
CFRunLoopSourceRef AXObserverGetRunLoopSource(
    AXObserverRef
        observer);  // https://docs.rs/objc2-application-services/latest/objc2_application_services/fn.AXObserverGetRunLoopSource.html
CFTypeID AXValueGetTypeID(
    void);  // https://docs.rs/objc2-application-services/latest/objc2_application_services/struct.AXValue.html
AXValueType AXValueGetType(
    AXValueRef
        value);  // https://docs.rs/objc2-application-services/latest/objc2_application_services/fn.AXValueGetType.html
Boolean AXValueGetValue(
    AXValueRef value, AXValueType theType,
    void*
        valuePtr);  // https://docs.rs/objc2-application-services/latest/objc2_application_services/fn.AXValueGetValue.html
AXValueRef AXValueCreate(
    AXValueType theType,
    const void*
        valuePtr);  // https://docs.rs/objc2-application-services/latest/objc2_application_services/fn.AXValueCreate.html
}  // extern "C"

// ================================================================ dispatch
typedef uint64_t dispatch_time_t;            // dispatch/dispatch_time_t
#define DISPATCH_TIME_NOW (0ull)             // dispatch/dispatch_time_now
#define NSEC_PER_SEC 1000000000ull           // dispatch/nsec_per_sec
typedef void (*dispatch_function_t)(void*);  // dispatch/dispatch_function_t
@protocol OS_dispatch_queue <NSObject>
@end
typedef NSObject<OS_dispatch_queue>* dispatch_queue_t;  // dispatch/dispatch_queue_t
@protocol OS_dispatch_queue_main <OS_dispatch_queue>
@end
typedef NSObject<OS_dispatch_queue_main>* dispatch_queue_main_t;  // dispatch/dispatch_queue_main_t
extern "C" {
dispatch_queue_main_t dispatch_get_main_queue(void);  // dispatch/dispatch_get_main_queue
void dispatch_async_f(dispatch_queue_t queue, void* context, dispatch_function_t work);  // dispatch/dispatch_async_f
void dispatch_after_f(dispatch_time_t when, dispatch_queue_t queue, void* context,
                      dispatch_function_t work);                      // dispatch/dispatch_after_f
dispatch_time_t dispatch_time(dispatch_time_t when, int64_t delta);   // dispatch/dispatch_time
typedef void (^dispatch_block_t)(void);                               // dispatch/dispatch_block_t
void dispatch_async(dispatch_queue_t queue, dispatch_block_t block);  // dispatch/dispatch_async
}

// ================================================================== os_log
@protocol OS_os_log <NSObject>
@end
typedef NSObject<OS_os_log>* os_log_t;  // os/os-log-t
// os/os_log_type_t: an unnamed enumeration over uint8_t, named by a typedef
typedef enum : uint8_t {
  OS_LOG_TYPE_DEFAULT = 0x00,  // os/os_log_type_t/os_log_type_default
  OS_LOG_TYPE_INFO = 0x01,     // os/os_log_type_t/os_log_type_info
  OS_LOG_TYPE_DEBUG = 0x02,    // os/os_log_type_t/os_log_type_debug
  OS_LOG_TYPE_ERROR = 0x10,    // os/os_log_type_t/os_log_type_error
  OS_LOG_TYPE_FAULT = 0x11,    // os/os_log_type_t/os_log_type_fault
} os_log_type_t;
extern "C" {
os_log_t os_log_create(const char* subsystem, const char* category);  // os/os_log_create
// os/os_log_with_type: a macro taking a constant format string.
void os_log_with_type(os_log_t log, os_log_type_t type, const char* format, ...) __attribute__((format(os_log, 3, 4)));
}

// ================================================================ Foundation
@class NSString, NSURL, NSError, NSDictionary, NSArray;
typedef NSUInteger NSStringEncoding;                   // foundation/nsstringencoding
enum : NSStringEncoding { NSUTF8StringEncoding = 4 };  // foundation/nsutf8stringencoding

@interface NSString : NSObject                            // foundation/nsstring
+ (instancetype)stringWithFormat:(NSString*)format, ...;  // foundation/nsstring/stringwithformat:
- (BOOL)writeToFile:(NSString*)path
         atomically:(BOOL)useAuxiliaryFile
           encoding:(NSStringEncoding)enc
              error:(NSError**)error;  // foundation/nsstring/write(tofile:atomically:encoding:)
- (instancetype)initWithBytes:(const void*)bytes
                       length:(NSUInteger)len
                     encoding:(NSStringEncoding)encoding;  // foundation/nsstring/init(bytes:length:encoding:)
@property(readonly) const char* UTF8String;                // foundation/nsstring/utf8string
- (NSString*)stringByAppendingString:(NSString*)aString;   // foundation/nsstring/appending(_:)
@end

@interface NSURL : NSObject                          // foundation/nsurl
+ (instancetype)URLWithString:(NSString*)URLString;  // foundation/nsurl/urlwithstring:
+ (NSURL*)fileURLWithPath:(NSString*)path;           // foundation/nsurl/fileurl(withpath:)
@property(readonly, copy) NSString* absoluteString;  // foundation/nsurl/absolutestring
@end

@interface NSNumber : NSObject                // foundation/nsnumber
+ (NSNumber*)numberWithBool:(BOOL)value;      // foundation/nsnumber/numberwithbool:
+ (NSNumber*)numberWithInt:(int)value;        // foundation/nsnumber/numberwithint:
+ (NSNumber*)numberWithDouble:(double)value;  // foundation/nsnumber/numberwithdouble:
@property(readonly) BOOL boolValue;           // foundation/nsnumber/boolvalue
@property(readonly) long long longLongValue;  // foundation/nsnumber/int64value
@end

@interface NSArray<ObjectType> : NSObject <NSFastEnumeration>  // foundation/nsarray
@property(readonly) NSUInteger count;                          // foundation/nsarray/count
+ (instancetype)arrayWithObjects:(const ObjectType[])objects
                           count:(NSUInteger)cnt;        // foundation/nsarray/arraywithobjects:count:
- (ObjectType)objectAtIndexedSubscript:(NSUInteger)idx;  // foundation/nsarray/subscript(_:)
@end
@interface NSMutableArray<ObjectType> : NSArray <ObjectType>  // foundation/nsmutablearray
+ (instancetype)array;                                        // foundation/nsarray/array
+ (instancetype)arrayWithCapacity:(NSUInteger)numItems;       // foundation/nsmutablearray/arraywithcapacity:
- (void)addObject:(ObjectType)anObject;                       // foundation/nsmutablearray/add(_:)
@end

@interface NSDictionary<KeyType, ObjectType> : NSObject <NSFastEnumeration>  // foundation/nsdictionary
- (ObjectType)objectForKeyedSubscript:(KeyType)key;                          // foundation/nsdictionary/subscript(_:)
+ (instancetype)dictionaryWithObjects:(const ObjectType[])objects
                              forKeys:(const KeyType[])keys
                                count:(NSUInteger)cnt;  // foundation/nsdictionary/dictionarywithobjects:forkeys:count:
@end
@interface NSMutableDictionary<KeyType, ObjectType>
    : NSDictionary <KeyType, ObjectType>  // foundation/nsmutabledictionary
+ (instancetype)dictionary;               // foundation/nsdictionary/dictionary
- (void)setObject:(ObjectType)obj
    forKeyedSubscript:(KeyType)key;  // foundation/nsmutabledictionary/setobject:forkeyedsubscript:
@end

@interface NSError : NSObject                              // foundation/nserror
@property(readonly, copy) NSString* localizedDescription;  // foundation/nserror/localizeddescription
@end

typedef NSString* NSExceptionName;  // foundation/nsexceptionname
extern "C" const NSExceptionName
    NSInternalInconsistencyException;  // foundation/nsexceptionname/internalinconsistencyexception
@interface NSException : NSObject      // foundation/nsexception
+ (NSException*)exceptionWithName:(NSExceptionName)name
                           reason:(NSString*)reason
                         userInfo:(NSDictionary*)userInfo;  // foundation/nsexception/exceptionwithname:reason:userinfo:
@property(readonly, copy) NSString* reason;                 // foundation/nsexception/reason
@end

@interface NSNotification : NSObject  // foundation/nsnotification
@end
typedef NSString* NSNotificationName;  // foundation/nsnotification/name

@interface NSOperationQueue : NSObject                           // foundation/operationqueue
@property(class, readonly, strong) NSOperationQueue* mainQueue;  // foundation/operationqueue/main
@end

@interface NSNotificationCenter : NSObject  // foundation/notificationcenter
- (id<NSObject>)addObserverForName:(NSNotificationName)name
                            object:(id)obj
                             queue:(NSOperationQueue*)queue
                        usingBlock:(void (^)(NSNotification* notification))
                                       block;  // foundation/notificationcenter/addobserver(forname:object:queue:using:)
@end

@interface NSLocale : NSObject                                            // foundation/nslocale
@property(class, readonly, copy) NSArray<NSString*>* preferredLanguages;  // foundation/nslocale/preferredlanguages
@end

@interface NSBundle : NSObject                                          // foundation/bundle
@property(class, readonly, strong) NSBundle* mainBundle;                // foundation/bundle/main
+ (instancetype)bundleWithPath:(NSString*)path;                         // foundation/nsbundle/bundlewithpath:
+ (instancetype)bundleWithURL:(NSURL*)url;                              // foundation/nsbundle/bundlewithurl:
@property(readonly, copy) NSDictionary<NSString*, id>* infoDictionary;  // foundation/bundle/infodictionary
@property(readonly, copy) NSString* bundleIdentifier;                   // foundation/bundle/bundleidentifier
@end

extern "C" NSString* NSHomeDirectory(void);  // foundation/nshomedirectory()

@interface NSProcessInfo : NSObject                             // foundation/processinfo
@property(class, readonly, strong) NSProcessInfo* processInfo;  // foundation/processinfo/processinfo
@property(readonly, copy)
    NSString* operatingSystemVersionString;  // foundation/processinfo/operatingsystemversionstring
@end

// kernel/1387446-sysctlbyname (sys/sysctl.h)
extern "C" int sysctlbyname(const char* name, void* oldp, size_t* oldlenp, void* newp, size_t newlen);

@interface NSUserDefaults : NSObject                                      // foundation/userdefaults
@property(class, readonly, strong) NSUserDefaults* standardUserDefaults;  // foundation/userdefaults/standard
- (instancetype)initWithSuiteName:(NSString*)suitename;                   // foundation/userdefaults/init(suitename:)
- (void)registerDefaults:
    (NSDictionary<NSString*, id>*)registrationDictionary;   // foundation/userdefaults/register(defaults:)
- (BOOL)boolForKey:(NSString*)defaultName;                  // foundation/userdefaults/bool(forkey:)
- (NSString*)stringForKey:(NSString*)defaultName;           // foundation/userdefaults/string(forkey:)
- (void)setBool:(BOOL)value forKey:(NSString*)defaultName;  // foundation/userdefaults/set(_:forkey:)-3nn5m
- (void)setObject:(id)value forKey:(NSString*)defaultName;  // foundation/userdefaults/set(_:forkey:)-8ab6d
- (void)removePersistentDomainForName:
    (NSString*)domainName;  // foundation/userdefaults/removepersistentdomain(forname:)
@end

@interface NSFileManager : NSObject                                // foundation/filemanager
@property(class, readonly, strong) NSFileManager* defaultManager;  // foundation/filemanager/default
- (BOOL)removeItemAtPath:(NSString*)path error:(NSError**)error;   // foundation/filemanager/removeitem(atpath:)
- (BOOL)createDirectoryAtPath:(NSString*)path
    withIntermediateDirectories:(BOOL)createIntermediates
                     attributes:(NSDictionary<NSString*, id>*)attributes
                          error:
                              (NSError**)
                                  error;  // foundation/filemanager/createdirectory(atpath:withintermediatedirectories:attributes:)
@end

@interface NSPredicate : NSObject                                     // foundation/nspredicate
+ (NSPredicate*)predicateWithFormat:(NSString*)predicateFormat, ...;  // foundation/nspredicate/predicatewithformat:
@end

@interface NSEnumerator<ObjectType> : NSObject <NSFastEnumeration>  // foundation/nsenumerator
@end

extern "C" {
NSString* NSTemporaryDirectory(void);               // foundation/nstemporarydirectory()
NSString* NSStringFromSelector(SEL aSelector);      // foundation/nsstringfromselector(_:)
SEL NSSelectorFromString(NSString* aSelectorName);  // foundation/nsselectorfromstring(_:)
}

// ==================================================================== AppKit
typedef CGRect NSRect;                                        // foundation/nsrect
typedef NSInteger NSControlStateValue;                        // appkit/nscontrol/statevalue
static const NSControlStateValue NSControlStateValueOff = 0;  // appkit/nscontrol/statevalue/off
static const NSControlStateValue NSControlStateValueOn = 1;   // appkit/nscontrol/statevalue/on

enum NSApplicationActivationPolicy : NSInteger {  // appkit/nsapplication/activationpolicy
  NSApplicationActivationPolicyRegular = 0,
  NSApplicationActivationPolicyAccessory = 1,
  NSApplicationActivationPolicyProhibited = 2,
};

@class NSApplication;
@protocol NSApplicationDelegate <NSObject>  // appkit/nsapplicationdelegate
@optional
- (void)applicationDidFinishLaunching:
    (NSNotification*)notification;  // appkit/nsapplicationdelegate/applicationdidfinishlaunching(_:)
- (BOOL)applicationSupportsSecureRestorableState:
    (NSApplication*)app;  // appkit/nsapplicationdelegate/applicationsupportssecurerestorablestate(_:)
- (BOOL)applicationShouldHandleReopen:(NSApplication*)sender
                    hasVisibleWindows:
                        (BOOL)flag;  // appkit/nsapplicationdelegate/applicationshouldhandlereopen(_:hasvisiblewindows:)
@end

@interface NSApplication : NSObject                                   // appkit/nsapplication
@property(class, readonly, strong) NSApplication* sharedApplication;  // appkit/nsapplication/shared
@property(weak) id<NSApplicationDelegate> delegate;                   // appkit/nsapplication/delegate
- (BOOL)setActivationPolicy:
    (NSApplicationActivationPolicy)activationPolicy;           // appkit/nsapplication/setactivationpolicy(_:)
- (void)run;                                                   // appkit/nsapplication/run()
- (BOOL)sendAction:(SEL)action to:(id)target from:(id)sender;  // appkit/nsapplication/sendaction(_:to:from:)
#if __MAC_OS_X_VERSION_MAX_ALLOWED >= 140000
- (void)activate API_AVAILABLE(macos(14.0));  // appkit/nsapplication/activate()
#endif
- (void)activateIgnoringOtherApps:(BOOL)flag;  // appkit/nsapplication/activate(ignoringotherapps:)
@end

@interface NSRunningApplication : NSObject  // appkit/nsrunningapplication
+ (NSArray<NSRunningApplication*>*)runningApplicationsWithBundleIdentifier:
    (NSString*)bundleIdentifier;  // appkit/nsrunningapplication/runningapplications(withbundleidentifier:)
- (BOOL)terminate;                // appkit/nsrunningapplication/terminate()
@property(readonly, copy) NSString* bundleIdentifier;  // appkit/nsrunningapplication/bundleidentifier
@property(readonly) pid_t processIdentifier;           // appkit/nsrunningapplication/processidentifier
@property(readonly, copy) NSURL* bundleURL;            // appkit/nsrunningapplication/bundleurl
@property(readonly, copy) NSString* localizedName;     // appkit/nsrunningapplication/localizedname
+ (instancetype)runningApplicationWithProcessIdentifier:
    (pid_t)pid;  // appkit/nsrunningapplication/init(processidentifier:)
@end

@interface NSWorkspaceOpenConfiguration : NSObject  // appkit/nsworkspace/openconfiguration
+ (instancetype)configuration;                      // appkit/nsworkspace/openconfiguration (init)
@property BOOL activates;                           // appkit/nsworkspace/openconfiguration/activates
@end

extern "C" const NSNotificationName NSWorkspaceDidWakeNotification;  // appkit/nsworkspace/didwakenotification
extern "C" const NSNotificationName
    NSWorkspaceSessionDidBecomeActiveNotification;  // appkit/nsworkspace/sessiondidbecomeactivenotification
@interface NSWorkspace : NSObject                   // appkit/nsworkspace
@property(class, readonly, strong) NSWorkspace* sharedWorkspace;         // appkit/nsworkspace/shared
@property(readonly, strong) NSNotificationCenter* notificationCenter;    // appkit/nsworkspace/notificationcenter
@property(readonly, strong) NSRunningApplication* frontmostApplication;  // appkit/nsworkspace/frontmostapplication
- (BOOL)openURL:(NSURL*)url;                                             // appkit/nsworkspace/open(_:)
- (NSURL*)URLForApplicationWithBundleIdentifier:
    (NSString*)bundleIdentifier;  // appkit/nsworkspace/urlforapplication(withbundleidentifier:)
- (void)openURLs:(NSArray<NSURL*>*)urls
    withApplicationAtURL:(NSURL*)applicationURL
           configuration:(NSWorkspaceOpenConfiguration*)configuration
       completionHandler:
           (void (^)(NSRunningApplication* app,
                     NSError* error))
               completionHandler;  // appkit/nsworkspace/open(_:withapplicationat:configuration:completionhandler:)
@end

typedef NSString* NSPasteboardType;                        // appkit/nspasteboard/pasteboardtype
extern "C" const NSPasteboardType NSPasteboardTypeString;  // appkit/nspasteboard/pasteboardtype/string
#if __MAC_OS_X_VERSION_MAX_ALLOWED >= 150400
enum API_AVAILABLE(macos(15.4))
    NSPasteboardAccessBehavior : NSInteger {      // appkit/nspasteboard/accessbehavior-swift.enum
      NSPasteboardAccessBehaviorDefault = 0,      // appkit/nspasteboard/accessbehavior-swift.enum/default
      NSPasteboardAccessBehaviorAsk = 1,          // appkit/nspasteboard/accessbehavior-swift.enum/ask
      NSPasteboardAccessBehaviorAlwaysAllow = 2,  // appkit/nspasteboard/accessbehavior-swift.enum/alwaysallow
      NSPasteboardAccessBehaviorAlwaysDeny = 3,   // appkit/nspasteboard/accessbehavior-swift.enum/alwaysdeny
    };
#endif
@interface NSPasteboard : NSObject  // appkit/nspasteboard
#if __MAC_OS_X_VERSION_MAX_ALLOWED >= 150400
@property(readonly) NSPasteboardAccessBehavior accessBehavior API_AVAILABLE(macos(15.4))
    ;  // appkit/nspasteboard/accessbehavior-86972
#endif
@property(class, readonly, strong) NSPasteboard* generalPasteboard;      // appkit/nspasteboard/general
+ (NSPasteboard*)pasteboardWithUniqueName;                               // appkit/nspasteboard/withuniquename()
- (NSString*)stringForType:(NSPasteboardType)dataType;                   // appkit/nspasteboard/string(fortype:)
- (NSInteger)clearContents;                                              // appkit/nspasteboard/clearcontents()
- (BOOL)setString:(NSString*)string forType:(NSPasteboardType)dataType;  // appkit/nspasteboard/setstring(_:fortype:)
- (void)releaseGlobally;                                                 // appkit/nspasteboard/releaseglobally()
@end

@interface NSScreen : NSObject                                 // appkit/nsscreen
@property(class, readonly, copy) NSArray<NSScreen*>* screens;  // appkit/nsscreen/screens
@property(class, readonly, strong) NSScreen* mainScreen;       // appkit/nsscreen/main
@property(readonly) NSRect frame;                              // appkit/nsscreen/frame
@property(readonly) NSRect visibleFrame;                       // appkit/nsscreen/visibleframe
@end

@interface NSEvent : NSObject                                     // appkit/nsevent
+ (NSEvent*)eventWithCGEvent:(CGEventRef)cgEvent;                 // appkit/nsevent/init(cgevent:)-4igjn
@property(readonly, copy) NSString* charactersIgnoringModifiers;  // appkit/nsevent/charactersignoringmodifiers
@end

@interface NSImage : NSObject  // appkit/nsimage
+ (instancetype)imageWithSystemSymbolName:(NSString*)name
                 accessibilityDescription:
                     (NSString*)description;  // appkit/nsimage/init(systemsymbolname:accessibilitydescription:)
@end

@class NSMenu;
@interface NSMenuItem : NSObject  // appkit/nsmenuitem
+ (NSMenuItem*)separatorItem;     // appkit/nsmenuitem/separator()
- (instancetype)initWithTitle:(NSString*)string
                       action:(SEL)selector
                keyEquivalent:(NSString*)charCode;               // appkit/nsmenuitem/init(title:action:keyequivalent:)
@property(copy) NSString* title;                                 // appkit/nsmenuitem/title
@property(weak) id target;                                       // appkit/nsmenuitem/target
@property SEL action;                                            // appkit/nsmenuitem/action
@property NSControlStateValue state;                             // appkit/nsmenuitem/state
@property(getter=isEnabled) BOOL enabled;                        // appkit/nsmenuitem/isenabled
@property(strong) id representedObject;                          // appkit/nsmenuitem/representedobject
@property(strong) NSMenu* submenu;                               // appkit/nsmenuitem/submenu
@property(copy) NSString* keyEquivalent;                         // appkit/nsmenuitem/keyequivalent
@property(readonly, getter=isSeparatorItem) BOOL separatorItem;  // appkit/nsmenuitem/isseparatoritem
@end

@protocol NSMenuDelegate <NSObject>  // appkit/nsmenudelegate
@optional
- (void)menuNeedsUpdate:(NSMenu*)menu;  // appkit/nsmenudelegate/menuneedsupdate(_:)
@end

@interface NSMenu : NSObject                      // appkit/nsmenu
- (instancetype)initWithTitle:(NSString*)title;   // appkit/nsmenu/init(title:)
- (void)addItem:(NSMenuItem*)newItem;             // appkit/nsmenu/additem(_:)
- (void)removeAllItems;                           // appkit/nsmenu/removeallitems()
@property BOOL autoenablesItems;                  // appkit/nsmenu/autoenablesitems
@property(weak) id<NSMenuDelegate> delegate;      // appkit/nsmenu/delegate
@property(copy) NSArray<NSMenuItem*>* itemArray;  // appkit/nsmenu/items
@end

// ------------------------------------------------ windows, views, controls
typedef CGSize NSSize;  // foundation/nssize
typedef struct {        // foundation/nsedgeinsets
  CGFloat top;
  CGFloat left;
  CGFloat bottom;
  CGFloat right;
} NSEdgeInsets;
typedef NSUInteger NSWindowStyleMask;  // appkit/nswindow/stylemask-swift.struct
enum : NSUInteger {
  NSWindowStyleMaskTitled = 1 << 0,    // appkit/nswindow/stylemask-swift.struct/titled
  NSWindowStyleMaskClosable = 1 << 1,  // appkit/nswindow/stylemask-swift.struct/closable
};
enum NSBackingStoreType : NSUInteger {  // appkit/nswindow/backingstoretype
  NSBackingStoreBuffered = 2,           // appkit/nswindow/backingstoretype/buffered
};
enum NSUserInterfaceLayoutOrientation : NSInteger {  // appkit/nsuserinterfacelayoutorientation
  NSUserInterfaceLayoutOrientationHorizontal = 0,    // appkit/nsuserinterfacelayoutorientation/horizontal
  NSUserInterfaceLayoutOrientationVertical = 1,      // appkit/nsuserinterfacelayoutorientation/vertical
};
enum NSLayoutAttribute : NSInteger {  // appkit/nslayoutconstraint/attribute
  NSLayoutAttributeLeading = 5,       // appkit/nslayoutconstraint/attribute/leading
};
enum NSBoxType : NSUInteger {  // appkit/nsbox/boxtype-swift.enum
  NSBoxSeparator = 2,          // appkit/nsbox/boxtype-swift.enum/separator
};

@interface NSView : NSObject                      // appkit/nsview
- (instancetype)initWithFrame:(NSRect)frameRect;  // appkit/nsview/init(frame:)
@property(readonly) NSSize fittingSize;           // appkit/nsview/fittingsize
@end

@interface NSControl : NSView              // appkit/nscontrol
@property(getter=isEnabled) BOOL enabled;  // appkit/nscontrol/isenabled
@end

@interface NSButton : NSControl  // appkit/nsbutton
+ (instancetype)buttonWithTitle:(NSString*)title
                         target:(id)target
                         action:(SEL)action;  // appkit/nsbutton/init(title:target:action:)
+ (instancetype)checkboxWithTitle:(NSString*)title
                           target:(id)target
                           action:(SEL)action;  // appkit/nsbutton/init(checkboxwithtitle:target:action:)
@property NSControlStateValue state;            // appkit/nsbutton/state
@end

@interface NSPopUpButton : NSButton                                      // appkit/nspopupbutton
- (instancetype)initWithFrame:(NSRect)buttonFrame pullsDown:(BOOL)flag;  // appkit/nspopupbutton/init(frame:pullsdown:)
@property(strong) NSMenu* menu;                                          // appkit/nspopupbutton/menu
- (void)selectItemAtIndex:(NSInteger)index;                              // appkit/nspopupbutton/selectitem(at:)
@end

@interface NSTextField : NSControl                               // appkit/nstextfield
+ (instancetype)labelWithString:(NSString*)stringValue;          // appkit/nstextfield/init(labelwithstring:)
+ (instancetype)wrappingLabelWithString:(NSString*)stringValue;  // appkit/nstextfield/init(wrappinglabelwithstring:)
@property CGFloat preferredMaxLayoutWidth;                       // appkit/nstextfield/preferredmaxlayoutwidth
@end

typedef CGFloat NSFontWeight;                       // appkit/nsfont/weight
extern "C" const NSFontWeight NSFontWeightRegular;  // appkit/nsfont/weight/regular
@interface NSFont : NSObject                        // appkit/nsfont
+ (NSFont*)monospacedSystemFontOfSize:(CGFloat)fontSize
                               weight:(NSFontWeight)weight;  // appkit/nsfont/monospacedsystemfont(ofsize:weight:)
@end

// NSText's properties, which NSTextView inherits, are declared on it here.
@interface NSTextView : NSView               // appkit/nstextview
@property(copy) NSString* string;            // appkit/nstext/string
@property(getter=isEditable) BOOL editable;  // appkit/nstext/iseditable
@property(strong) NSFont* font;              // appkit/nstext/font
@end

@interface NSScrollView : NSView         // appkit/nsscrollview
@property(strong) NSView* documentView;  // appkit/nsscrollview/documentview
@property BOOL hasVerticalScroller;      // appkit/nsscrollview/hasverticalscroller
@end

@interface NSBox : NSView     // appkit/nsbox
@property NSBoxType boxType;  // appkit/nsbox/boxtype-swift.property
@end

@interface NSStackView : NSView                               // appkit/nsstackview
+ (instancetype)stackViewWithViews:(NSArray<NSView*>*)views;  // appkit/nsstackview/init(views:)
@property NSUserInterfaceLayoutOrientation orientation;       // appkit/nsstackview/orientation
@property NSLayoutAttribute alignment;                        // appkit/nsstackview/alignment
@property CGFloat spacing;                                    // appkit/nsstackview/spacing
@property NSEdgeInsets edgeInsets;                            // appkit/nsstackview/edgeinsets
@end

@protocol NSWindowDelegate <NSObject>  // appkit/nswindowdelegate
@optional
- (void)windowDidBecomeKey:(NSNotification*)notification;  // appkit/nswindowdelegate/windowdidbecomekey(_:)
@end

@interface NSWindow : NSObject  // appkit/nswindow
- (instancetype)initWithContentRect:(NSRect)contentRect
                          styleMask:(NSWindowStyleMask)style
                            backing:(NSBackingStoreType)backingStoreType
                              defer:(BOOL)flag;  // appkit/nswindow/init(contentrect:stylemask:backing:defer:)
@property(copy) NSString* title;                 // appkit/nswindow/title
@property(strong) NSView* contentView;           // appkit/nswindow/contentview
@property(weak) id<NSWindowDelegate> delegate;   // appkit/nswindow/delegate
@property(getter=isReleasedWhenClosed) BOOL releasedWhenClosed;  // appkit/nswindow/isreleasedwhenclosed
- (void)setContentSize:(NSSize)size;                             // appkit/nswindow/setcontentsize(_:)
- (void)center;                                                  // appkit/nswindow/center()
- (void)makeKeyAndOrderFront:(id)sender;                         // appkit/nswindow/makekeyandorderfront(_:)
@end

@interface NSStatusBarButton : NSObject  // appkit/nsstatusbarbutton
@property(strong) NSImage* image;        // appkit/nsbutton/image
@end

@interface NSStatusItem : NSObject                      // appkit/nsstatusitem
@property(readonly, strong) NSStatusBarButton* button;  // appkit/nsstatusitem/button
@property(strong) NSMenu* menu;                         // appkit/nsstatusitem/menu
@end

@interface NSStatusBar : NSObject                                 // appkit/nsstatusbar
@property(class, readonly, strong) NSStatusBar* systemStatusBar;  // appkit/nsstatusbar/system
- (NSStatusItem*)statusItemWithLength:(CGFloat)length;            // appkit/nsstatusbar/statusitem(withlength:)
@end

// ========================================================= ServiceManagement
enum SMAppServiceStatus : NSInteger {  // servicemanagement/smappservice/status-swift.enum
  SMAppServiceStatusNotRegistered = 0,
  SMAppServiceStatusEnabled = 1,
  SMAppServiceStatusRequiresApproval = 2,
  SMAppServiceStatusNotFound = 3,
};
@interface SMAppService : NSObject                        // servicemanagement/smappservice
@property(class, readonly) SMAppService* mainAppService;  // servicemanagement/smappservice/mainapp
@property(readonly) SMAppServiceStatus status;            // servicemanagement/smappservice/status-swift.property
- (BOOL)registerAndReturnError:(NSError**)error;          // servicemanagement/smappservice/register()
- (BOOL)unregisterAndReturnError:(NSError**)error;        // servicemanagement/smappservice/unregister()
+ (void)openSystemSettingsLoginItems;  // servicemanagement/smappservice/opensystemsettingsloginitems()
@end

// ===================================================================== OSLog
enum OSLogStoreScope : NSInteger {         // oslog/oslogstore/scope
  OSLogStoreSystem = 0,                    // oslog/oslogstore/scope/system
  OSLogStoreCurrentProcessIdentifier = 1,  // oslog/oslogstore/scope/currentprocessidentifier
};
typedef NSUInteger OSLogEnumeratorOptions;  // oslog/oslogenumerator/options
enum OSLogEntryLogLevel : NSInteger {       // oslog/oslogentrylog/level-swift.enum
  OSLogEntryLogLevelUndefined = 0,          // oslog/oslogentrylog/level-swift.enum/undefined
  OSLogEntryLogLevelDebug = 1,              // oslog/oslogentrylog/level-swift.enum/debug
  OSLogEntryLogLevelInfo = 2,               // oslog/oslogentrylog/level-swift.enum/info
  OSLogEntryLogLevelNotice = 3,             // oslog/oslogentrylog/level-swift.enum/notice
  OSLogEntryLogLevelError = 4,              // oslog/oslogentrylog/level-swift.enum/error
  OSLogEntryLogLevelFault = 5,              // oslog/oslogentrylog/level-swift.enum/fault
};
@interface OSLogPosition : NSObject  // oslog/oslogposition
@end
@interface OSLogEnumerator : NSEnumerator  // oslog/oslogenumerator
@end
@interface OSLogEntry : NSObject                      // oslog/oslogentry
@property(readonly, copy) NSString* composedMessage;  // oslog/oslogentry/composedmessage
@end
@interface OSLogEntryLog : OSLogEntry          // oslog/oslogentrylog
@property(readonly) OSLogEntryLogLevel level;  // oslog/oslogentrylog/level-swift.property
@end
@interface OSLogStore : NSObject                                               // oslog/oslogstore
+ (instancetype)storeWithScope:(OSLogStoreScope)scope error:(NSError**)error;  // oslog/oslogstore/init(scope:)
- (OSLogEnumerator*)entriesEnumeratorWithOptions:(OSLogEnumeratorOptions)options
                                        position:(OSLogPosition*)position
                                       predicate:(NSPredicate*)predicate
                                           error:(NSError**)error;  // oslog/oslogstore/getentries(with:at:matching:)
@end

// ============ the stand-in reader
// What the lane's stand-in reader (tools/lane/standin) uses beyond the
// back end: its windows, views and accessibility elements, its events,
// Launch Services, a signal source and a run-loop observer. All of it is
// older than macOS 13.0.

// ---------------------------------------------------------------- Foundation
typedef struct _NSRange {  // foundation/nsrange
  NSUInteger location;
  NSUInteger length;
} NSRange;
typedef CGPoint NSPoint;                  // foundation/nspoint
typedef double NSTimeInterval;            // foundation/timeinterval
typedef NSString* NSAttributedStringKey;  // foundation/nsattributedstring/key

@interface NSString (StandInReader)
+ (instancetype)stringWithUTF8String:(const char*)nullTerminatedCString;  // foundation/nsstring/init(utf8string:)
- (void)drawInRect:(NSRect)rect
    withAttributes:(NSDictionary<NSAttributedStringKey, id>*)attrs;  // foundation/nsstring/draw(in:withattributes:)
@end
@interface NSURL (StandInReader)
@property(readonly, copy) NSString* path;  // foundation/nsurl/path
@end
@interface NSBundle (StandInReader)
@property(readonly, copy) NSURL* bundleURL;  // foundation/bundle/bundleurl
@end
@interface NSProcessInfo (StandInReader)
@property(readonly) int processIdentifier;  // foundation/processinfo/processidentifier
@end
@interface NSNotification (StandInReader)
@property(readonly, retain) id object;  // foundation/nsnotification/object
@end

@interface NSTask : NSObject  // foundation/process
+ (NSTask*)launchedTaskWithExecutableURL:(NSURL*)url
                               arguments:(NSArray<NSString*>*)arguments
                                   error:(NSError**)error
                      terminationHandler:
                          (void (^)(NSTask*))
                              terminationHandler;  // foundation/process/run(_:arguments:terminationhandler:)
- (void)waitUntilExit;                             // foundation/process/waituntilexit()
@property(readonly) int terminationStatus;         // foundation/process/terminationstatus
@end

// ------------------------------------------------------------ CoreFoundation
typedef struct __CFRunLoopObserver* CFRunLoopObserverRef;  // corefoundation/cfrunloopobserver
typedef CFOptionFlags CFRunLoopActivity;                   // corefoundation/cfrunloopactivity
enum : CFRunLoopActivity {
  kCFRunLoopBeforeSources = 1UL << 2,  // corefoundation/cfrunloopactivity/beforesources
  kCFRunLoopAfterWaiting = 1UL << 6,   // corefoundation/cfrunloopactivity/afterwaiting
};
extern "C" {
CFRunLoopObserverRef CFRunLoopObserverCreateWithHandler(
    CFAllocatorRef allocator, CFOptionFlags activities, Boolean repeats, CFIndex order,
    void (^block)(CFRunLoopObserverRef observer,
                  CFRunLoopActivity activity));  // corefoundation/cfrunloopobservercreatewithhandler(_:_:_:_:_:)
void CFRunLoopAddObserver(CFRunLoopRef rl, CFRunLoopObserverRef observer,
                          CFRunLoopMode mode);  // corefoundation/cfrunloopaddobserver(_:_:_:)
}

// ------------------------------------------------------------ Launch Services
typedef SInt32 OSStatus;                                              // kernel/osstatus
extern "C" OSStatus LSRegisterURL(CFURLRef inURL, Boolean inUpdate);  // coreservices/1446350-lsregisterurl

// ------------------------------------------------------------------ dispatch
@protocol OS_dispatch_object <NSObject>
@end
typedef NSObject<OS_dispatch_object>* dispatch_object_t;  // dispatch/dispatch_object_t
@protocol OS_dispatch_source <OS_dispatch_object>
@end
typedef NSObject<OS_dispatch_source>* dispatch_source_t;              // dispatch/dispatch_source_t
typedef const struct dispatch_source_type_s* dispatch_source_type_t;  // dispatch/dispatch_source_type_t
extern "C" {
extern const struct dispatch_source_type_s _dispatch_source_type_signal;
#define DISPATCH_SOURCE_TYPE_SIGNAL (&_dispatch_source_type_signal)  // dispatch/dispatch_source_type_signal
dispatch_source_t dispatch_source_create(dispatch_source_type_t type, uintptr_t handle, uintptr_t mask,
                                         dispatch_queue_t queue);  // dispatch/dispatch_source_create
void dispatch_source_set_event_handler(dispatch_source_t source,
                                       dispatch_block_t handler);  // dispatch/dispatch_source_set_event_handler
void dispatch_resume(dispatch_object_t object);                    // dispatch/dispatch_resume
void dispatch_after(dispatch_time_t when, dispatch_queue_t queue, dispatch_block_t block);  // dispatch/dispatch_after
}

// -------------------------------------------------------------------- AppKit
enum : NSUInteger {
  NSWindowStyleMaskMiniaturizable = 1 << 2,  // appkit/nswindow/stylemask-swift.struct/miniaturizable
  NSWindowStyleMaskResizable = 1 << 3,       // appkit/nswindow/stylemask-swift.struct/resizable
};
typedef NSUInteger NSWindowCollectionBehavior;  // appkit/nswindow/collectionbehavior-swift.struct
enum : NSWindowCollectionBehavior {
  NSWindowCollectionBehaviorFullScreenPrimary =
      1 << 7,  // appkit/nswindow/collectionbehavior-swift.struct/fullscreenprimary
};
enum NSEventType : NSUInteger {  // appkit/nsevent/eventtype
  NSEventTypeLeftMouseDown = 1,  // appkit/nsevent/eventtype/leftmousedown
  NSEventTypeLeftMouseUp = 2,    // appkit/nsevent/eventtype/leftmouseup
  NSEventTypeKeyDown = 10,       // appkit/nsevent/eventtype/keydown
};
typedef NSUInteger NSEventModifierFlags;  // appkit/nsevent/modifierflags-swift.struct
enum : NSEventModifierFlags {
  NSEventModifierFlagCapsLock = 1 << 16,  // appkit/nsevent/modifierflags-swift.struct/capslock
  NSEventModifierFlagShift = 1 << 17,     // appkit/nsevent/modifierflags-swift.struct/shift
  NSEventModifierFlagControl = 1 << 18,   // appkit/nsevent/modifierflags-swift.struct/control
  NSEventModifierFlagOption = 1 << 19,    // appkit/nsevent/modifierflags-swift.struct/option
  NSEventModifierFlagCommand = 1 << 20,   // appkit/nsevent/modifierflags-swift.struct/command
  NSEventModifierFlagFunction = 1 << 23,  // appkit/nsevent/modifierflags-swift.struct/function
};

@interface NSEvent (StandInReader)
@property(readonly) NSEventType type;                    // appkit/nsevent/type
@property(readonly) NSEventModifierFlags modifierFlags;  // appkit/nsevent/modifierflags-swift.property
@property(readonly) NSTimeInterval timestamp;            // appkit/nsevent/timestamp
@property(readonly, copy) NSString* characters;          // appkit/nsevent/characters
@property(readonly) CGEventRef CGEvent;                  // appkit/nsevent/cgevent
@end
@interface NSApplication (StandInReader)
- (void)sendEvent:(NSEvent*)event;   // appkit/nsapplication/sendevent(_:)
- (void)terminate:(id)sender;        // appkit/nsapplication/terminate(_:)
@property(strong) NSMenu* mainMenu;  // appkit/nsapplication/mainmenu
@end
@interface NSWorkspace (StandInReader)
@property(readonly, copy)
    NSArray<NSRunningApplication*>* runningApplications;  // appkit/nsworkspace/runningapplications
@end
@interface NSWindow (StandInReader)
@property(readonly) NSRect frame;                         // appkit/nswindow/frame
- (void)setFrame:(NSRect)frameRect display:(BOOL)flag;    // appkit/nswindow/setframe(_:display:)
@property NSWindowCollectionBehavior collectionBehavior;  // appkit/nswindow/collectionbehavior-swift.property
- (void)toggleFullScreen:(id)sender;                      // appkit/nswindow/togglefullscreen(_:)
@end
@interface NSView (StandInReader)
@property NSRect frame;                              // appkit/nsview/frame
@property(readonly, getter=isFlipped) BOOL flipped;  // appkit/nsview/isflipped
@property BOOL needsDisplay;                         // appkit/nsview/needsdisplay
- (void)drawRect:(NSRect)dirtyRect;                  // appkit/nsview/draw(_:)
@end

// ------------------------------------------------------------- accessibility
typedef NSString* NSAccessibilityRole;              // appkit/nsaccessibility/role
typedef NSString* NSAccessibilitySubrole;           // appkit/nsaccessibility/subrole
typedef NSString* NSAccessibilityNotificationName;  // appkit/nsaccessibility/notification
@protocol NSAccessibility <NSObject>                // appkit/nsaccessibility-c.protocol
@property(getter=isAccessibilityElement)
    BOOL accessibilityElement;        // appkit/nsaccessibility-c.protocol/accessibilityelement
@property NSRect accessibilityFrame;  // appkit/nsaccessibility-c.protocol/accessibilityframe
@property(getter=isAccessibilityFocused)
    BOOL accessibilityFocused;                      // appkit/nsaccessibility-c.protocol/accessibilityfocused
@property(weak) id accessibilityWindow;             // appkit/nsaccessibility-c.protocol/accessibilitywindow
@property(weak) id accessibilityTopLevelUIElement;  // appkit/nsaccessibility-c.protocol/accessibilitytopleveluielement
@property(weak) id accessibilityParent;             // appkit/nsaccessibility-c.protocol/accessibilityparent
@property(copy) NSAccessibilityRole accessibilityRole;        // appkit/nsaccessibility-c.protocol/accessibilityrole
@property(copy) NSAccessibilitySubrole accessibilitySubrole;  // appkit/nsaccessibility-c.protocol/accessibilitysubrole
@property(copy) NSString* accessibilityTitle;                 // appkit/nsaccessibility-c.protocol/accessibilitytitle
@property(copy) NSString* accessibilityLabel;                 // appkit/nsaccessibility-c.protocol/accessibilitylabel
@property(strong) id accessibilityValue;                      // appkit/nsaccessibility-c.protocol/accessibilityvalue
@property(copy) NSArray* accessibilityChildren;               // appkit/nsaccessibility-c.protocol/accessibilitychildren
@property(copy) NSURL* accessibilityURL;                      // appkit/nsaccessibility-c.protocol/accessibilityurl
@property NSRange accessibilitySelectedTextRange;  // appkit/nsaccessibility-c.protocol/accessibilityselectedtextrange
@property(getter=isAccessibilityMain) BOOL accessibilityMain;  // appkit/nsaccessibility-c.protocol/accessibilitymain
@property(copy) NSString* accessibilityIdentifier;  // appkit/nsaccessibility-c.protocol/accessibilityidentifier
@property(strong) id
    accessibilityApplicationFocusedUIElement;  // appkit/nsaccessibility-c.protocol/accessibilityapplicationfocuseduielement
- (NSRect)accessibilityFrameForRange:(NSRange)range;  // appkit/nsaccessibility-c.protocol/accessibilityframe(for:)
- (BOOL)accessibilityPerformPress;                    // appkit/nsaccessibility-c.protocol/accessibilityperformpress()
- (BOOL)accessibilityPerformRaise;                    // appkit/nsaccessibility-c.protocol/accessibilityperformraise()
@end
@interface NSObject (NSAccessibility)
- (id)accessibilityHitTest:(NSPoint)point;  // objectivec/nsobject-swift.class/accessibilityhittest(_:)
@property(readonly, strong)
    id accessibilityFocusedUIElement;  // objectivec/nsobject-swift.class/accessibilityfocuseduielement
@end
@interface NSAccessibilityElement : NSObject <NSAccessibility>  // appkit/nsaccessibilityelement
@end
@interface NSView (NSAccessibility) <NSAccessibility>  // appkit/nsview (conforms to NSAccessibility)
@end
@interface NSWindow (NSAccessibility) <NSAccessibility>  // appkit/nswindow (conforms to NSAccessibility)
@end
@interface NSApplication (NSAccessibility) <NSAccessibility>  // appkit/nsapplication (conforms to NSAccessibility)
@end
extern "C" {
void NSAccessibilityPostNotification(
    id element, NSAccessibilityNotificationName notification);  // appkit/nsaccessibilitypostnotification(_:_:)
extern const NSAccessibilityNotificationName
    NSAccessibilityCreatedNotification;  // appkit/nsaccessibility/notification/created
extern const NSAccessibilityNotificationName
    NSAccessibilityUIElementDestroyedNotification;  // appkit/nsaccessibility/notification/uielementdestroyed
extern const NSAccessibilityNotificationName
    NSAccessibilityFocusedUIElementChangedNotification;  // appkit/nsaccessibility/notification/focuseduielementchanged
}
// ============ the lane runner
// What tools/lane/mac adds: the list of the session's event taps (whether
// Orsolin's is up, without asking the program), the menu bar of status
// items, and the action that closes a menu left open.
extern "C" {
enum CGError : int32_t {  // coregraphics/cgerror
  kCGErrorSuccess = 0,    // coregraphics/cgerror/success
};
struct __CGEventTapInformation {  // coregraphics/cgeventtapinformation
  uint32_t eventTapID;
  CGEventTapLocation tapPoint;
  CGEventTapOptions options;
  CGEventMask eventsOfInterest;
  pid_t tappingProcess;
  pid_t processBeingTapped;
  bool enabled;
  float minUsecLatency;
  float avgUsecLatency;
  float maxUsecLatency;
};
typedef struct __CGEventTapInformation CGEventTapInformation;  // coregraphics/cgeventtapinformation
CGError CGGetEventTapList(uint32_t maxNumberOfTaps, CGEventTapInformation* tapList,
                          uint32_t* eventTapCount);  // coregraphics/cggeteventtaplist(_:_:_:)
}  // extern "C"
#define kAXExtrasMenuBarAttribute CFSTR("AXExtrasMenuBar")  // applicationservices/kaxextrasmenubarattribute
#define kAXCancelAction CFSTR("AXCancel")                   // applicationservices/kaxcancelaction
