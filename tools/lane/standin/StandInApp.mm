#include "tools/lane/standin/StandInApp.h"

#include <chrono>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/AXNames.h"
#include "platform/macos/MacPorts.h"
#include "platform/macos/NewerInterfaces.h"

// Qualified: Carbon's QuickDraw names a Rect of its own in the global namespace.
using LaneRect = orsolin::lane::Rect;
using orsolin::lane::StandInChange;
using orsolin::lane::StandInChanges;
using orsolin::lane::StandInElement;
using orsolin::lane::StandInTree;
using Record = nlohmann::ordered_json;

namespace {

using orsolin::macos::nsString;
// No string is an empty text.
std::string fromNS(NSString* text) { return orsolin::macos::text(text).value_or(""); }

// Accessibility coordinates (origin top-left of the primary screen, y down)
// and the screen coordinates of AppKit (origin bottom-left, y up).
CGFloat primaryScreenHeight() {
  NSArray<NSScreen*>* screens = NSScreen.screens;
  return screens.count > 0 ? screens[0].frame.size.height : 0;
}
NSRect toScreen(const LaneRect& r) {
  return CGRectMake(r.minX(), primaryScreenHeight() - r.maxY(), r.width(), r.height());
}
LaneRect fromScreen(NSRect r) {
  return LaneRect(r.origin.x, primaryScreenHeight() - r.origin.y - r.size.height, r.size.width, r.size.height);
}
Record frameJson(const LaneRect& r) { return Record::array({r.minX(), r.minY(), r.width(), r.height()}); }

// The deepest node under a point, later siblings first (they are drawn
// above the earlier ones).
const StandInElement* hit(const StandInElement& node, double x, double y) {
  for (auto it = node.children.rbegin(); it != node.children.rend(); ++it) {
    if (const StandInElement* found = hit(*it, x, y)) return found;
  }
  if (node.frame && orsolin::platform::rectContainsPoint(*node.frame, orsolin::platform::Point{x, y})) return &node;
  return nullptr;
}

// The names the records give input events and modifiers.
struct EventName {
  NSEventType type;
  const char* name;
};
constexpr EventName kEventNames[] = {
    {NSEventTypeLeftMouseDown, "leftMouseDown"},
    {NSEventTypeLeftMouseUp, "leftMouseUp"},
    {NSEventTypeKeyDown, "keyDown"},
};
struct ModifierName {
  NSEventModifierFlags flag;
  const char* name;
};
constexpr ModifierName kModifierNames[] = {
    {NSEventModifierFlagCapsLock, "capslock"}, {NSEventModifierFlagShift, "shift"},
    {NSEventModifierFlagControl, "control"},   {NSEventModifierFlagOption, "option"},
    {NSEventModifierFlagCommand, "command"},   {NSEventModifierFlagFunction, "fn"},
};

}  // namespace

@class ORSStandInElement;

@interface ORSStandInReader ()
- (const StandInElement*)node:(const std::string&)name;
- (NSArray*)elementsFor:(const std::vector<StandInElement>&)nodes parent:(id)parent;
- (id)objectFor:(const std::string&)name;
- (id)hitTest:(NSPoint)point inWindow:(const std::string&)window;
- (id)focusedObject;
- (id)windowObjectOf:(const std::string&)name;
- (BOOL)press:(const std::string&)name action:(const char*)action;
- (void)record:(Record)record;
- (void)answer;
@end

// ---------------------------------------------------------------- elements

// One node of a window's content: every answer is read from the model when
// asked, after the reader's cost for a question.
@interface ORSStandInElement : NSAccessibilityElement
@property(nonatomic, readonly) std::string name;
- (instancetype)initWithName:(std::string)name reader:(ORSStandInReader*)reader;
@end

@implementation ORSStandInElement {
  std::string _name;
  __weak ORSStandInReader* _reader;
}

- (instancetype)initWithName:(std::string)name reader:(ORSStandInReader*)reader {
  if ((self = [super init])) {
    _name = std::move(name);
    _reader = reader;
  }
  return self;
}

- (std::string)name {
  return _name;
}

