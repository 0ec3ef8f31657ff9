/*
 * Simulates the macOS accessibility interface on top of a tree of SimNode objects, with time taken
 * from the context's queue and what happens noted in its record. A call that needs an answer from
 * an application first passes precheck, then exchange, which spends the waiting time or gives up
 * at the timeout. Reads then consult injected faults, the node's stored values and a table of
 * derived attributes. Writes and actions prepare a function before the exchange, so that it can
 * run right after a timely answer or later, once a slow application responds. Notifications travel
 * the other way: the context calls postNotification, which queues callbacks for matching
 * observers.
 */
#include "platform/sim/SimAccessibility.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/AXNames.h"
#include "platform/Names.h"
#include "platform/sim/RecordKinds.h"
#include "platform/sim/SimApp.h"
#include "platform/sim/SimContext.h"
#include "platform/sim/SimElementHandle.h"
#include "platform/sim/SimText.h"

namespace orsolin::sim {

using platform::axErrorConstant;
using platform::AXValueType;
using platform::kAXErrorActionUnsupported;
using platform::kAXErrorAPIDisabled;
using platform::kAXErrorAttributeUnsupported;
using platform::kAXErrorIllegalArgument;
using platform::kAXErrorInvalidUIElement;
using platform::kAXErrorNoValue;
using platform::kAXErrorSuccess;

namespace {
// Success adds nothing, so in the record only a failed write or action ends with an arrow and the
// name of its error.
std::string errorSuffix(AXError error) { return error == kAXErrorSuccess ? "" : "  -> " + axErrorConstant(error); }

}  // namespace

// The poster handed to the context captures `this`, so the destructor has to take it back. The
// system-wide node is a root without an application, and that pair of traits is how `readable`
// recognizes it. Its role is stored because no derived attribute supplies one.
SimAccessibility::SimAccessibility(SimContext& context) : context_(context) {
  context_.setNotificationPoster(
      [this](SimNode& node, std::string_view notification) { postNotification(node, notification); });
  systemWide_ = SimNode::make(context_, nullptr, "systemWide");
  systemWide_->isRoot_ = true;
  systemWide_->store(ax::kRole.name, AXAttributeValue{std::string(ax::role::kSystemWide)});
}

// Without this the context would keep a function that points at a destroyed object and would call
// it on the next notification.
SimAccessibility::~SimAccessibility() { context_.setNotificationPoster(nullptr); }

SimNode* SimAccessibility::nodeOf(const Element& element) { return SimElementHandle::nodeOf(element); }

std::string SimAccessibility::nameOf(const Element& element) { return elementName(element); }

// Callers count before they check their arguments, so refused calls show up in the total and in a
// capture as well. The description is moved into the capture last because the record above still
// needs it.
void SimAccessibility::count(std::string description) {
  ++calls_;
  if (context_.options().traceAccessibility) context_.record(kinds::kAxCall, {{"call", description}}, description);
  if (capturing_) captured_.push_back(std::move(description));
}

bool SimAccessibility::denied() { return !context_.permitted(); }

// The order decides which error wins. A handle without a node is invalid whatever the permission,
// but a detached node reports the disabled API first when permission is missing, and shows itself
// invalid only to a permitted caller.
AXError SimAccessibility::precheck(SimNode* node) {
  if (!node) return kAXErrorInvalidUIElement;
  if (denied()) return kAXErrorAPIDisabled;
  if (!node->attached()) return kAXErrorInvalidUIElement;
  return kAXErrorSuccess;
}

// A fault set on the node itself wins over one set for the attribute on all nodes. For example,
// with "no value" on the node and "unsupported" in `readFaults_`, the read answers "no value".
std::optional<AXError> SimAccessibility::readFault(const SimNode& node, std::string_view attribute) const {
  if (auto own = node.faults().find(FaultOn::Read, attribute)) return own;
  if (auto every = readFaults_.find(attribute); every != readFaults_.end()) return every->second;
  return std::nullopt;
}

// The node's own timeout comes first, then the one set for the process, then the default. A
// `processTimeout_` of 0 means none was set. Null may be passed to ask for the process-wide value,
// since null is not stored as a key in `elementTimeouts_`.
Micros SimAccessibility::messagingTimeout(const SimNode* node) const {
  if (auto own = elementTimeouts_.find(node); own != elementTimeouts_.end()) return own->second;
  return processTimeout_ > 0 ? processTimeout_ : toMicros(kDefaultMessagingTimeout);
}

// Spends the time an application needs to answer, capped by the timeout. Say a call is made at 10
// s, the application answers from 12 s on and the call costs 0.5 s: the wait is 2.5 s. With a
// limit of 3 s, 2.5 s are spent and the call succeeds. With a limit of 1 s, 1 s is spent, the call
// fails, and `late` is due 1.5 s after that.
AXError SimAccessibility::exchange(SimApp* app, const SimNode* through, const std::string& call,
                                   std::function<void()> late) {
  // An element that belongs to no application has nobody to wait for, so the call succeeds at once
  // and costs no time.
  if (!app) return kAXErrorSuccess;
  auto& queue = context_.queue();
  const Micros asked = queue.nowMicros();
  const Micros free = app->answersFrom(asked);
  // The cost is taken for the moment the application becomes free, not for the moment of the call,
  // as it may differ between the two.
  const Micros answered = free + app->accessibilityCostAt(free);
  const Micros limit = messagingTimeout(through);
  // An answer that arrives exactly at the limit still counts as in time.
  if (answered - asked <= limit) {
    queue.spend(answered - asked);
    return kAXErrorSuccess;
  }
  queue.spend(limit);
  ++timeouts_;
  const std::string who = app->bundleIdentifier().value_or(app->name());
  context_.record(
      kinds::kAxTimeout, {{"change", "expired"}, {"call", call}, {"app", who}, {"timeout", toSeconds(limit)}},
      call + ": no answer from " + who + " within " + text::seconds(toSeconds(limit)) + ", cannot complete");
  // The application still receives what was sent, and acts on it once it
  // answers again.
  if (late) queue.scheduleDesktopTask(toSeconds(answered - queue.nowMicros()), std::move(late));
  return platform::kAXErrorCannotComplete;
}

// ------------------------------------------------------------ derived reads

namespace {

using Answer = std::optional<AXAttributeValue>;

// The element of a node in the tree; none for a node that is not.
AXError elementValue(SimNode* node, Answer& value) {
  if (!node || !node->attached()) return kAXErrorNoValue;
  value.emplace(node->element());
  return kAXErrorSuccess;
}

template <class T>
AXError plainValue(T plain, Answer& value) {
  value = AXAttributeValue{std::move(plain)};
  return kAXErrorSuccess;
}

// The part of the frame an attribute answers; none for a node without one.
template <class Part>
AXError frameValue(const SimNode& node, Part part, Answer& value) {
  // Position, size and the whole frame all come through here, so a node without a frame answers
  // "no value" for the three of them rather than "unsupported".
  if (!node.frame()) return kAXErrorNoValue;
  return plainValue(AXValue{part(*node.frame())}, value);
}

// Which nodes answer a derived attribute; on any other node it is
// unsupported.
enum class ReadTarget {
  AnyNode,
  Window,              // a window of an application
  ApplicationElement,  // the element of an application
  SystemWide,          // the system-wide element
};

// What a read of a derived attribute answers when the node has no value of
// it stored.
using ReadAnswer = AXError (*)(SimContext& context, SimNode& node, Answer& value);

// One row of the read table. An answer function runs only after `readable` has accepted the node
// for the row's target, so rows for windows and application elements use `node.app()` without a
// check.
struct DerivedAttribute {
  std::string_view attribute;
  ReadTarget target;
  ReadAnswer answer;
};

// An attribute may have several rows with different targets. The focused element has two: on an
// application element it is that application's own, on the system-wide element that of the
// frontmost application. A lookup must therefore match name and target together. The lambdas
// capture nothing, which lets them convert to plain function pointers.
const DerivedAttribute kDerivedAttributes[] = {
    {ax::kParent.name, ReadTarget::AnyNode,
     [](SimContext&, SimNode& node, Answer& value) { return elementValue(node.parent(), value); }},
    {ax::kChildren.name, ReadTarget::AnyNode,
     [](SimContext&, SimNode& node, Answer& value) { return plainValue(node.childrenList(), value); }},
    {ax::kFrame.name, ReadTarget::AnyNode,
     [](SimContext&, SimNode& node, Answer& value) {
       return frameValue(
           node, [](const Rect& f) { return f; }, value);
     }},
    {ax::kPosition.name, ReadTarget::AnyNode,
     [](SimContext&, SimNode& node, Answer& value) {
       return frameValue(
           node, [](const Rect& f) { return f.origin; }, value);
     }},
    {ax::kSize.name, ReadTarget::AnyNode,
     [](SimContext&, SimNode& node, Answer& value) {
       return frameValue(
           node, [](const Rect& f) { return f.size; }, value);
     }},
    {ax::kWindow.name, ReadTarget::AnyNode,
     [](SimContext&, SimNode& node, Answer& value) { return elementValue(node.window(), value); }},
    {ax::kMain.name, ReadTarget::Window,
     [](SimContext&, SimNode& node, Answer& value) { return plainValue(node.app()->mainWindow() == &node, value); }},
    {ax::kWindows.name, ReadTarget::ApplicationElement,
     [](SimContext&, SimNode& node, Answer& value) {
       platform::AXValueList list;
       // Keeps the order of `windows()`, the same order in which hitTest looks through them.
       for (SimNode* w : node.app()->windows()) list.emplace_back().v = w->element();
       return plainValue(std::move(list), value);
     }},
    {ax::kMenuBar.name, ReadTarget::ApplicationElement,
     [](SimContext&, SimNode& node, Answer& value) { return elementValue(node.app()->menuBar(), value); }},
    {ax::kFocusedWindow.name, ReadTarget::ApplicationElement,
     [](SimContext&, SimNode& node, Answer& value) { return elementValue(node.app()->focusedWindow(), value); }},
    {ax::kMainWindow.name, ReadTarget::ApplicationElement,
     [](SimContext&, SimNode& node, Answer& value) { return elementValue(node.app()->mainWindow(), value); }},
    {ax::kFocusedUIElement.name, ReadTarget::ApplicationElement,
     [](SimContext&, SimNode& node, Answer& value) { return elementValue(node.app()->focusedElement(), value); }},
    {ax::kFrontmost.name, ReadTarget::ApplicationElement,
     [](SimContext&, SimNode& node, Answer& value) { return plainValue(node.app()->isFrontmost(), value); }},
    {ax::kFocusedApplication.name, ReadTarget::SystemWide,
     [](SimContext& context, SimNode&, Answer& value) {
       SimApp* front = context.frontmost();
       // Without a frontmost application this passes null, which elementValue turns into "no
       // value".
       return elementValue(front ? &front->node() : nullptr, value);
     }},
    {ax::kFocusedUIElement.name, ReadTarget::SystemWide,
     [](SimContext& context, SimNode&, Answer& value) {
       SimApp* front = context.frontmost();
       return elementValue(front ? front->focusedElement() : nullptr, value);
     }},
};

// Application elements and the system-wide element are both roots, and only the presence of an
// application tells them apart.
bool readable(ReadTarget target, const SimNode& node) {
  switch (target) {
    case ReadTarget::AnyNode: return true;
    case ReadTarget::Window: return node.isWindow() && node.app();
    case ReadTarget::ApplicationElement: return node.isRoot() && node.app();
    case ReadTarget::SystemWide: return node.isRoot() && !node.app();
  }
  return false;
}

}  // namespace

// A stored value wins over the derived one, so a test can override, say, a window's frame
// attribute without moving the window. When nothing is stored, `value` is empty on entry to the
// answer function, which fills it only on success.
AXError SimAccessibility::read(SimNode& node, std::string_view attribute, std::optional<AXAttributeValue>& value) {
  value = node.stored(attribute);
  if (value) return kAXErrorSuccess;
  const auto* row =
      std::find_if(std::begin(kDerivedAttributes), std::end(kDerivedAttributes),
                   [&](const DerivedAttribute& d) { return d.attribute == attribute && readable(d.target, node); });
  if (row == std::end(kDerivedAttributes)) return kAXErrorAttributeUnsupported;
  return row->answer(context_, node, value);
}

// ------------------------------------------------------------------ observers

struct SimAccessibility::SimObserver final : platform::Observer {
  struct Registration {
    std::weak_ptr<SimNode> node;
    std::string notification;
  };
  std::int32_t pid = 0;
  platform::ObserverCallback callback;
  std::vector<Registration> registrations;
  bool listening = false;

