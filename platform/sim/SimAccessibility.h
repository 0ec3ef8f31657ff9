// The simulated accessibility interface: a tree of nodes per application,
// answered through the platform's accessibility port.
//
// Nodes. Every interface object is a SimNode: the system-wide element, each
// application element (role "AXApplication"), its menu bar, windows and
// everything in them. A node has a name (`id`, used in the timeline and in
// scenarios; keep names unique on one desktop), stored attributes (typed
// AXAttributeValue, e.g. "AXRole", "AXDescription", "AXValue", "AXURL"), an
// optional frame, children and a parent.
//
// Coordinates are accessibility coordinates: points, origin at the top-left
// corner of the primary screen, y downwards. Frames are absolute; moving a
// window (AXPosition) moves everything in it by the same amount.
//
// Reads (copyAttributeValue), in this order:
//   1. a removed node (or the element of a pid that runs nothing) fails with
//      kAXErrorInvalidUIElement; without the Accessibility permission every
//      call fails with kAXErrorAPIDisabled;
//   2. a read fault set with failRead(attribute, error) fails with that error
//      (kAXErrorSuccess as the error means: success without a value);
//   3. a stored value set with set(attribute, value) is answered as stored,
//      whatever its type: this is how a scenario gives an attribute a value
//      of the wrong type ("AXChildren" as a text, "AXFrame" as a point...),
//      including the derived attributes below;
//   4. derived attributes: "AXParent" (absent for roots: kAXErrorNoValue),
//      "AXChildren" (always a list), "AXFrame", "AXPosition", "AXSize" (from
//      the frame; kAXErrorNoValue without one), on a window "AXMain",
//      on an application element "AXWindows" (front to back), "AXMenuBar",
//      "AXFocusedWindow", "AXFocusedUIElement", "AXFrontmost", "AXMainWindow";
//      "AXFocusedUIElement" of the system-wide element is that of the
//      frontmost application;
//   5. anything else: kAXErrorAttributeUnsupported.
//
// Parameterized "AXBoundsForRange" (an AXValue CFRange in, an AXValue CGRect
// out) uses the monospace layout model of the node's text (see TextLayout),
// unless a fault or a stored "AXBoundsForRange" value (answered for every
// range) says otherwise. A parameter that is not a range, or a range outside
// the text, fails with kAXErrorIllegalArgument; a node without a text or a
// frame fails with kAXErrorNoValue.
//
// Hit test (copyElementAtPosition): with the system-wide element, the windows
// of the frontmost application, front window first; with an application
// element, that application's windows. In the first window whose frame
// contains the point, the deepest node whose frame contains it: children are
// tried last to first (a later sibling is drawn above an earlier one), and a
// node without a frame is transparent (its children are still tried). No
// window at the point: kAXErrorNoValue. A global fault (failHitTest) or an
// override (setHitTestOverride) replaces the rule. Containment is
// rectContainsPoint: minimum edges inside, maximum edges outside.
//
// Writes (setAttributeValue) are all recorded ("ax.set"). A refusal set with
// refuseWrite(attribute, error) answers that error and changes nothing.
// Applied: "AXPosition" (a CGPoint value) and "AXSize" (a CGSize value) on a
// node with a frame, "AXMain" (true makes a window its application's main
// and focused window), "AXFrontmost" (true on an application element makes
// it the frontmost application), "AXFocused", "AXValue",
// "AXSelectedTextRange". A value of the wrong type: kAXErrorIllegalArgument.
// Other attributes: kAXErrorAttributeUnsupported.
//
// Actions (performAction) are all recorded ("ax.action"): "AXPress" runs the
// node's press behaviour (the reader's menu item, More and Edit buttons; any
// other node accepts the press and does nothing), "AXRaise" on a window
// brings it to the front of its application. Other actions:
// kAXErrorActionUnsupported. failAction(action, error) makes one fail
// without effect.
//
// Element identity: an Element made by this interface holds its node; two
// elements are equal (CFEqual) exactly when they hold the same node. A
// removed node's element stays a valid value that no longer appears in any
// list, and compares unequal to a node put in its place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <deque>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/Accessibility.h"
#include "platform/sim/SimClock.h"