- (const StandInElement*)asked {
  ORSStandInReader* reader = _reader;
  [reader answer];
  return [reader node:_name];
}

- (BOOL)isAccessibilityElement {
  return YES;
}
- (NSAccessibilityRole)accessibilityRole {
  const StandInElement* node = [self asked];
  return node ? nsString(node->role) : nil;
}
- (NSAccessibilitySubrole)accessibilitySubrole {
  const StandInElement* node = [self asked];
  return node && node->subrole ? nsString(*node->subrole) : nil;
}
- (NSString*)accessibilityTitle {
  const StandInElement* node = [self asked];
  return node && node->title ? nsString(*node->title) : nil;
}
// "AXDescription".
- (NSString*)accessibilityLabel {
  const StandInElement* node = [self asked];
  return node && node->description ? nsString(*node->description) : nil;
}
- (id)accessibilityValue {
  const StandInElement* node = [self asked];
  return node && node->value ? nsString(*node->value) : nil;
}
- (NSURL*)accessibilityURL {
  const StandInElement* node = [self asked];
  return node && node->url ? [NSURL URLWithString:nsString(*node->url)] : nil;
}
- (NSRect)accessibilityFrame {
  const StandInElement* node = [self asked];
  return node && node->frame ? toScreen(*node->frame) : CGRectMake(0, 0, 0, 0);
}
- (BOOL)isAccessibilityFocused {
  const StandInElement* node = [self asked];
  return node && node->focused && *node->focused;
}
- (NSRange)accessibilitySelectedTextRange {
  const StandInElement* node = [self asked];
  NSRange range{0, 0};
  if (node && node->selectedRange) {
    range.location = static_cast<NSUInteger>(node->selectedRange->location);
    range.length = static_cast<NSUInteger>(node->selectedRange->length);
  }
  return range;
}
- (NSArray*)accessibilityChildren {
  ORSStandInReader* reader = _reader;
  const StandInElement* node = [self asked];
  return node ? [reader elementsFor:node->children parent:self] : nil;
}
- (NSString*)accessibilityIdentifier {
  return nsString(_name);
}
// "AXWindow" and "AXTopLevelUIElement": the window that holds the node.
- (id)accessibilityWindow {
  ORSStandInReader* reader = _reader;
  [reader answer];
  return [reader windowObjectOf:_name];
}
- (id)accessibilityTopLevelUIElement {
  ORSStandInReader* reader = _reader;
  [reader answer];
  return [reader windowObjectOf:_name];
}
// "AXBoundsForRange".
- (NSRect)accessibilityFrameForRange:(NSRange)range {
  const StandInElement* node = [self asked];
  if (!node) return CGRectMake(0, 0, 0, 0);
  auto bounds = node->boundsForRange(
      orsolin::lane::CFRange{static_cast<std::int64_t>(range.location), static_cast<std::int64_t>(range.length)});
  return bounds ? toScreen(*bounds) : CGRectMake(0, 0, 0, 0);
}
- (id)accessibilityHitTest:(NSPoint)point {
  const StandInElement* node = [self asked];
  ORSStandInReader* reader = _reader;
  if (!node) return nil;
  const double y = primaryScreenHeight() - point.y;
  const StandInElement* found = hit(*node, point.x, y);
  return found ? [reader objectFor:found->name] : self;
}
- (BOOL)accessibilityPerformPress {
  ORSStandInReader* reader = _reader;
  [reader answer];
  return [reader press:_name action:"AXPress"];
}
- (void)setAccessibilityFocused:(BOOL)focused {
  ORSStandInReader* reader = _reader;
  [reader record:Record{{"kind", "set"}, {"element", _name}, {"attribute", "AXFocused"}, {"value", focused == YES}}];
}
- (void)setAccessibilityValue:(id)value {
  ORSStandInReader* reader = _reader;
  Record v = nullptr;
  if ([value isKindOfClass:[NSString class]]) v = fromNS(static_cast<NSString*>(value));
  [reader record:Record{{"kind", "set"}, {"element", _name}, {"attribute", "AXValue"}, {"value", v}}];
}
- (void)setAccessibilitySelectedTextRange:(NSRange)range {
  ORSStandInReader* reader = _reader;
  [reader record:Record{{"kind", "set"},
                        {"element", _name},
                        {"attribute", "AXSelectedTextRange"},
                        {"value", Record::array({range.location, range.length})}}];
}