  // Compares nodes by identity. A registration whose node is gone locks to null and so cannot
  // match a live node, which is why callers must pass a non-null one.
  auto find(const SimNode* node, std::string_view notification) {
    return std::find_if(registrations.begin(), registrations.end(), [&](const Registration& r) {
      return r.node.lock().get() == node && r.notification == notification;
    });
  }
};

// The list keeps only weak references, so the caller's pointer decides how long the observer
// lives. It starts with no registrations and not listening: it receives nothing until both a
// notification and the run loop have been added.
AXError SimAccessibility::observerCreate(std::int32_t pid, platform::ObserverCallback callback,
                                         std::shared_ptr<platform::Observer>& observer) {
  count("observerCreate " + std::to_string(pid));
  observer.reset();
  if (!callback) return kAXErrorIllegalArgument;
  auto made = std::make_shared<SimObserver>();
  made->pid = pid;
  made->callback = std::move(callback);
  // Expired entries are dropped only here. Until the next creation they stay in the list, so every
  // loop over `observers_` has to lock an entry and test it.
  std::erase_if(observers_, [](const auto& weak) { return weak.expired(); });
  observers_.push_back(made);
  observer = std::move(made);
  return kAXErrorSuccess;
}

// A wrong observer, an unusable element or an element of another process is refused before the
// exchange and costs no time. Injected faults, the application's own refusal and the duplicate
// check come after it, so those answers take as long as a successful one.
AXError SimAccessibility::observerAddNotification(platform::Observer& observer, const Element& element,
                                                  std::string_view notification) {
  const std::string call = "observe " + nameOf(element) + " " + std::string(notification);
  count(call);
  auto* simObserver = dynamic_cast<SimObserver*>(&observer);
  SimNode* node = nodeOf(element);
  if (!simObserver) return platform::kAXErrorInvalidUIElementObserver;
  if (AXError err = precheck(node); err != kAXErrorSuccess) return err;
  // The system-wide element has no application and is refused here, as is an element whose process
  // differs from the one the observer was created for.
  if (!node->app() || node->app()->pid() != simObserver->pid) return kAXErrorIllegalArgument;
  if (AXError err = exchange(node->app(), node, call); err != kAXErrorSuccess) return err;
  if (notificationFault_) return *notificationFault_;
  if (auto refusal = node->app()->notificationRefusal(context_.nowMicros())) return *refusal;
  if (simObserver->find(node, notification) != simObserver->registrations.end()) {
    return platform::kAXErrorNotificationAlreadyRegistered;
  }
  simObserver->registrations.push_back({node->shared_from_this(), std::string(notification)});
  return kAXErrorSuccess;
}

// Needs the same element and notification as the registration did. Removing a pair a second time
// finds nothing and reports that it is not registered, after the application's answer has been
// waited for.
AXError SimAccessibility::observerRemoveNotification(platform::Observer& observer, const Element& element,
                                                     std::string_view notification) {
  const std::string call = "unobserve " + nameOf(element) + " " + std::string(notification);
  count(call);
  auto* simObserver = dynamic_cast<SimObserver*>(&observer);
  SimNode* node = nodeOf(element);
  if (!simObserver) return platform::kAXErrorInvalidUIElementObserver;
  if (AXError err = precheck(node); err != kAXErrorSuccess) return err;
  if (AXError err = exchange(node->app(), node, call); err != kAXErrorSuccess) return err;
  auto it = simObserver->find(node, notification);
  if (it == simObserver->registrations.end()) return platform::kAXErrorNotificationNotRegistered;
  simObserver->registrations.erase(it);
  return kAXErrorSuccess;
}

// Sets a flag, so adding an observer twice has the same effect as adding it once, and a single
// removal undoes both. A null observer is counted as a call and otherwise ignored.
void SimAccessibility::observerAddToMainRunLoop(const std::shared_ptr<platform::Observer>& observer) {
  count("observerAddToMainRunLoop");
  if (auto* simObserver = dynamic_cast<SimObserver*>(observer.get())) simObserver->listening = true;
}

void SimAccessibility::observerRemoveFromMainRunLoop(platform::Observer& observer) {
  count("observerRemoveFromMainRunLoop");
  if (auto* simObserver = dynamic_cast<SimObserver*>(&observer)) simObserver->listening = false;
}

std::size_t SimAccessibility::listeningObservers() const {
  return static_cast<std::size_t>(std::count_if(observers_.begin(), observers_.end(), [](const auto& weak) {
    auto observer = weak.lock();
    return observer && observer->listening;
  }));
}

// An observer matches when it registered for the node itself or for its application's element,
// which receives the notifications of all the application's nodes. One registered for both still
// gets a single callback, because the match is tested once per observer.
void SimAccessibility::postNotification(SimNode& node, std::string_view notification) {
  if (observers_.empty()) return;
  SimApp* app = node.app();
  if (!app) return;
  const SimNode* appNode = &app->node();
  bool traced = false;
  for (const auto& weak : observers_) {
    auto observer = weak.lock();
    if (!observer || !observer->listening || observer->pid != app->pid()) continue;
    if (observer->find(appNode, notification) == observer->registrations.end() &&
        observer->find(&node, notification) == observer->registrations.end()) {
      continue;
    }
    // However many observers match, the notification is recorded once; with no match it is not
    // recorded at all.
    if (!traced && context_.options().traceAccessibility) {
      traced = true;
      context_.record(kinds::kAxNotification, {{"notification", notification}, {"element", node.id()}},
                      std::string(notification) + " " + node.id());
    }
    // The function owns a copy of the name, since the string view may not outlive this call. It
    // holds the observer weakly and checks `listening` again when it runs, so an observer
    // destroyed or taken off the run loop in the meantime is not called.
    context_.queue().fireSource([weak, element = node.element(), name = std::string(notification)] {
      auto live = weak.lock();
      if (live && live->listening) live->callback(element, name);
    });
  }
}

// Works without permission and on detached nodes, as it asks nothing of an application. Set on the
// system-wide element, the timeout applies to elements without one of their own. Zero takes a
// setting back: an element falls back to the process-wide timeout, and the process to the default.
AXError SimAccessibility::setMessagingTimeout(const Element& element, float timeoutInSeconds) {
  SimNode* node = nodeOf(element);
  const std::string name = nameOf(element);
  count("setMessagingTimeout " + name + " " + text::seconds(timeoutInSeconds));
  if (!node) return kAXErrorInvalidUIElement;
  // Written as a negated comparison so that NaN is refused along with negative numbers.
  if (!(timeoutInSeconds >= 0)) return kAXErrorIllegalArgument;
  const Micros micros = toMicros(timeoutInSeconds);
  const bool everyElement = node == systemWide_.get();
  if (everyElement) {
    processTimeout_ = micros;
  } else if (micros == 0) {
    elementTimeouts_.erase(node);
  } else {
    elementTimeouts_[node] = micros;
  }
  // Records the timeout now in force rather than the one passed in. If the process timeout is 2 s
  // and an element is set to 0, the record shows 2 s for it.
  const double shown = toSeconds(messagingTimeout(everyElement ? nullptr : node));
  context_.record(kinds::kAxTimeout,
                  {{"change", "set"}, {"element", name}, {"timeout", shown}, {"everyElement", everyElement}},
                  "accessibility messaging timeout " + text::seconds(shown) +
                      (everyElement ? " for every element" : " for " + name));
  return kAXErrorSuccess;
}

// Starting again while a capture is running throws away what it had collected. The clear also puts
// the list back into a known state after endCapture has moved from it.
void SimAccessibility::beginCapture() {
  capturing_ = true;
  captured_.clear();
}

std::vector<std::string> SimAccessibility::endCapture() {
  capturing_ = false;
  return std::move(captured_);
}

bool SimAccessibility::isProcessTrusted() {
  count("isProcessTrusted");
  ++trustChecks_;
  return context_.trusted();
}

// The prompt changes only what is counted and recorded, not the answer. Unlike the plain check,
// this one leaves an entry in the record.
bool SimAccessibility::isProcessTrustedWithOptions(bool prompt) {
  count(std::string("isProcessTrustedWithOptions prompt=") + (prompt ? "true" : "false"));
  ++trustChecks_;
  bool trusted = context_.trusted();
  std::string text = std::string("trust check") + (prompt ? " with prompt" : "") + ": " +
                     (trusted ? "trusted" : "not trusted") + (prompt && !trusted ? " (system prompt shown)" : "");
  context_.record(kinds::kTrust, {{"prompt", prompt}, {"trusted", trusted}}, text);
  return trusted;
}

Element SimAccessibility::createSystemWide() {
  count("createSystemWide");
  return systemWide_->element();
}

// An unknown pid still yields an element, as on the real platform, but one whose node is marked
// dead. These nodes are kept by pid, so repeated calls return the same one. The running
// application is looked up first, so once one exists under that pid it is returned instead.
Element SimAccessibility::createApplication(std::int32_t pid) {
  count("createApplication " + std::to_string(pid));
  if (SimApp* app = context_.applicationWithPid(pid)) return app->element();
  auto& dead = deadApps_[pid];
  if (!dead) {
    dead = SimNode::make(context_, nullptr, "pid" + std::to_string(pid));
    dead->isRoot_ = true;
    dead->faults().setDead(true);
  }
  return dead->element();
}

// A fault is looked up only after the exchange, so an injected error takes as long as a real
// answer, and a timeout hides it. The value is cleared first and stays empty on failure.
AXError SimAccessibility::copyAttributeValue(const Element& element, std::string_view attribute,
                                             std::optional<AXAttributeValue>& value) {
  value.reset();
  SimNode* node = nodeOf(element);
  const std::string call = "copy " + nameOf(element) + " " + std::string(attribute);
  count(call);
  if (AXError err = precheck(node); err != kAXErrorSuccess) return err;
  if (AXError err = exchange(node->app(), node, call); err != kAXErrorSuccess) return err;
  if (auto fault = readFault(*node, attribute)) return *fault;
  return read(*node, attribute, value);
}

// All attributes share one exchange, so the waiting time is paid once however many are asked for.
// `values` always has one entry per attribute, in the same order. If the second of three cannot be
// read, entries 0 and 2 are filled, entry 1 is empty, and the call still succeeds.
AXError SimAccessibility::copyMultipleAttributeValues(const Element& element,
                                                      const std::vector<std::string>& attributes,
                                                      std::vector<std::optional<AXAttributeValue>>& values) {
  values.assign(attributes.size(), std::nullopt);
  SimNode* node = nodeOf(element);
  std::string call = "copyMultiple " + nameOf(element);
  for (const auto& attribute : attributes) call += " " + attribute;
  count(call);
  if (AXError err = precheck(node); err != kAXErrorSuccess) return err;
  if (AXError err = exchange(node->app(), node, call); err != kAXErrorSuccess) return err;
  // Each attribute as a read of its own would answer it; an error leaves
  // its entry absent.
  for (std::size_t i = 0; i < attributes.size(); ++i) {
    if (readFault(*node, attributes[i])) continue;
    std::optional<AXAttributeValue> value;
    if (read(*node, attributes[i], value) == kAXErrorSuccess) values[i] = std::move(value);
  }
  return kAXErrorSuccess;
}

AXError SimAccessibility::copyParameterizedAttributeValue(const Element& element, std::string_view attribute,
                                                          const AXAttributeValue& parameter,
                                                          std::optional<AXAttributeValue>& value) {
  value.reset();
  SimNode* node = nodeOf(element);
  const std::string call = "copy " + nameOf(element) + " " + std::string(attribute) + " " + describeValue(parameter);
  count(call);
  if (AXError err = precheck(node); err != kAXErrorSuccess) return err;
  if (AXError err = exchange(node->app(), node, call); err != kAXErrorSuccess) return err;
  if (auto fault = readFault(*node, attribute)) return *fault;
  // A stored value is returned whatever the parameter is. Only without one is the parameter
  // examined.
  if (auto stored = node->stored(attribute)) {
    value = *stored;
    return kAXErrorSuccess;
  }
  if (attribute != ax::kBoundsForRange) return kAXErrorAttributeUnsupported;
  auto range = platform::axValueGetValue(parameter, AXValueType::CFRange);
  if (!range) return kAXErrorIllegalArgument;
  // The parameter's type has been checked by now, so a wrong type is an illegal argument even on a
  // node without text. A range of the right type for which the node finds no bounds is also an
  // illegal argument.
  if (!node->layoutText() || !node->frame()) return kAXErrorNoValue;
  auto bounds = node->boundsForRange(std::get<CFRange>(range->data));
  if (!bounds) return kAXErrorIllegalArgument;
  value = AXAttributeValue{AXValue{*bounds}};
  return kAXErrorSuccess;
}

// Finds the deepest element at a point in one application, the frontmost if none is given. The
// first window in the list that contains the point settles the answer, and windows behind it are
// not tried.
SimNode* SimAccessibility::hitTest(Point point, SimApp* onlyApp) const {
  SimApp* app = onlyApp ? onlyApp : context_.frontmost();
  if (!app) return nullptr;
  // The lambda receives itself as `self`, since a lambda cannot call itself by name. Children are
  // tried from last to first, so of two overlapping siblings the later one is hit.
  auto within = [&point](auto& self, SimNode& node) -> SimNode* {
    const auto& children = node.children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      SimNode& child = **it;
      if (child.dead()) continue;
      // A framed child that misses the point hides its whole subtree, even descendants that reach
      // outside it. One that contains the point ends the search among its siblings.
      if (child.frame()) {
        if (!platform::rectContainsPoint(*child.frame(), point)) continue;
        SimNode* deeper = self(self, child);
        return deeper ? deeper : &child;
      }
      // A child without a frame cannot be hit itself, but its descendants can. If none of them is,
      // the search goes on with the next sibling.
      if (SimNode* deeper = self(self, child)) return deeper;
    }
    return nullptr;
  };
  for (SimNode* window : app->windows()) {
    if (window->dead() || !window->frame() || !platform::rectContainsPoint(*window->frame(), point)) continue;
    SimNode* deeper = within(within, *window);
    return deeper ? deeper : window;
  }
  return nullptr;
}