namespace orsolin::sim {

using platform::AXAttributeValue;
using platform::AXError;
using platform::AXValue;
using platform::CFRange;
using platform::Element;
using platform::Point;
using platform::Rect;
using platform::Size;

class SimDesktop;
class SimApp;
class SimNode;
struct SimNote;

// The layout model of a node's text for "AXBoundsForRange".
//
// The text is the node's "AXValue" when that is a text, else its
// "AXDescription". It is set in a monospace font from the top-left corner of
// the node's frame: every character (Unicode code point; a surrogate pair is
// one character of two UTF-16 units) is `charWidth` wide, every line
// `lineHeight` high. A line holds floor(frame width / charWidth) characters
// (at least one) and breaks there, in the middle of a word if need be; a
// "\n" ends a line too and takes no room.
//
// The rectangle of a UTF-16 range is the union of the boxes of the
// characters it touches (a range starting or ending inside a surrogate pair
// takes the whole pair); an empty range gives a zero-width box at its
// position (at the end of the text: just after the last character). A range
// reaching past the end of the text is refused.
struct TextLayout {
  double charWidth = 7;
  double lineHeight = 16;
  friend bool operator==(const TextLayout&, const TextLayout&) = default;
};

// A simulated element's handle: identity is the node.
class SimElementHandle final : public platform::ElementHandle {
 public:
  explicit SimElementHandle(std::shared_ptr<SimNode> node) : node_(std::move(node)) {}
  bool isEqual(const platform::ElementHandle& other) const override;
  std::size_t hash() const override { return std::hash<const SimNode*>{}(node_.get()); }
  SimNode& node() const { return *node_; }

 private:
  std::shared_ptr<SimNode> node_;
};

class SimNode : public std::enable_shared_from_this<SimNode> {
 public:
  using Ptr = std::shared_ptr<SimNode>;
  using PressBehaviour = std::function<void(SimNode& pressed)>;

  // Use the builders (SimApp, addNode and friends) to make nodes.
  SimNode(SimDesktop& desktop, SimApp* app, std::string id);
  SimNode(const SimNode&) = delete;
  SimNode& operator=(const SimNode&) = delete;

  // --- identity
  const std::string& id() const { return id_; }
  Element element();
  SimDesktop& desktop() const { return *desktop_; }
  // The application whose tree the node belongs (or belonged) to; null for
  // the system-wide element.
  SimApp* app() const { return app_; }

  // --- structure
  SimNode* parent() const { return parent_; }
  // A deque: windows are added in front of the others.
  const std::deque<Ptr>& children() const { return children_; }
  std::size_t indexInParent() const;
  // Still in its application's tree (a removed node, or one below it, is not).
  bool attached() const;
  // The nearest window at or above this node (role "AXWindow"), or null.
  SimNode* window();
  // This node or the first descendant (pre-order) named `id`.
  SimNode* find(std::string_view id);

  // Appends a child. Without a frame the child is placed below the last
  // framed sibling (or at the top of the parent, below the title bar for a
  // window), 8 points in from both sides, with a height of its role: one
  // text's lines for static text, 20 for buttons and check boxes, three
  // lines for text areas, 22 for text fields and combo boxes, 100 else.
  SimNode& addNode(std::string role, std::string id, std::optional<Rect> frame = std::nullopt);
  SimNode& insertNode(std::size_t index, std::string role, std::string id,
                      std::optional<Rect> frame = std::nullopt);
  // Takes the node (and everything below it) out of the tree. Its elements
  // stay valid values; reads on them fail with kAXErrorInvalidUIElement.
  // Removing a window closes it.
  void remove();
  // Lists `node` once more among this node's "AXChildren", after the
  // children this node has now, as a reader may list an element twice among
  // its children or under itself (`node` may be this node or an ancestor).
  // Only that list changes: `node` keeps its one place in the tree, and
  // children(), find, hit tests and moves know nothing of the second listing.
  // The listing stays after the child that was last when it was added, and
  // goes to the end when that child leaves; a node that has left the tree is
  // not listed again.
  SimNode& addChildReference(SimNode& node);