@end

// ----------------------------------------------------------------- windows

// A window of the reader: AppKit answers for the window itself (its title,
// frame, main and full-screen state, moves and resizes); its children are
// the model's.
@interface ORSStandInWindow : NSWindow
@property(nonatomic) std::string name;
@property(nonatomic, weak) ORSStandInReader* reader;
@end

@implementation ORSStandInWindow {
  std::string _name;
  __weak ORSStandInReader* _reader;
}
@synthesize name = _name;
@synthesize reader = _reader;

- (NSArray*)accessibilityChildren {
  ORSStandInReader* reader = _reader;
  [reader answer];
  const StandInElement* node = [reader node:_name];
  return node ? [reader elementsFor:node->children parent:self] : nil;
}
- (NSAccessibilitySubrole)accessibilitySubrole {
  ORSStandInReader* reader = _reader;
  [reader answer];
  const StandInElement* node = [reader node:_name];
  return node && node->subrole ? nsString(*node->subrole) : nil;
}
- (NSString*)accessibilityIdentifier {
  return nsString(_name);
}
- (id)accessibilityHitTest:(NSPoint)point {
  ORSStandInReader* reader = _reader;
  [reader answer];
  id found = [reader hitTest:point inWindow:_name];
  return found ? found : [super accessibilityHitTest:point];
}
- (BOOL)accessibilityPerformRaise {
  ORSStandInReader* reader = _reader;
  [reader answer];
  [reader press:_name action:"AXRaise"];
  return [super accessibilityPerformRaise];
}
- (void)setAccessibilityMain:(BOOL)main {
  ORSStandInReader* reader = _reader;
  [reader record:Record{{"kind", "set"}, {"element", _name}, {"attribute", "AXMain"}, {"value", main == YES}}];
  [super setAccessibilityMain:main];
}
- (void)setAccessibilityFocused:(BOOL)focused {
  ORSStandInReader* reader = _reader;
  [reader record:Record{{"kind", "set"}, {"element", _name}, {"attribute", "AXFocused"}, {"value", focused == YES}}];
  [super setAccessibilityFocused:focused];
}

@end

// What a window shows: the texts of its content where the model places
// them, so that a screenshot of the run can be read.
@interface ORSStandInView : NSView
@property(nonatomic, weak) ORSStandInReader* reader;
@property(nonatomic) std::string windowName;
@end

@implementation ORSStandInView {
  __weak ORSStandInReader* _reader;
  std::string _windowName;
}
@synthesize reader = _reader;
@synthesize windowName = _windowName;

- (BOOL)isFlipped {
  return YES;
}

// The view stands for nothing of the reader's own: the window lists the
// model's elements as its children, and a hit test lands on them.
- (BOOL)isAccessibilityElement {
  return NO;
}
- (id)accessibilityHitTest:(NSPoint)point {
  ORSStandInReader* reader = _reader;
  [reader answer];
  id found = [reader hitTest:point inWindow:_windowName];
  return found ? found : [super accessibilityHitTest:point];
}

- (void)drawRect:(NSRect)dirtyRect {
  (void)dirtyRect;
  ORSStandInReader* reader = _reader;
  const StandInElement* window = [reader node:_windowName];
  if (!window || !window->frame) return;
  // The view's top-left corner in accessibility coordinates.
  const double left = window->frame->minX();
  const double top = window->frame->maxY() - self.frame.size.height;
  auto draw = [&](auto& self_, const StandInElement& node) -> void {
    const auto& text = node.layoutText();
    if (text && node.frame && node.children.empty()) {
      NSRect box =
          CGRectMake(node.frame->minX() - left, node.frame->minY() - top, node.frame->width(), node.frame->height());
      [nsString(*text) drawInRect:box withAttributes:nil];
    }
    for (const auto& child : node.children) self_(self_, child);
  };
  draw(draw, *window);
}

@end

// --------------------------------------------------------------- the reader