AXError SimAccessibility::copyElementAtPosition(const Element& application, float x, float y,
                                                std::optional<Element>& element) {
  element.reset();
  const Point point{static_cast<double>(x), static_cast<double>(y)};
  SimNode* node = nodeOf(application);
  const std::string call = "hitTest " + nameOf(application) + " " + text::point(point);
  count(call);
  if (AXError err = precheck(node); err != kAXErrorSuccess) return err;
  // Through the system-wide element the question goes to the application
  // under the point.
  SimApp* asked = node->app() ? node->app() : context_.frontmost();
  if (AXError err = exchange(asked, node, call); err != kAXErrorSuccess) return err;
  if (hitTestFault_) return *hitTestFault_;
  // The override replaces the search and comes before the check for a root, so it answers for any
  // element that got this far. When it returns no element, the call reports "no value".
  if (hitTestOverride_) {
    element = hitTestOverride_(point);
    return element ? kAXErrorSuccess : kAXErrorNoValue;
  }
  // Null for the system-wide element, which makes hitTest choose the frontmost application.
  SimApp* only = node->isRoot_ ? node->app() : nullptr;
  if (!node->isRoot_) return kAXErrorIllegalArgument;
  SimNode* hit = hitTest(point, only);
  if (!hit) return kAXErrorNoValue;
  element = hit->element();
  return kAXErrorSuccess;
}