  // --- content builders (all append a child and answer it)
  // AXStaticText with the text as "AXDescription" and "AXValue".
  SimNode& addStaticText(std::string id, std::string text, std::optional<Rect> frame = std::nullopt);
  // AXLink with "AXURL" (a URL value) and, when `text` is not empty, a
  // static text child `id`+".text" filling the link.
  SimNode& addLink(std::string id, std::string url, std::string text = {},
                   std::optional<Rect> frame = std::nullopt);
  SimNode& addButton(std::string id, std::string description, std::optional<Rect> frame = std::nullopt);
  SimNode& addCheckBox(std::string id, std::string description, std::optional<Rect> frame = std::nullopt);
  SimNode& addTextArea(std::string id, std::string value = {}, std::optional<Rect> frame = std::nullopt);
  SimNode& addTextField(std::string id, std::string value = {}, std::optional<Rect> frame = std::nullopt);
  SimNode& addComboBox(std::string id, std::string value = {}, std::optional<Rect> frame = std::nullopt);
  SimNode& addGroup(std::string id, std::optional<Rect> frame = std::nullopt);
  // A note of the reader (see SimNote): a "More" button `id`+".more",
  // followed by its title `id`+".title" and, when `body` is not empty, the
  // note's text `id`+".body", appended as siblings to this node.
  SimNote& addNote(std::string id, std::string title, std::string body = {},
                   std::optional<Rect> frame = std::nullopt);
  // A menu bar item of a menu bar, and the menu below it (answered).
  SimNode& addMenu(std::string id, std::string title);
  // An item of a menu. `cmdChar` empty: no shortcut.
  SimNode& addMenuItem(std::string id, std::string title, std::string cmdChar = {}, std::int64_t cmdModifiers = 0);

  // --- attributes
  // Stores a value. On a derived attribute the stored value is what reads
  // answer from now on (geometry, hit tests and lists are unaffected).
  SimNode& set(std::string_view attribute, AXAttributeValue value);
  SimNode& unset(std::string_view attribute);
  // The stored value, if any.
  std::optional<AXAttributeValue> stored(std::string_view attribute) const;
  // What a read answers when no fault applies (stored, else derived).
  AXError read(std::string_view attribute, std::optional<AXAttributeValue>& value);

  // Stored texts as texts ("" when absent or not a text).
  std::string role() const { return text("AXRole"); }
  std::string subrole() const { return text("AXSubrole"); }
  std::string description() const { return text("AXDescription"); }
  std::string title() const { return text("AXTitle"); }
  std::string text(std::string_view attribute) const;
  // The text laid out for "AXBoundsForRange" (see TextLayout).
  std::optional<std::string> layoutText() const;

  SimNode& setRole(std::string role);
  SimNode& setSubrole(std::string subrole);
  SimNode& setDescription(std::string description);
  SimNode& setValue(std::string value);
  SimNode& setTitle(std::string title);
  SimNode& setLanguage(std::string language);
  // Description and value together, as the reader's static texts have them.
  SimNode& setText(std::string text);
  // "AXURL" as a URL value.
  SimNode& setURL(std::string url);
  SimNode& setFocused(bool focused);
  bool focused() const;
  // Absent removes the attribute.
  SimNode& setSelectedTextRange(std::optional<CFRange> range);

  // --- geometry
  const std::optional<Rect>& frame() const { return frame_; }
  // Sets the frame as the application would (no write is recorded; a
  // window's change is recorded as "frame"). Children do not move.
  SimNode& setFrame(std::optional<Rect> frame);
  // Moves the node and everything below it.
  SimNode& moveBy(double dx, double dy);
  SimNode& setTextLayout(TextLayout layout);
  // This node's layout, or the nearest ancestor's, or the desktop's.
  TextLayout textLayout() const;
  // The layout model's rectangle of a UTF-16 range of layoutText(); absent
  // when the node has no text or frame or the range is outside the text.
  std::optional<Rect> boundsForRange(CFRange range) const;

  // --- behaviour
  // Replaces what "AXPress" does (after the press is counted and recorded).
  SimNode& onPress(PressBehaviour behaviour);
  std::size_t pressCount() const { return presses_; }

  // --- faults
  // Reads of the attribute (plain or parameterized, or "AXChildren" and so
  // on) fail with `error`; kAXErrorSuccess means: succeed without a value.
  SimNode& failRead(std::string_view attribute, AXError error = platform::kAXErrorCannotComplete);
  SimNode& clearReadFault(std::string_view attribute);
  // Writes of the attribute answer `error` and change nothing.
  SimNode& refuseWrite(std::string_view attribute, AXError error = platform::kAXErrorCannotComplete);
  SimNode& clearWriteRefusal(std::string_view attribute);
  // The action answers `error` and does nothing.
  SimNode& failAction(std::string_view action, AXError error = platform::kAXErrorCannotComplete);
  SimNode& clearActionFault(std::string_view action);
  // Removes every fault of this node.
  SimNode& clearFaults();
  // Every call on this node fails with kAXErrorInvalidUIElement, as if its
  // process were gone, without taking it out of the tree.
  SimNode& setDead(bool dead);