@implementation ORSStandInReader {
  StandInTree _tree;
  std::FILE* _records;
  std::map<std::string, ORSStandInWindow*> _windows;
  std::map<std::string, ORSStandInElement*> _elements;
  double _start;
  bool _answered;  // the cost of the question being answered is paid
  bool _building;  // the windows are being made: AppKit's changes are not the reader's
  bool _finished;
}

- (instancetype)initWithTree:(StandInTree)tree records:(std::FILE*)records {
  if ((self = [super init])) {
    _tree = std::move(tree);
    _records = records;
    _start = orsolin::macos::uptimeSeconds();
    _answered = false;
    _building = false;
    _finished = false;
  }
  return self;
}

// ------------------------------------------------------------- records

- (void)record:(Record)record {
  if (!_records) return;
  Record line{{"t", orsolin::macos::uptimeSeconds()}};
  for (auto it = record.begin(); it != record.end(); ++it) line[it.key()] = it.value();
  const std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  std::fputs(text.c_str(), _records);
  std::fflush(_records);
}

- (void)recordEvent:(NSEvent*)event {
  const char* name = nullptr;
  for (const auto& entry : kEventNames) {
    if (entry.type == event.type) name = entry.name;
  }
  if (!name) return;
  // The event's place in global display coordinates, which are the
  // accessibility coordinates.
  const CGPoint where = CGEventGetLocation(event.CGEvent);
  Record modifiers = Record::array();
  for (const auto& entry : kModifierNames) {
    if ((event.modifierFlags & entry.flag) != 0) modifiers.push_back(entry.name);
  }
  Record record{{"kind", "event"}, {"event", name}, {"x", where.x}, {"y", where.y}};
  if (event.type == NSEventTypeKeyDown) record["characters"] = fromNS(event.characters);
  record["modifiers"] = std::move(modifiers);
  // NSEvent's time stamp counts seconds since the Mac started, on the same
  // clock as the records' times (the back end's uptime clock).
  record["stamp"] = event.timestamp;
  [self record:std::move(record)];
}

// ------------------------------------------------------- the cost to answer

// A question costs the reader's delay once, however many of its answers
// AppKit reads: every turn of the run loop serves one question.
- (void)answer {
  if (_answered) return;
  _answered = true;
  const double delay = _tree.costs.delayAt(orsolin::macos::uptimeSeconds() - _start);
  if (delay > 0) std::this_thread::sleep_for(std::chrono::duration<double>(delay));
}

- (void)watchRunLoopTurns {
  __weak ORSStandInReader* weakSelf = self;
  CFRunLoopObserverRef observer =
      CFRunLoopObserverCreateWithHandler(kCFAllocatorDefault, kCFRunLoopBeforeSources | kCFRunLoopAfterWaiting, true, 0,
                                         ^(CFRunLoopObserverRef, CFRunLoopActivity) {
                                           ORSStandInReader* reader = weakSelf;
                                           if (reader) reader->_answered = false;
                                         });
  CFRunLoopAddObserver(CFRunLoopGetMain(), observer, kCFRunLoopCommonModes);
  CFRelease(observer);
}

// ------------------------------------------------------------ the model

- (const StandInElement*)node:(const std::string&)name {
  return orsolin::lane::findElement(_tree, name);
}

- (id)objectFor:(const std::string&)name {
  if (auto w = _windows.find(name); w != _windows.end()) return w->second;
  auto& element = _elements[name];
  if (!element) element = [[ORSStandInElement alloc] initWithName:name reader:self];
  return element;
}

- (NSArray*)elementsFor:(const std::vector<StandInElement>&)nodes parent:(id)parent {
  NSMutableArray* list = [NSMutableArray arrayWithCapacity:nodes.size()];
  for (const auto& node : nodes) {
    ORSStandInElement* element = [self objectFor:node.name];
    element.accessibilityParent = parent;
    [list addObject:element];
  }
  return list;
}

- (id)windowObjectOf:(const std::string&)name {
  const StandInElement* window = orsolin::lane::windowOf(_tree, name);
  if (!window) return nil;
  auto found = _windows.find(window->name);
  return found != _windows.end() ? found->second : nil;
}