namespace {

// What a write of an attribute applies to; on any other node the attribute
// is unsupported.
enum class WriteTarget {
  AnyNode,
  FramedNode,          // a node with a frame
  Window,              // a window of an application
  ApplicationElement,  // the element of an application
};

// The type a written value must have; another is an illegal argument.
enum class WriteValue { Point, Size, Range, Boolean, Text };

// What an accepted write does once the application has received it. An
// empty function: the write is accepted and changes nothing (false written
// to "AXMain" or "AXFrontmost").
using WriteEffect = std::function<void()> (*)(SimContext& context, SimNode& node, const AXAttributeValue& value);

// One row of the write table. `effect` is called only after the node and the type of the value
// have been accepted, and it returns the change instead of making it, because the change may have
// to wait for a late answer.
struct WritableAttribute {
  std::string_view attribute;
  WriteTarget target;
  WriteValue value;
  WriteEffect effect;
};

// Takes the value out without testing for it, so it may be used only after `accepts` has confirmed
// the same type.
template <class T>
T axValueData(const AXAttributeValue& value, AXValueType type) {
  return std::get<T>(platform::axValueGetValue(value, type)->data);
}

// A window in full screen keeps its place and size: writes of them are
// accepted and change nothing.
bool inFullScreen(const SimNode& node) {
  const auto value = node.stored(ax::kFullScreen.name);
  const bool* on = value ? value->get<bool>() : nullptr;
  return on && *on;
}

const WritableAttribute kWritableAttributes[] = {
    {ax::kPosition.name, WriteTarget::FramedNode, WriteValue::Point,
     [](SimContext&, SimNode& node, const AXAttributeValue& value) -> std::function<void()> {
       if (inFullScreen(node)) return nullptr;
       const Point to = axValueData<Point>(value, AXValueType::CGPoint);
       // Turns the target into an offset from the frame at the time the change applies. A window
       // at (100, 50) sent to (130, 40) moves by (30, -10).
       return [&node, to] { node.moveBy(to.x - node.frame()->minX(), to.y - node.frame()->minY()); };
     }},
    {ax::kSize.name, WriteTarget::FramedNode, WriteValue::Size,
     [](SimContext&, SimNode& node, const AXAttributeValue& value) -> std::function<void()> {
       if (inFullScreen(node)) return nullptr;
       const Size size = axValueData<Size>(value, AXValueType::CGSize);
       return [&node, size] {
         Rect f = *node.frame();
         // Negative lengths become zero and the origin stays: a requested size of -5 by 40 gives 0
         // by 40.
         f.size = Size{std::max(size.width, 0.0), std::max(size.height, 0.0)};
         node.setFrame(f);
       };
     }},
    {ax::kMain.name, WriteTarget::Window, WriteValue::Boolean,
     [](SimContext&, SimNode& node, const AXAttributeValue& value) -> std::function<void()> {
       if (!*value.get<bool>()) return nullptr;
       return [&node] { node.app()->setMainWindow(&node); };
     }},
    {ax::kFrontmost.name, WriteTarget::ApplicationElement, WriteValue::Boolean,
     [](SimContext& context, SimNode& node, const AXAttributeValue& value) -> std::function<void()> {
       if (!*value.get<bool>()) return nullptr;
       return [&context, &node] { context.setFrontmost(node.app()); };
     }},
    {ax::kFocused.name, WriteTarget::AnyNode, WriteValue::Boolean,
     [](SimContext&, SimNode& node, const AXAttributeValue& value) -> std::function<void()> {
       const bool focus = *value.get<bool>();
       // Giving focus goes through the application, which keeps track of its focused element.
       // Taking it away, or writing to a node without an application, only stores the attribute.
       return [&node, focus] {
         if (focus && node.app()) {
           node.app()->focus(&node);
         } else {
           node.set(ax::kFocused.name, AXAttributeValue{focus});
         }
       };
     }},
    {ax::kValue.name, WriteTarget::AnyNode, WriteValue::Text,
     [](SimContext&, SimNode& node, const AXAttributeValue& value) -> std::function<void()> {
       return [&node, text = *value.get<std::string>()] { node.set(ax::kValue.name, text); };
     }},
    {ax::kSelectedTextRange.name, WriteTarget::AnyNode, WriteValue::Range,
     [](SimContext&, SimNode& node, const AXAttributeValue& value) -> std::function<void()> {
       const CFRange range = axValueData<CFRange>(value, AXValueType::CFRange);
       return [&node, range] { node.set(ax::kSelectedTextRange.name, AXAttributeValue{AXValue{range}}); };
     }},
};

bool writable(WriteTarget target, const SimNode& node) {
  switch (target) {
    case WriteTarget::AnyNode: return true;
    case WriteTarget::FramedNode: return node.frame().has_value();
    case WriteTarget::Window: return node.isWindow() && node.app();
    case WriteTarget::ApplicationElement: return node.isRoot() && node.app();
  }
  return false;
}

// Looks only at the type. Numbers out of range pass here and are left to the effect, as with
// negative sizes.
bool accepts(WriteValue type, const AXAttributeValue& value) {
  switch (type) {
    case WriteValue::Point: return platform::axValueGetValue(value, AXValueType::CGPoint).has_value();
    case WriteValue::Size: return platform::axValueGetValue(value, AXValueType::CGSize).has_value();
    case WriteValue::Range: return platform::axValueGetValue(value, AXValueType::CFRange).has_value();
    case WriteValue::Boolean: return value.get<bool>() != nullptr;
    case WriteValue::Text: return value.get<std::string>() != nullptr;
  }
  return false;
}

// The answer to a write that reached the application, and what it does
// when it applies (set in `apply`).
AXError prepareWrite(SimContext& context, SimNode& node, std::string_view attribute, const AXAttributeValue& value,
                     std::function<void()>& apply) {
  // An injected refusal comes before the table, so it also applies to attributes that are
  // otherwise unsupported.
  if (auto refusal = std::as_const(node).faults().find(FaultOn::Write, attribute)) return *refusal;
  // Searching by name alone is enough because each attribute has a single row here, unlike in the
  // read table. A second row for the same name would not be reached.
  const auto* row = std::find_if(std::begin(kWritableAttributes), std::end(kWritableAttributes),
                                 [&](const WritableAttribute& w) { return w.attribute == attribute; });
  if (row == std::end(kWritableAttributes) || !writable(row->target, node)) return kAXErrorAttributeUnsupported;
  if (!accepts(row->value, value)) return kAXErrorIllegalArgument;
  // May leave `apply` empty although the write succeeds, so callers have to test it before calling
  // it.
  apply = row->effect(context, node, value);
  return kAXErrorSuccess;
}

}  // namespace