  std::optional<AXError> readFault(std::string_view attribute) const;
  std::optional<AXError> writeRefusal(std::string_view attribute) const;
  std::optional<AXError> actionFault(std::string_view action) const;
  bool dead() const { return dead_; }

 private:
  friend class SimAccessibility;
  friend class SimApp;
  friend class SimDesktop;
  friend struct SimNote;

  SimNode& adopt(std::size_t index, Ptr child);
  SimNode& build(std::size_t index, std::string role, std::string id, std::optional<Rect> frame,
                 const std::string* text);
  std::optional<Rect> autoFrame(const std::string& role, std::size_t index, const std::string* text) const;
  void press();
  SimNode* root();

  SimDesktop* desktop_;
  SimApp* app_;
  std::string id_;
  SimNode* parent_ = nullptr;
  std::deque<Ptr> children_;
  // Second listings of nodes among the children (addChildReference).
  struct ChildReference {
    std::weak_ptr<SimNode> node;
    std::weak_ptr<SimNode> after;  // the child it follows, unless `first`
    bool first = false;
  };
  std::vector<ChildReference> childReferences_;
  std::map<std::string, AXAttributeValue, std::less<>> attributes_;
  std::optional<Rect> frame_;
  std::optional<TextLayout> layout_;
  PressBehaviour onPress_;
  std::size_t presses_ = 0;
  std::map<std::string, AXError, std::less<>> readFaults_;
  std::map<std::string, AXError, std::less<>> writeRefusals_;
  std::map<std::string, AXError, std::less<>> actionFaults_;
  bool dead_ = false;
  bool isRoot_ = false;  // application element or system-wide element
  bool isWindow_ = false;
  bool isMenuBar_ = false;
};

class SimAccessibility final : public platform::Accessibility {
 public:
  explicit SimAccessibility(SimDesktop& desktop);

  // --- platform::Accessibility
  bool isProcessTrusted() override;
  bool isProcessTrustedWithOptions(bool prompt) override;
  Element createSystemWide() override;
  // The element of the application with that pid; for a pid that runs no
  // application, an element on which every call fails.
  Element createApplication(std::int32_t pid) override;
  AXError copyAttributeValue(const Element& element, std::string_view attribute,
                             std::optional<AXAttributeValue>& value) override;
  AXError copyParameterizedAttributeValue(const Element& element, std::string_view attribute,
                                          const AXAttributeValue& parameter,
                                          std::optional<AXAttributeValue>& value) override;
  // One counted call and one exchange with the application.
  AXError copyMultipleAttributeValues(const Element& element, const std::vector<std::string>& attributes,
                                      std::vector<std::optional<AXAttributeValue>>& values) override;
  AXError copyElementAtPosition(const Element& application, float x, float y,
                                std::optional<Element>& element) override;
  AXError setAttributeValue(const Element& element, std::string_view attribute,
                            const AXAttributeValue& value) override;
  AXError performAction(const Element& element, std::string_view action) override;
  // Absent for a value type made to fail with failValueCreate.
  std::optional<AXAttributeValue> valueCreate(const AXValue& value) override;
  // Recorded as "ax.timeout" (change "set"). Negative: illegal argument.
  AXError setMessagingTimeout(const Element& element, float timeoutInSeconds) override;

  // An observer is made for any process; registering it asks the
  // application (one counted call and one exchange, like a read).
  AXError observerCreate(std::int32_t pid, platform::ObserverCallback callback,
                         std::shared_ptr<platform::Observer>& observer) override;
  AXError observerAddNotification(platform::Observer& observer, const Element& element,
                                  std::string_view notification) override;
  AXError observerRemoveNotification(platform::Observer& observer, const Element& element,
                                     std::string_view notification) override;
  void observerAddToMainRunLoop(const std::shared_ptr<platform::Observer>& observer) override;
  void observerRemoveFromMainRunLoop(platform::Observer& observer) override;

  // How long a call waits for an application's answer when nobody set a
  // timeout: about six seconds on macOS.
  static constexpr double kDefaultMessagingTimeout = 6.0;
  // The timeout of calls through `node`: its own, else the process-wide one.
  Micros messagingTimeout(const SimNode* node) const;