// The element with the keyboard focus in the model, if it has one.
- (id)focusedObject {
  [self answer];
  if (_tree.focusedElement.empty() || ![self node:_tree.focusedElement]) return nil;
  return [self objectFor:_tree.focusedElement];
}

- (id)hitTest:(NSPoint)point inWindow:(const std::string&)window {
  const StandInElement* node = [self node:window];
  if (!node) return nil;
  const double y = primaryScreenHeight() - point.y;
  for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) {
    if (const StandInElement* found = hit(*it, point.x, y)) return [self objectFor:found->name];
  }
  return nil;
}

// Elements of nodes that are gone answer nothing more; a node made again
// under the same name is a new element.
- (void)forgetRemovedElements {
  for (auto it = _elements.begin(); it != _elements.end();) {
    if ([self node:it->first]) {
      ++it;
    } else {
      NSAccessibilityPostNotification(it->second, NSAccessibilityUIElementDestroyedNotification);
      it = _elements.erase(it);
    }
  }
}

- (BOOL)press:(const std::string&)name action:(const char*)action {
  [self record:Record{{"kind", "press"}, {"element", name}, {"action", action}}];
  if (std::string_view(action) != orsolin::ax::kPress.name) return YES;
  const StandInElement* node = [self node:name];
  if (!node || !node->pressable) return NO;
  [self apply:orsolin::lane::press(_tree, name)];
  return YES;
}

// Carries out what the model says a change did: records, timers, windows.
- (void)apply:(const StandInChanges&)changes {
  using Kind = StandInChange::Kind;
  for (const auto& change : changes) {
    switch (change.kind) {
      case Kind::EditingStarted:
      case Kind::EditingEnded: {
        const bool editing = change.kind == Kind::EditingStarted;
        [self record:Record{{"kind", "editing"}, {"note", change.name}, {"editing", editing}}];
        if (editing) {
          NSAccessibilityPostNotification(NSApplication.sharedApplication,
                                          NSAccessibilityFocusedUIElementChangedNotification);
        }
        break;
      }
      case Kind::EditShownLater: {
        __weak ORSStandInReader* weakSelf = self;
        const std::string note = change.name;
        dispatch_after(dispatch_time(DISPATCH_TIME_NOW, static_cast<int64_t>(change.delay * NSEC_PER_SEC)),
                       dispatch_get_main_queue(), ^{
                         ORSStandInReader* reader = weakSelf;
                         if (reader) [reader apply:orsolin::lane::showEditButton(reader->_tree, note)];
                       });
        break;
      }
      case Kind::EditShown:
        NSAccessibilityPostNotification([self objectFor:change.name + ".edit"], NSAccessibilityCreatedNotification);
        break;
      case Kind::NewWindowLater: {
        __weak ORSStandInReader* weakSelf = self;
        dispatch_after(dispatch_time(DISPATCH_TIME_NOW, static_cast<int64_t>(change.delay * NSEC_PER_SEC)),
                       dispatch_get_main_queue(), ^{
                         ORSStandInReader* reader = weakSelf;
                         if (reader) [reader apply:orsolin::lane::openNewWindow(reader->_tree)];
                       });
        break;
      }
      case Kind::WindowOpened: {
        ORSStandInWindow* window = [self makeWindow:change.name];
        [self record:Record{{"kind", "window"},
                            {"window", change.name},
                            {"frame", frameJson(fromScreen(window.frame))},
                            {"opened", true}}];
        break;
      }
      case Kind::WindowClosed:
        [self record:Record{{"kind", "window"}, {"window", change.name}, {"opened", false}}];
        _windows.erase(change.name);
        break;
      case Kind::MainWindowChanged:
        if (auto w = _windows.find(change.name); w != _windows.end()) [w->second makeKeyAndOrderFront:nil];
        break;
      case Kind::MoreWithoutEdit:
      case Kind::EditPressed:
      case Kind::EditingResumed:
      case Kind::NewWindowNever: break;
    }
  }
  [self forgetRemovedElements];
  for (auto& [name, window] : _windows) window.contentView.needsDisplay = YES;
}

// ---------------------------------------------------------------- windows