// The write is judged before the exchange, because exchange needs the effect in hand in case the
// answer comes late. A refused write is still sent and costs the same time, but has no effect to
// pass on. A timeout replaces whatever error the write had.
AXError SimAccessibility::setAttributeValue(const Element& element, std::string_view attribute,
                                            const AXAttributeValue& value) {
  SimNode* node = nodeOf(element);
  const std::string name = nameOf(element);
  const std::string call = "set " + name + " " + std::string(attribute);
  count(call);
  AXError err = precheck(node);
  const bool reached = err == kAXErrorSuccess;
  std::function<void()> apply;
  if (reached) {
    err = prepareWrite(context_, *node, attribute, value, apply);
    if (AXError answer = exchange(node->app(), node, call, err == kAXErrorSuccess ? apply : nullptr);
        answer != kAXErrorSuccess) {
      err = answer;
      // After a timeout the change belongs to the queue, which runs it when the application
      // answers. Clearing the function here keeps it from running now as well.
      apply = nullptr;
    }
  }
  context_.record(kinds::kAxSet,
                  {{"element", name},
                   {"attribute", std::string(attribute)},
                   {"value", attributeValueToJson(value)},
                   {"error", err}},
                  name + "." + std::string(attribute) + " = " + describeValue(value) + errorSuffix(err));
  // Runs after the record entry, so whatever the change itself causes to be recorded follows the
  // write that led to it.
  if (err == kAXErrorSuccess && apply) apply();
  return err;
}