  // --- scripting
  SimNode& systemWideNode() { return *systemWide_; }
  // The hit-test rule of this file, without a call being counted.
  SimNode* hitTest(Point point, SimApp* onlyApp = nullptr) const;
  // Every hit test fails with `error` until cleared.
  void failHitTest(AXError error = platform::kAXErrorCannotComplete) { hitTestFault_ = error; }
  void clearHitTestFault() { hitTestFault_.reset(); }
  // Answers hit tests instead of the rule (absent answer: kAXErrorNoValue).
  void setHitTestOverride(std::function<std::optional<Element>(Point)> override) {
    hitTestOverride_ = std::move(override);
  }
  void clearHitTestOverride() { hitTestOverride_ = nullptr; }
  // valueCreate answers absent for this value type until cleared.
  void failValueCreate(platform::AXValueType type) { failedValueTypes_.insert(type); }
  void clearValueCreateFaults() { failedValueTypes_.clear(); }

  // --- notifications
  // The application of `node` posts `notification` about it: each observer
  // on the main run loop that is registered for it, on the application
  // element or on the node, is called back through the main queue (a fired
  // run-loop source). The desktop posts "AXCreated" when a node is added,
  // "AXUIElementDestroyed" when one is removed and
  // "AXFocusedUIElementChanged" when an application's focus moves.
  void postNotification(SimNode& node, std::string_view notification);
  // Every registration fails with `error` until cleared (an application
  // that posts no notifications answers kAXErrorNotificationUnsupported).
  void failNotifications(AXError error) { notificationFault_ = error; }
  void clearNotificationFault() { notificationFault_.reset(); }
  // Observers alive with their source on the main run loop.
  std::size_t listeningObservers() const;

  // --- observation
  // Every port call counts, trust checks included.
  std::uint64_t callCount() const { return calls_; }
  // Calls that failed because the application did not answer in time.
  std::uint64_t timedOutCalls() const { return timeouts_; }
  std::uint64_t trustChecks() const { return trustChecks_; }
  // Collects a description of each call between begin and end
  // ("copy note1.body AXRole", "hitTest (120, 200)", ...).
  void beginCapture();
  std::vector<std::string> endCapture();

  // The node behind an element of this interface (null for another backend's).
  static SimNode* nodeOf(const Element& element);
  // Its name, or "?" when it has none.
  static std::string nameOf(const Element& element);

 private:
  void count(std::string description);
  bool denied();
  AXError precheck(SimNode* node);
  // One message to `app` through `through` and its answer, on the caller's
  // time: the application's cost per call, or a wait for it to answer again,
  // or the messaging timeout (kAXErrorCannotComplete). `late`, when given,
  // is what the application still does once it answers a call that timed
  // out (a write or an action it received).
  AXError exchange(SimApp* app, const SimNode* through, const std::string& call,
                   std::function<void()> late = nullptr);

  struct SimObserver;

  SimDesktop& desktop_;
  std::vector<std::weak_ptr<SimObserver>> observers_;
  std::optional<AXError> notificationFault_;
  std::shared_ptr<SimNode> systemWide_;
  std::map<std::int32_t, std::shared_ptr<SimNode>> deadApps_;
  std::optional<AXError> hitTestFault_;
  std::function<std::optional<Element>(Point)> hitTestOverride_;
  std::set<platform::AXValueType> failedValueTypes_;
  std::uint64_t calls_ = 0;
  std::uint64_t trustChecks_ = 0;
  std::uint64_t timeouts_ = 0;
  Micros processTimeout_ = 0;  // 0: the system's default
  std::map<const SimNode*, Micros> elementTimeouts_;
  bool capturing_ = false;
  std::vector<std::string> captured_;
};

// Attribute values as JSON, for records and scenarios. The tagged forms:
//   {"element": "win1"}  {"string": "x"}  {"int": 3}  {"bool": true}
//   {"list": [...]}  {"url": "jwpub://..."}  {"point": [x, y]}
//   {"size": [w, h]}  {"rect": [x, y, w, h]}  {"range": [location, length]}
//   {"other": "AXDate"}
// attributeValueFromJson also accepts a plain JSON text, integer or Boolean.
nlohmann::json attributeValueToJson(const AXAttributeValue& value);
// `resolve` finds an element by name (null: unknown); errors go to `error`.
std::optional<AXAttributeValue> attributeValueFromJson(const nlohmann::json& json,
                                                       const std::function<SimNode*(std::string_view)>& resolve,
                                                       std::string& error);
// A short text: "win1", "\"Genesis 1:1\"", "3", "true", "(10, 20)", "[3 items]"...
std::string describeValue(const AXAttributeValue& value);

}  // namespace orsolin::sim
