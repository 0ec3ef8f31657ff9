// The simulated accessibility interface: a tree of nodes per application,
// answered as the reader's accessibility interface answers the program.
//
// Reads (copyAttributeValue), in this order:
//   1. a removed node (or the element of a pid that runs nothing) fails with
//      kAXErrorInvalidUIElement; without the Accessibility permission every
//      call fails with kAXErrorAPIDisabled;
//   2. a read fault of the node (SimFaults, FaultOn::Read), else one of
//      every node (failReads), fails with its error (kAXErrorSuccess as the
//      error means: success without a value);
//   3. a stored value set with set(attribute, value) is answered as stored,
//      whatever its type: this is how a scenario gives an attribute a value
//      of the wrong type ("AXChildren" as a text, "AXFrame" as a point...),
//      including the derived attributes below;
//   4. derived attributes (one table in SimAccessibility.cpp says which nodes
//      answer each and what): "AXParent" (absent for roots: kAXErrorNoValue),
//      "AXChildren" (always a list), "AXFrame", "AXPosition", "AXSize" (from
//      the frame; kAXErrorNoValue without one), "AXWindow" (the window that
//      holds the node, a window itself; kAXErrorNoValue outside any window,
//      as for an application element or a menu), on a window "AXMain",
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
// Writes (setAttributeValue) are all recorded ("ax.set"). A refused write
// (FaultOn::Write) answers its error and changes nothing.
// Applied (one table in SimAccessibility.cpp says what each applies to, the
// type of its value and what it does): "AXPosition" (a CGPoint value) and
// "AXSize" (a CGSize value) on a node with a frame, "AXMain" (true makes a
// window its application's main and focused window), "AXFrontmost" (true on
// an application element makes it the frontmost application), "AXFocused"
// (true moves the application's focus to the node, see SimApp::focus; false
// clears the node's own "AXFocused"), "AXValue", "AXSelectedTextRange". A
// value of the wrong type: kAXErrorIllegalArgument. Other attributes, or an
// attribute on a node it does not apply to: kAXErrorAttributeUnsupported.
//
// Actions (performAction) are all recorded ("ax.action"): "AXPress" runs the
// node's press behaviour (the reader's menu item, More and Edit buttons; any
// other node accepts the press and does nothing), "AXRaise" on a window
// brings it to the front of its application. Other actions:
// kAXErrorActionUnsupported. A failed action (FaultOn::Action) answers its
// error without effect.
//
// Element identity: an Element made by this interface holds its node; two
// elements are equal (CFEqual) exactly when they hold the same node. A
// removed node's element stays a valid value that no longer appears in any
// list, and compares unequal to a node put in its place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <map>
#include <set>

#include "platform/Accessibility.h"
#include "platform/sim/SimNode.h"
#include "platform/sim/SimTime.h"
#include "platform/sim/SimValues.h"

namespace orsolin::sim {

class SimContext;
class SimApp;

class SimAccessibility final : public platform::Accessibility {
 public:
  explicit SimAccessibility(SimContext& context);
  ~SimAccessibility() override;
  SimAccessibility(const SimAccessibility&) = delete;
  SimAccessibility& operator=(const SimAccessibility&) = delete;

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
  AXError copyElementAtPosition(const Element& application, float x, float y, std::optional<Element>& element) override;
  AXError setAttributeValue(const Element& element, std::string_view attribute, const AXAttributeValue& value) override;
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
  // Reads of `attribute` (plain or parameterized) on every node fail with
  // `error` until cleared, as in an application that does not answer it at
  // all ("AXWindow" unsupported), nodes made later included. A node's own
  // read fault of the attribute comes first.
  void failReads(std::string attribute, AXError error = platform::kAXErrorCannotComplete) {
    readFaults_[std::move(attribute)] = error;
  }
  void clearReadFaults() { readFaults_.clear(); }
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
  // The fault that a read of `attribute` on `node` fails with, if any: the
  // node's own, else the one of every node.
  std::optional<AXError> readFault(const SimNode& node, std::string_view attribute) const;
  // What a read of the node answers when no fault applies: the stored
  // value, else the derived one (kDerivedAttributes).
  AXError read(SimNode& node, std::string_view attribute, std::optional<AXAttributeValue>& value);
  // One message to `app` through `through` and its answer, on the caller's
  // time: the application's cost per call, or a wait for it to answer again,
  // or the messaging timeout (kAXErrorCannotComplete). `late`, when given,
  // is what the application still does once it answers a call that timed
  // out (a write or an action it received).
  AXError exchange(SimApp* app, const SimNode* through, const std::string& call, std::function<void()> late = nullptr);

  struct SimObserver;

  SimContext& context_;
  std::vector<std::weak_ptr<SimObserver>> observers_;
  std::optional<AXError> notificationFault_;
  std::shared_ptr<SimNode> systemWide_;
  std::map<std::int32_t, std::shared_ptr<SimNode>> deadApps_;
  std::optional<AXError> hitTestFault_;
  std::map<std::string, AXError, std::less<>> readFaults_;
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

}  // namespace orsolin::sim