- (ORSStandInWindow*)makeWindow:(const std::string&)name {
  const StandInElement* node = [self node:name];
  const NSRect frame = toScreen(node->frame.value_or(LaneRect(200, 100, 800, 600)));
  ORSStandInWindow* window =
      [[ORSStandInWindow alloc] initWithContentRect:frame
                                          styleMask:NSWindowStyleMaskTitled | NSWindowStyleMaskClosable |
                                                    NSWindowStyleMaskMiniaturizable | NSWindowStyleMaskResizable
                                            backing:NSBackingStoreBuffered
                                              defer:NO];
  window.name = name;
  window.reader = self;
  window.releasedWhenClosed = NO;
  window.title = nsString(node->title.value_or(""));
  // The model's frame is the whole window's, its title bar included.
  [window setFrame:frame display:NO];
  ORSStandInView* view = [[ORSStandInView alloc] initWithFrame:frame];
  view.reader = self;
  view.windowName = name;
  window.contentView = view;
  window.delegate = self;
  _windows[name] = window;
  [window makeKeyAndOrderFront:nil];
  if (node->fullScreen) {
    window.collectionBehavior = NSWindowCollectionBehaviorFullScreenPrimary;
    [window toggleFullScreen:nil];
  }
  return window;
}

- (void)buildMenuBar {
  NSMenu* bar = [[NSMenu alloc] initWithTitle:@""];
  auto menu = [&](NSString* title) {
    NSMenuItem* item = [[NSMenuItem alloc] initWithTitle:title action:nil keyEquivalent:@""];
    NSMenu* submenu = [[NSMenu alloc] initWithTitle:title];
    item.submenu = submenu;
    [bar addItem:item];
    return submenu;
  };
  auto item = [&](NSMenu* into, NSString* title, SEL action, NSString* key, id target) {
    NSMenuItem* entry = [[NSMenuItem alloc] initWithTitle:title action:action keyEquivalent:key];
    entry.target = target;
    [into addItem:entry];
  };
  NSString* name = nsString(_tree.name);
  NSMenu* app = menu(name);
  item(app, [@"About " stringByAppendingString:name], nil, @"", nil);
  item(app, [@"Quit " stringByAppendingString:name], @selector(terminate:), @"q", nil);
  if (_tree.menuBar) {
    NSMenu* file = menu(@"File");
    item(file, @"New Window", @selector(newWindow:), @"n", self);
    item(file, @"Close Window", @selector(performClose:), @"w", nil);
    NSMenu* window = menu(@"Window");
    item(window, @"Minimize", @selector(performMiniaturize:), @"m", nil);
  }
  NSApplication.sharedApplication.mainMenu = bar;
}

- (void)newWindow:(id)sender {
  (void)sender;
  [self record:Record{{"kind", "menu"}, {"item", "New Window"}}];
  [self apply:orsolin::lane::press(_tree, "newWindow")];
}

- (ORSStandInWindow*)windowOfNotification:(NSNotification*)notification {
  id object = notification.object;
  if (![object isKindOfClass:[ORSStandInWindow class]]) return nil;
  ORSStandInWindow* window = object;
  return window;
}

- (void)frameChanged:(NSNotification*)notification {
  ORSStandInWindow* window = [self windowOfNotification:notification];
  if (!window || _building) return;
  const LaneRect frame = fromScreen(window.frame);
  orsolin::lane::setWindowFrame(_tree, window.name, frame);
  [self record:Record{{"kind", "frame"}, {"window", window.name}, {"frame", frameJson(frame)}}];
}

- (void)windowDidMove:(NSNotification*)notification {
  [self frameChanged:notification];
}

- (void)windowDidResize:(NSNotification*)notification {
  [self frameChanged:notification];
}

- (void)windowWillClose:(NSNotification*)notification {
  ORSStandInWindow* window = [self windowOfNotification:notification];
  if (!window || _building) return;
  [self apply:orsolin::lane::closeWindow(_tree, window.name)];
}

- (void)windowDidBecomeMain:(NSNotification*)notification {
  ORSStandInWindow* window = [self windowOfNotification:notification];
  if (!window || _building) return;
  orsolin::lane::raiseWindow(_tree, window.name);
  [self apply:orsolin::lane::setMainWindow(_tree, window.name)];
}