// Follows the same order as setAttributeValue: prepare, exchange, record, apply. An injected fault
// is looked up before the action's name, so it can also fail an unsupported one. Press is accepted
// on any node that passes precheck, while raise needs a window that belongs to an application.
AXError SimAccessibility::performAction(const Element& element, std::string_view action) {
  SimNode* node = nodeOf(element);
  const std::string name = nameOf(element);
  const std::string call = "perform " + name + " " + std::string(action);
  count(call);
  AXError err = precheck(node);
  const bool reached = err == kAXErrorSuccess;
  std::function<void()> apply;
  if (err == kAXErrorSuccess) {
    if (auto fault = std::as_const(*node).faults().find(FaultOn::Action, action)) {
      err = *fault;
    } else if (action == ax::kPress) {
      apply = [node] { node->press(); };
    } else if (action == ax::kRaise && node->isWindow_ && node->app()) {
      apply = [node] { node->app()->raise(*node); };
    } else {
      err = kAXErrorActionUnsupported;
    }
  }
  // An unsupported action still waits for the application's answer; only a failed precheck skips
  // the exchange.
  if (reached) {
    if (AXError answer = exchange(node->app(), node, call, err == kAXErrorSuccess ? apply : nullptr);
        answer != kAXErrorSuccess) {
      err = answer;
      apply = nullptr;
    }
  }
  context_.record(kinds::kAxAction, {{"element", name}, {"action", std::string(action)}, {"error", err}},
                  std::string(action) + " " + name + errorSuffix(err));
  if (err == kAXErrorSuccess && apply) apply();
  return err;
}

std::optional<AXAttributeValue> SimAccessibility::valueCreate(const AXValue& value) {
  // Indexed by the active alternative of the value's variant, so the order must match that of the
  // alternatives in AXValue. A new alternative needs a name here too.
  static constexpr const char* names[] = {"CGPoint", "CGSize", "CGRect", "CFRange"};
  count(std::string("valueCreate ") + names[value.data.index()]);
  // Lets creation fail for chosen types. The call has been counted by then, so the failed attempt
  // appears in a capture.
  if (failedValueTypes_.count(value.type())) return std::nullopt;
  return AXAttributeValue{value};
}

}  // namespace orsolin::sim