// ------------------------------------------------------------ the application

- (void)applicationDidFinishLaunching:(NSNotification*)notification {
  (void)notification;
  [self watchRunLoopTurns];
  [self buildMenuBar];
  // Back to front, so that the first listed ends in front; the main window
  // last. AppKit's changes meanwhile are the building's, not the reader's.
  _building = true;
  for (auto it = _tree.windows.rbegin(); it != _tree.windows.rend(); ++it) [self makeWindow:it->name];
  if (auto main = _windows.find(_tree.mainWindow); main != _windows.end()) [main->second makeKeyAndOrderFront:nil];
  _building = false;
  orsolin::macos::activateApplication(NSApplication.sharedApplication);
  _start = orsolin::macos::uptimeSeconds();
  Record windows = Record::array();
  for (const auto& node : _tree.windows) {
    if (auto w = _windows.find(node.name); w != _windows.end())
      windows.push_back(Record{{"window", node.name}, {"frame", frameJson(fromScreen(w->second.frame))}});
  }
  [self record:Record{{"kind", "ready"}, {"pid", NSProcessInfo.processInfo.processIdentifier}, {"windows", windows}}];
}

// URLs of the reader's schemes, handed over by Launch Services.
- (void)application:(NSApplication*)application openURLs:(NSArray<NSURL*>*)urls {
  (void)application;
  Record list = Record::array();
  for (NSURL* url in urls) list.push_back(fromNS(url.absoluteString));
  const auto window = orsolin::lane::windowForNextURL(_tree);
  [self record:Record{{"kind", "openURLs"}, {"urls", list}, {"window", window ? Record(*window) : Record(nullptr)}}];
}

- (BOOL)applicationShouldTerminateAfterLastWindowClosed:(NSApplication*)application {
  (void)application;
  return NO;
}

- (void)applicationWillTerminate:(NSNotification*)notification {
  (void)notification;
  [self finishWithCode:0];
}

- (void)startScript {
  _start = orsolin::macos::uptimeSeconds();
  [self record:Record{{"kind", "scriptStart"}}];
}

- (void)finishWithCode:(int)code {
  if (_finished) return;
  _finished = true;
  // The bundle leaves Launch Services' database, so that URLs of the
  // reader's schemes no longer come to it. A fixed program and arguments,
  // no shell.
  NSString* tool =
      @"/System/Library/Frameworks/CoreServices.framework/Versions/A/Frameworks/LaunchServices.framework/Versions/A/"
      @"Support/lsregister";
  NSString* bundle = NSBundle.mainBundle.bundleURL.path;
  NSError* error = nil;
  NSTask* task = [NSTask launchedTaskWithExecutableURL:[NSURL fileURLWithPath:tool]
                                             arguments:@[ @"-u", bundle ]
                                                 error:&error
                                    terminationHandler:nil];
  [task waitUntilExit];
  const bool unregistered = task && task.terminationStatus == 0;
  if (!unregistered) std::fprintf(stderr, "orsolin-stand-in: could not unregister %s\n", bundle.UTF8String);
  [self record:Record{{"kind", "end"}, {"unregistered", unregistered}}];
  if (_records) std::fclose(_records);
  _records = nullptr;
  std::exit(code);
}

@end

@implementation ORSStandInApplication

- (ORSStandInReader*)reader {
  id delegate = self.delegate;
  if (![delegate isKindOfClass:[ORSStandInReader class]]) return nil;
  ORSStandInReader* reader = delegate;
  return reader;
}

// "AXFocusedUIElement": the model's focused element (a note's focus root
// while it is edited), else whatever AppKit's responders say.
- (id)accessibilityFocusedUIElement {
  id focused = [[self reader] focusedObject];
  return focused ? focused : [super accessibilityFocusedUIElement];
}
- (id)accessibilityApplicationFocusedUIElement {
  id focused = [[self reader] focusedObject];
  return focused ? focused : [super accessibilityApplicationFocusedUIElement];
}

- (void)sendEvent:(NSEvent*)event {
  [[self reader] recordEvent:event];
  [super sendEvent:event];
}

@end
