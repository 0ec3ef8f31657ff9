#include "platform/sim/SimAccessibility.h"

#include <algorithm>
#include <cmath>

#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimNames.h"
#include "platform/sim/SimText.h"

namespace orsolin::sim {

using platform::AXValueType;
using platform::kAXErrorActionUnsupported;
using platform::kAXErrorAPIDisabled;
using platform::kAXErrorAttributeUnsupported;
using platform::kAXErrorIllegalArgument;
using platform::kAXErrorInvalidUIElement;
using platform::kAXErrorNoValue;
using platform::kAXErrorSuccess;

namespace {

// One character of a laid-out text.
struct Glyph {
  std::int64_t start = 0;  // UTF-16 offset
  int units = 1;           // UTF-16 units: 2 for a surrogate pair
  bool newline = false;
  std::int64_t line = 0;
  std::int64_t column = 0;
};

bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Decodes UTF-8 leniently (a malformed byte is one replacement character)
// and places every character on the monospace grid.
std::vector<Glyph> layOut(const std::string& text, std::int64_t perLine, std::int64_t& utf16Length) {
  std::vector<Glyph> glyphs;
  std::size_t i = 0;
  const std::size_t n = text.size();
  std::int64_t offset = 0, line = 0, column = 0;
  while (i < n) {
    auto c = static_cast<unsigned char>(text[i]);
    std::uint32_t cp = 0xFFFD;
    std::size_t len = 1;
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    if (c < 0x80) {
      cp = c;
    } else if ((c >> 5) == 0x6 && i + 1 < n && continuation(at(1))) {
      cp = ((c & 0x1Fu) << 6) | (at(1) & 0x3Fu);
      len = 2;
    } else if ((c >> 4) == 0xE && i + 2 < n && continuation(at(1)) && continuation(at(2))) {
      cp = ((c & 0x0Fu) << 12) | ((at(1) & 0x3Fu) << 6) | (at(2) & 0x3Fu);
      len = 3;
    } else if ((c >> 3) == 0x1E && i + 3 < n && continuation(at(1)) && continuation(at(2)) && continuation(at(3))) {
      cp = ((c & 0x07u) << 18) | ((at(1) & 0x3Fu) << 12) | ((at(2) & 0x3Fu) << 6) | (at(3) & 0x3Fu);
      len = 4;
    }
    Glyph g;
    g.start = offset;
    g.units = cp >= 0x10000 ? 2 : 1;
    if (cp == '\n') {
      g.newline = true;
      g.line = line;
      g.column = column;
      ++line;
      column = 0;
    } else {
      if (column >= perLine) {
        ++line;
        column = 0;
      }
      g.line = line;
      g.column = column;
      ++column;
    }
    glyphs.push_back(g);
    offset += g.units;
    i += len;
  }
  utf16Length = offset;
  return glyphs;
}

std::int64_t charsPerLine(double width, const TextLayout& layout) {
  double cw = layout.charWidth > 0 ? layout.charWidth : 1;
  double n = std::floor(width / cw);
  if (!(n >= 1)) return 1;
  if (n > 1e9) return 1000000000;
  return static_cast<std::int64_t>(n);
}

std::int64_t lineCount(const std::string& text, double width, const TextLayout& layout) {
  std::int64_t length = 0;
  auto glyphs = layOut(text, charsPerLine(width, layout), length);
  if (glyphs.empty()) return 1;
  const Glyph& last = glyphs.back();
  return last.line + 1 + (last.newline ? 1 : 0);
}

Rect unite(const Rect& a, const Rect& b) {
  double x0 = std::min(a.minX(), b.minX()), y0 = std::min(a.minY(), b.minY());
  double x1 = std::max(a.maxX(), b.maxX()), y1 = std::max(a.maxY(), b.maxY());
  return Rect(x0, y0, x1 - x0, y1 - y0);
}

std::string errorSuffix(AXError error) { return error == kAXErrorSuccess ? "" : "  -> " + axErrorConstant(error); }

}  // namespace

// ---------------------------------------------------------- SimElementHandle

bool SimElementHandle::isEqual(const platform::ElementHandle& other) const {
  const auto* sim = dynamic_cast<const SimElementHandle*>(&other);
  return sim && sim->node_ == node_;
}

// ------------------------------------------------------------------- SimNode

SimNode::SimNode(SimDesktop& desktop, SimApp* app, std::string id)
    : desktop_(&desktop), app_(app), id_(std::move(id)) {}

Element SimNode::element() { return Element(std::make_shared<SimElementHandle>(shared_from_this())); }

std::size_t SimNode::indexInParent() const {
  if (!parent_) return 0;
  const auto& siblings = parent_->children_;
  for (std::size_t i = 0; i < siblings.size(); ++i) {
    if (siblings[i].get() == this) return i;
  }
  return 0;
}

SimNode* SimNode::root() {
  SimNode* n = this;
  while (n->parent_) n = n->parent_;
  return n;
}

bool SimNode::attached() const {
  const SimNode* n = this;
  while (true) {
    if (n->dead_) return false;
    if (!n->parent_) break;
    n = n->parent_;
  }
  if (!n->isRoot_) return false;
  return !n->app_ || n->app_->isRunning();
}

SimNode* SimNode::window() {
  for (SimNode* n = this; n; n = n->parent_) {
    if (n->isWindow_) return n;
  }
  return nullptr;
}

SimNode* SimNode::find(std::string_view id) {
  if (id_ == id) return this;
  for (auto& child : children_) {
    if (SimNode* found = child->find(id)) return found;
  }
  return nullptr;
}

SimNode& SimNode::addChildReference(SimNode& node) {
  ChildReference reference{node.shared_from_this(), {}, children_.empty()};
  if (!children_.empty()) reference.after = children_.back();
  childReferences_.push_back(std::move(reference));
  return *this;
}

SimNode& SimNode::adopt(std::size_t index, Ptr child) {
  if (index > children_.size()) index = children_.size();
  child->parent_ = this;
  SimNode& ref = *child;
  children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(index), std::move(child));
  if (ref.app_) desktop_->accessibility().postNotification(ref, "AXCreated");
  return ref;
}

std::optional<Rect> SimNode::autoFrame(const std::string& role, std::size_t index, const std::string* text) const {
  if (!frame_) return std::nullopt;
  const Rect& f = *frame_;
  double x = f.minX() + 8;
  double width = std::max(f.width() - 16, 1.0);
  double y = f.minY() + (isWindow_ ? 28 : 4);
  for (std::size_t i = std::min(index, children_.size()); i-- > 0;) {
    if (children_[i]->frame_) {
      y = children_[i]->frame_->maxY() + 4;
      break;
    }
  }
  TextLayout layout = textLayout();
  double height = 100;
  if (role == "AXStaticText" || role == "AXLink") {
    height = static_cast<double>(lineCount(text ? *text : std::string(), width, layout)) * layout.lineHeight;
  } else if (role == "AXButton" || role == "AXCheckBox") {
    height = 20;
  } else if (role == "AXTextArea") {
    height = 3 * layout.lineHeight;
  } else if (role == "AXTextField" || role == "AXComboBox") {
    height = 22;
  }
  return Rect(x, y, width, height);
}

SimNode& SimNode::build(std::size_t index, std::string role, std::string id, std::optional<Rect> frame,
                        const std::string* text) {
  if (index > children_.size()) index = children_.size();
  auto node = desktop_->makeNode(app_, std::move(id));
  if (!frame) frame = autoFrame(role, index, text);
  node->attributes_.insert_or_assign("AXRole", AXAttributeValue{std::move(role)});
  node->frame_ = frame;
  return adopt(index, std::move(node));
}

SimNode& SimNode::addNode(std::string role, std::string id, std::optional<Rect> frame) {
  return build(children_.size(), std::move(role), std::move(id), frame, nullptr);
}

SimNode& SimNode::insertNode(std::size_t index, std::string role, std::string id, std::optional<Rect> frame) {
  return build(index, std::move(role), std::move(id), frame, nullptr);
}

void SimNode::remove() {
  if (!parent_) return;
  auto self = shared_from_this();
  SimNode* oldParent = parent_;
  auto& siblings = oldParent->children_;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), self), siblings.end());
  parent_ = nullptr;
  desktop_->nodeRemoved(self);
  if (isWindow_ && app_ && oldParent == &app_->node()) app_->windowRemoved(*this);
}

SimNode& SimNode::addStaticText(std::string id, std::string text, std::optional<Rect> frame) {
  SimNode& node = build(children_.size(), "AXStaticText", std::move(id), frame, &text);
  node.setText(std::move(text));
  return node;
}

SimNode& SimNode::addLink(std::string id, std::string url, std::string text, std::optional<Rect> frame) {
  std::string childId = id + ".text";
  SimNode& link = build(children_.size(), "AXLink", std::move(id), frame, &text);
  link.setURL(std::move(url));
  if (!text.empty()) {
    link.setDescription(text);
    link.build(0, "AXStaticText", std::move(childId), link.frame_, &text).setText(text);
  }
  return link;
}

SimNode& SimNode::addButton(std::string id, std::string description, std::optional<Rect> frame) {
  return build(children_.size(), "AXButton", std::move(id), frame, nullptr).setDescription(std::move(description));
}

SimNode& SimNode::addCheckBox(std::string id, std::string description, std::optional<Rect> frame) {
  return build(children_.size(), "AXCheckBox", std::move(id), frame, nullptr)
      .setDescription(std::move(description));
}

SimNode& SimNode::addTextArea(std::string id, std::string value, std::optional<Rect> frame) {
  return build(children_.size(), "AXTextArea", std::move(id), frame, nullptr).setValue(std::move(value));
}

SimNode& SimNode::addTextField(std::string id, std::string value, std::optional<Rect> frame) {
  return build(children_.size(), "AXTextField", std::move(id), frame, nullptr).setValue(std::move(value));
}

SimNode& SimNode::addComboBox(std::string id, std::string value, std::optional<Rect> frame) {
  return build(children_.size(), "AXComboBox", std::move(id), frame, nullptr).setValue(std::move(value));
}

SimNode& SimNode::addGroup(std::string id, std::optional<Rect> frame) {
  return build(children_.size(), "AXGroup", std::move(id), frame, nullptr);
}

SimNode& SimNode::addMenu(std::string id, std::string title) {
  std::string menuId = id + ".menu";
  SimNode& item = build(children_.size(), "AXMenuBarItem", std::move(id), std::nullopt, nullptr);
  item.setTitle(std::move(title));
  return item.build(0, "AXMenu", std::move(menuId), std::nullopt, nullptr);
}

SimNode& SimNode::addMenuItem(std::string id, std::string title, std::string cmdChar, std::int64_t cmdModifiers) {
  SimNode& item = build(children_.size(), "AXMenuItem", std::move(id), std::nullopt, nullptr);
  item.setTitle(std::move(title));
  if (!cmdChar.empty()) {
    item.set("AXMenuItemCmdChar", AXAttributeValue{std::move(cmdChar)});
    item.set("AXMenuItemCmdModifiers", AXAttributeValue{cmdModifiers});
  }
  return item;
}

SimNode& SimNode::set(std::string_view attribute, AXAttributeValue value) {
  attributes_.insert_or_assign(std::string(attribute), std::move(value));
  return *this;
}

SimNode& SimNode::unset(std::string_view attribute) {
  auto it = attributes_.find(attribute);
  if (it != attributes_.end()) attributes_.erase(it);
  return *this;
}

std::optional<AXAttributeValue> SimNode::stored(std::string_view attribute) const {
  auto it = attributes_.find(attribute);
  if (it == attributes_.end()) return std::nullopt;
  return it->second;
}

std::string SimNode::text(std::string_view attribute) const {
  auto it = attributes_.find(attribute);
  if (it == attributes_.end()) return {};
  if (const auto* s = it->second.get<std::string>()) return *s;
  return {};
}

std::optional<std::string> SimNode::layoutText() const {
  for (std::string_view attribute : {"AXValue", "AXDescription"}) {
    auto it = attributes_.find(attribute);
    if (it == attributes_.end()) continue;
    if (const auto* s = it->second.get<std::string>()) return *s;
  }
  return std::nullopt;
}

SimNode& SimNode::setRole(std::string role) { return set("AXRole", AXAttributeValue{std::move(role)}); }
SimNode& SimNode::setSubrole(std::string subrole) { return set("AXSubrole", AXAttributeValue{std::move(subrole)}); }
SimNode& SimNode::setDescription(std::string description) {
  return set("AXDescription", AXAttributeValue{std::move(description)});
}
SimNode& SimNode::setValue(std::string value) { return set("AXValue", AXAttributeValue{std::move(value)}); }
SimNode& SimNode::setTitle(std::string title) { return set("AXTitle", AXAttributeValue{std::move(title)}); }
SimNode& SimNode::setLanguage(std::string language) {
  return set("AXLanguage", AXAttributeValue{std::move(language)});
}
SimNode& SimNode::setText(std::string text) {
  set("AXDescription", AXAttributeValue{text});
  return set("AXValue", AXAttributeValue{std::move(text)});
}
SimNode& SimNode::setURL(std::string url) {
  return set("AXURL", AXAttributeValue{platform::URLValue{std::move(url)}});
}
SimNode& SimNode::setFocused(bool focused) {
  const bool was = this->focused();
  set("AXFocused", AXAttributeValue{focused});
  if (focused && !was && app_) desktop_->accessibility().postNotification(*this, "AXFocusedUIElementChanged");
  return *this;
}

bool SimNode::focused() const {
  auto it = attributes_.find("AXFocused");
  if (it == attributes_.end()) return false;
  const bool* b = it->second.get<bool>();
  return b && *b;
}

SimNode& SimNode::setSelectedTextRange(std::optional<CFRange> range) {
  if (!range) return unset("AXSelectedTextRange");
  return set("AXSelectedTextRange", AXAttributeValue{AXValue{*range}});
}

SimNode& SimNode::setFrame(std::optional<Rect> frame) {
  if (frame_ == frame) return *this;
  frame_ = frame;
  if (isWindow_) desktop_->windowFrameChanged(*this);
  return *this;
}

SimNode& SimNode::moveBy(double dx, double dy) {
  if (dx == 0 && dy == 0) return *this;
  auto shift = [dx, dy](auto& self, SimNode& n) -> void {
    if (n.frame_) {
      n.frame_->origin.x += dx;
      n.frame_->origin.y += dy;
    }
    for (auto& child : n.children_) self(self, *child);
  };
  shift(shift, *this);
  if (isWindow_) desktop_->windowFrameChanged(*this);
  return *this;
}

SimNode& SimNode::setTextLayout(TextLayout layout) {
  layout_ = layout;
  return *this;
}

TextLayout SimNode::textLayout() const {
  for (const SimNode* n = this; n; n = n->parent_) {
    if (n->layout_) return *n->layout_;
  }
  return desktop_->defaultTextLayout();
}

std::optional<Rect> SimNode::boundsForRange(CFRange range) const {
  auto text = layoutText();
  if (!text || !frame_) return std::nullopt;
  TextLayout layout = textLayout();
  const double cw = layout.charWidth > 0 ? layout.charWidth : 1;
  const double lh = layout.lineHeight;
  std::int64_t total = 0;
  auto glyphs = layOut(*text, charsPerLine(frame_->width(), layout), total);
  if (range.location < 0 || range.length < 0 || range.location > total || range.length > total - range.location) {
    return std::nullopt;
  }
  const Point origin = frame_->origin;
  auto box = [&](const Glyph& g) {
    return Rect(origin.x + static_cast<double>(g.column) * cw, origin.y + static_cast<double>(g.line) * lh,
                g.newline ? 0 : cw, lh);
  };
  if (range.length == 0) {
    for (const auto& g : glyphs) {
      if (g.start <= range.location && range.location < g.start + g.units) {
        Rect r = box(g);
        r.size.width = 0;
        return r;
      }
    }
    if (glyphs.empty()) return Rect(origin.x, origin.y, 0, lh);
    const Glyph& last = glyphs.back();
    if (last.newline) return Rect(origin.x, origin.y + static_cast<double>(last.line + 1) * lh, 0, lh);
    return Rect(origin.x + static_cast<double>(last.column + 1) * cw, origin.y + static_cast<double>(last.line) * lh,
                0, lh);
  }
  const std::int64_t end = range.location + range.length;
  std::optional<Rect> visible, breaks;
  for (const auto& g : glyphs) {
    if (g.start >= end || g.start + g.units <= range.location) continue;
    auto& into = g.newline ? breaks : visible;
    into = into ? unite(*into, box(g)) : box(g);
  }
  if (visible) return visible;
  return breaks;
}

SimNode& SimNode::onPress(PressBehaviour behaviour) {
  onPress_ = std::move(behaviour);
  return *this;
}

void SimNode::press() {
  ++presses_;
  auto behaviour = onPress_;
  if (behaviour) behaviour(*this);
}

SimNode& SimNode::failRead(std::string_view attribute, AXError error) {
  readFaults_.insert_or_assign(std::string(attribute), error);
  return *this;
}
SimNode& SimNode::clearReadFault(std::string_view attribute) {
  if (auto it = readFaults_.find(attribute); it != readFaults_.end()) readFaults_.erase(it);
  return *this;
}
SimNode& SimNode::refuseWrite(std::string_view attribute, AXError error) {
  writeRefusals_.insert_or_assign(std::string(attribute), error);
  return *this;
}
SimNode& SimNode::clearWriteRefusal(std::string_view attribute) {
  if (auto it = writeRefusals_.find(attribute); it != writeRefusals_.end()) writeRefusals_.erase(it);
  return *this;
}
SimNode& SimNode::failAction(std::string_view action, AXError error) {
  actionFaults_.insert_or_assign(std::string(action), error);
  return *this;
}
SimNode& SimNode::clearActionFault(std::string_view action) {
  if (auto it = actionFaults_.find(action); it != actionFaults_.end()) actionFaults_.erase(it);
  return *this;
}
SimNode& SimNode::clearFaults() {
  readFaults_.clear();
  writeRefusals_.clear();
  actionFaults_.clear();
  dead_ = false;
  return *this;
}
SimNode& SimNode::setDead(bool dead) {
  dead_ = dead;
  return *this;
}

std::optional<AXError> SimNode::readFault(std::string_view attribute) const {
  auto it = readFaults_.find(attribute);
  if (it == readFaults_.end()) return std::nullopt;
  return it->second;
}
std::optional<AXError> SimNode::writeRefusal(std::string_view attribute) const {
  auto it = writeRefusals_.find(attribute);
  if (it == writeRefusals_.end()) return std::nullopt;
  return it->second;
}
std::optional<AXError> SimNode::actionFault(std::string_view action) const {
  auto it = actionFaults_.find(action);
  if (it == actionFaults_.end()) return std::nullopt;
  return it->second;
}

AXError SimNode::read(std::string_view attribute, std::optional<AXAttributeValue>& value) {
  value.reset();
  if (auto it = attributes_.find(attribute); it != attributes_.end()) {
    value = it->second;
    return kAXErrorSuccess;
  }
  auto element = [&](SimNode* n) -> AXError {
    if (!n || !n->attached()) return kAXErrorNoValue;
    value = AXAttributeValue{n->element()};
    return kAXErrorSuccess;
  };
  if (attribute == "AXParent") return element(parent_);
  if (attribute == "AXChildren") {
    platform::AXValueList list;
    // The second listings of addChildReference: first, after their child, or
    // last once that child has left.
    enum class Place { First, After, Last };
    auto listAgain = [&](Place place, const SimNode* child) {
      for (const auto& reference : childReferences_) {
        auto after = reference.after.lock();
        Place at = Place::Last;
        if (reference.first) {
          at = Place::First;
        } else if (after && after->parent_ == this) {
          at = Place::After;
        }
        if (at != place || (at == Place::After && after.get() != child)) continue;
        auto node = reference.node.lock();
        if (node && node->attached()) list.push_back(AXAttributeValue{node->element()});
      }
    };
    listAgain(Place::First, nullptr);
    for (auto& child : children_) {
      list.push_back(AXAttributeValue{child->element()});
      listAgain(Place::After, child.get());
    }
    listAgain(Place::Last, nullptr);
    value = AXAttributeValue{std::move(list)};
    return kAXErrorSuccess;
  }
  if (attribute == "AXFrame" || attribute == "AXPosition" || attribute == "AXSize") {
    if (!frame_) return kAXErrorNoValue;
    if (attribute == "AXFrame") value = AXAttributeValue{AXValue{*frame_}};
    if (attribute == "AXPosition") value = AXAttributeValue{AXValue{frame_->origin}};
    if (attribute == "AXSize") value = AXAttributeValue{AXValue{frame_->size}};
    return kAXErrorSuccess;
  }
  if (isWindow_ && app_ && attribute == "AXMain") {
    value = AXAttributeValue{app_->mainWindow() == this};
    return kAXErrorSuccess;
  }
  if (isRoot_ && app_) {
    if (attribute == "AXWindows") {
      platform::AXValueList list;
      for (SimNode* w : app_->windows()) list.push_back(AXAttributeValue{w->element()});
      value = AXAttributeValue{std::move(list)};
      return kAXErrorSuccess;
    }
    if (attribute == "AXMenuBar") return element(app_->menuBar());
    if (attribute == "AXFocusedWindow") return element(app_->focusedWindow());
    if (attribute == "AXMainWindow") return element(app_->mainWindow());
    if (attribute == "AXFocusedUIElement") return element(app_->focusedElement());
    if (attribute == "AXFrontmost") {
      value = AXAttributeValue{app_->isFrontmost()};
      return kAXErrorSuccess;
    }
  }
  if (isRoot_ && !app_) {  // the system-wide element
    SimApp* front = desktop_->frontmost();
    if (attribute == "AXFocusedApplication") return element(front ? &front->node() : nullptr);
    if (attribute == "AXFocusedUIElement") return element(front ? front->focusedElement() : nullptr);
  }
  return kAXErrorAttributeUnsupported;
}

// ----------------------------------------------------------- SimAccessibility

SimAccessibility::SimAccessibility(SimDesktop& desktop) : desktop_(desktop) {
  systemWide_ = desktop_.makeNode(nullptr, "systemWide");
  systemWide_->isRoot_ = true;
  systemWide_->attributes_.insert_or_assign("AXRole", AXAttributeValue{std::string("AXSystemWide")});
}

SimNode* SimAccessibility::nodeOf(const Element& element) {
  const auto* handle = element.as<SimElementHandle>();
  return handle ? &handle->node() : nullptr;
}

std::string SimAccessibility::nameOf(const Element& element) {
  SimNode* node = nodeOf(element);
  return node ? node->id() : "?";
}

void SimAccessibility::count(std::string description) {
  ++calls_;
  if (desktop_.options().traceAccessibility) desktop_.record("ax.call", {{"call", description}}, description);
  if (capturing_) captured_.push_back(std::move(description));
}

bool SimAccessibility::denied() { return !desktop_.trusted(); }

AXError SimAccessibility::precheck(SimNode* node) {
  if (!node) return kAXErrorInvalidUIElement;
  if (denied()) return kAXErrorAPIDisabled;
  if (!node->attached()) return kAXErrorInvalidUIElement;
  return kAXErrorSuccess;
}

Micros SimAccessibility::messagingTimeout(const SimNode* node) const {
  if (auto own = elementTimeouts_.find(node); own != elementTimeouts_.end()) return own->second;
  return processTimeout_ > 0 ? processTimeout_ : toMicros(kDefaultMessagingTimeout);
}

AXError SimAccessibility::exchange(SimApp* app, const SimNode* through, const std::string& call,
                                   std::function<void()> late) {
  if (!app) return kAXErrorSuccess;
  auto& queue = desktop_.mainQueue();
  const Micros asked = queue.nowMicros();
  const Micros free = app->answersFrom(asked);
  const Micros answered = free + app->accessibilityCostAt(free);
  const Micros limit = messagingTimeout(through);
  if (answered - asked <= limit) {
    queue.spend(answered - asked);
    return kAXErrorSuccess;
  }
  queue.spend(limit);
  ++timeouts_;
  const std::string who = app->bundleIdentifier().value_or(app->name());
  desktop_.record("ax.timeout",
                  {{"change", "expired"}, {"call", call}, {"app", who}, {"timeout", toSeconds(limit)}},
                  call + ": no answer from " + who + " within " + text::seconds(toSeconds(limit)) +
                      ", cannot complete");
  // The application still receives what was sent, and acts on it once it
  // answers again.
  if (late) queue.scheduleDesktopTask(toSeconds(answered - queue.nowMicros()), std::move(late));
  return platform::kAXErrorCannotComplete;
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

  auto find(const SimNode* node, std::string_view notification) {
    return std::find_if(registrations.begin(), registrations.end(), [&](const Registration& r) {
      return r.node.lock().get() == node && r.notification == notification;
    });
  }
};

AXError SimAccessibility::observerCreate(std::int32_t pid, platform::ObserverCallback callback,
                                         std::shared_ptr<platform::Observer>& observer) {
  count("observerCreate " + std::to_string(pid));
  observer.reset();
  if (!callback) return kAXErrorIllegalArgument;
  auto made = std::make_shared<SimObserver>();
  made->pid = pid;
  made->callback = std::move(callback);
  std::erase_if(observers_, [](const auto& weak) { return weak.expired(); });
  observers_.push_back(made);
  observer = std::move(made);
  return kAXErrorSuccess;
}

AXError SimAccessibility::observerAddNotification(platform::Observer& observer, const Element& element,
                                                  std::string_view notification) {
  const std::string call = "observe " + nameOf(element) + " " + std::string(notification);
  count(call);
  auto* simObserver = dynamic_cast<SimObserver*>(&observer);
  SimNode* node = nodeOf(element);
  if (!simObserver) return platform::kAXErrorInvalidUIElementObserver;
  if (AXError err = precheck(node); err != kAXErrorSuccess) return err;
  if (!node->app() || node->app()->pid() != simObserver->pid) return kAXErrorIllegalArgument;
  if (AXError err = exchange(node->app(), node, call); err != kAXErrorSuccess) return err;
  if (notificationFault_) return *notificationFault_;
  if (simObserver->find(node, notification) != simObserver->registrations.end()) {
    return platform::kAXErrorNotificationAlreadyRegistered;
  }
  simObserver->registrations.push_back({node->shared_from_this(), std::string(notification)});
  return kAXErrorSuccess;
}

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
    if (!traced && desktop_.options().traceAccessibility) {
      traced = true;
      desktop_.record("ax.notification", {{"notification", notification}, {"element", node.id()}},
                      std::string(notification) + " " + node.id());
    }
    desktop_.mainQueue().fireSource([weak, element = node.element(), name = std::string(notification)] {
      auto live = weak.lock();
      if (live && live->listening) live->callback(element, name);
    });
  }
}

AXError SimAccessibility::setMessagingTimeout(const Element& element, float timeoutInSeconds) {
  SimNode* node = nodeOf(element);
  const std::string name = nameOf(element);
  count("setMessagingTimeout " + name + " " + text::seconds(timeoutInSeconds));
  if (!node) return kAXErrorInvalidUIElement;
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
  const double shown = toSeconds(messagingTimeout(everyElement ? nullptr : node));
  desktop_.record("ax.timeout",
                  {{"change", "set"}, {"element", name}, {"timeout", shown}, {"everyElement", everyElement}},
                  "accessibility messaging timeout " + text::seconds(shown) +
                      (everyElement ? " for every element" : " for " + name));
  return kAXErrorSuccess;
}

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
  return desktop_.trusted();
}

bool SimAccessibility::isProcessTrustedWithOptions(bool prompt) {
  count(std::string("isProcessTrustedWithOptions prompt=") + (prompt ? "true" : "false"));
  ++trustChecks_;
  bool trusted = desktop_.trusted();
  std::string text = std::string("trust check") + (prompt ? " with prompt" : "") + ": " +
                     (trusted ? "trusted" : "not trusted") + (prompt && !trusted ? " (system prompt shown)" : "");
  desktop_.record("trust", {{"prompt", prompt}, {"trusted", trusted}}, text);
  return trusted;
}

Element SimAccessibility::createSystemWide() {
  count("createSystemWide");
  return systemWide_->element();
}

Element SimAccessibility::createApplication(std::int32_t pid) {
  count("createApplication " + std::to_string(pid));
  if (SimApp* app = desktop_.applicationWithPid(pid)) return app->element();
  auto& dead = deadApps_[pid];
  if (!dead) {
    dead = desktop_.makeNode(nullptr, "pid" + std::to_string(pid));
    dead->isRoot_ = true;
    dead->dead_ = true;
  }
  return dead->element();
}

AXError SimAccessibility::copyAttributeValue(const Element& element, std::string_view attribute,
                                             std::optional<AXAttributeValue>& value) {
  value.reset();
  SimNode* node = nodeOf(element);
  const std::string call = "copy " + nameOf(element) + " " + std::string(attribute);
  count(call);
  if (AXError err = precheck(node); err != kAXErrorSuccess) return err;
  if (AXError err = exchange(node->app(), node, call); err != kAXErrorSuccess) return err;
  if (auto fault = node->readFault(attribute)) return *fault;
  return node->read(attribute, value);
}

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
    if (node->readFault(attributes[i])) continue;
    std::optional<AXAttributeValue> value;
    if (node->read(attributes[i], value) == kAXErrorSuccess) values[i] = std::move(value);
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
  if (auto fault = node->readFault(attribute)) return *fault;
  if (auto stored = node->stored(attribute)) {
    value = *stored;
    return kAXErrorSuccess;
  }
  if (attribute != "AXBoundsForRange") return kAXErrorAttributeUnsupported;
  auto range = platform::axValueGetValue(parameter, AXValueType::CFRange);
  if (!range) return kAXErrorIllegalArgument;
  if (!node->layoutText() || !node->frame()) return kAXErrorNoValue;
  auto bounds = node->boundsForRange(std::get<CFRange>(range->data));
  if (!bounds) return kAXErrorIllegalArgument;
  value = AXAttributeValue{AXValue{*bounds}};
  return kAXErrorSuccess;
}

SimNode* SimAccessibility::hitTest(Point point, SimApp* onlyApp) const {
  SimApp* app = onlyApp ? onlyApp : desktop_.frontmost();
  if (!app) return nullptr;
  auto within = [&point](auto& self, SimNode& node) -> SimNode* {
    const auto& children = node.children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      SimNode& child = **it;
      if (child.dead()) continue;
      if (child.frame()) {
        if (!platform::rectContainsPoint(*child.frame(), point)) continue;
        SimNode* deeper = self(self, child);
        return deeper ? deeper : &child;
      }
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
  SimApp* asked = node->app() ? node->app() : desktop_.frontmost();
  if (AXError err = exchange(asked, node, call); err != kAXErrorSuccess) return err;
  if (hitTestFault_) return *hitTestFault_;
  if (hitTestOverride_) {
    element = hitTestOverride_(point);
    return element ? kAXErrorSuccess : kAXErrorNoValue;
  }
  SimApp* only = node->isRoot_ ? node->app() : nullptr;
  if (!node->isRoot_) return kAXErrorIllegalArgument;
  SimNode* hit = hitTest(point, only);
  if (!hit) return kAXErrorNoValue;
  element = hit->element();
  return kAXErrorSuccess;
}

AXError SimAccessibility::setAttributeValue(const Element& element, std::string_view attribute,
                                            const AXAttributeValue& value) {
  SimNode* node = nodeOf(element);
  const std::string name = nameOf(element);
  const std::string call = "set " + name + " " + std::string(attribute);
  count(call);
  AXError err = precheck(node);
  const bool reached = err == kAXErrorSuccess;
  std::function<void()> apply;
  if (err == kAXErrorSuccess) {
    if (auto refusal = node->writeRefusal(attribute)) {
      err = *refusal;
    } else if (attribute == "AXPosition") {
      auto p = platform::axValueGetValue(value, AXValueType::CGPoint);
      if (!node->frame()) {
        err = kAXErrorAttributeUnsupported;
      } else if (!p) {
        err = kAXErrorIllegalArgument;
      } else {
        Point to = std::get<Point>(p->data);
        apply = [node, to] { node->moveBy(to.x - node->frame()->minX(), to.y - node->frame()->minY()); };
      }
    } else if (attribute == "AXSize") {
      auto s = platform::axValueGetValue(value, AXValueType::CGSize);
      if (!node->frame()) {
        err = kAXErrorAttributeUnsupported;
      } else if (!s) {
        err = kAXErrorIllegalArgument;
      } else {
        Size size = std::get<Size>(s->data);
        apply = [node, size] {
          Rect f = *node->frame();
          f.size = Size{std::max(size.width, 0.0), std::max(size.height, 0.0)};
          node->setFrame(f);
        };
      }
    } else if (attribute == "AXMain") {
      const bool* b = value.get<bool>();
      if (!node->isWindow_ || !node->app()) {
        err = kAXErrorAttributeUnsupported;
      } else if (!b) {
        err = kAXErrorIllegalArgument;
      } else if (*b) {
        apply = [node] { node->app()->setMainWindow(node); };
      }
    } else if (attribute == "AXFrontmost") {
      const bool* b = value.get<bool>();
      if (!node->isRoot_ || !node->app()) {
        err = kAXErrorAttributeUnsupported;
      } else if (!b) {
        err = kAXErrorIllegalArgument;
      } else if (*b) {
        apply = [this, node] { desktop_.setFrontmost(node->app()); };
      }
    } else if (attribute == "AXFocused") {
      const bool* b = value.get<bool>();
      if (!b) {
        err = kAXErrorIllegalArgument;
      } else {
        bool focus = *b;
        apply = [node, focus] {
          node->setFocused(focus);
          if (focus && node->app()) node->app()->setFocusedElement(node);
        };
      }
    } else if (attribute == "AXValue") {
      const auto* s = value.get<std::string>();
      if (!s) {
        err = kAXErrorIllegalArgument;
      } else {
        std::string text = *s;
        apply = [node, text] { node->setValue(text); };
      }
    } else if (attribute == "AXSelectedTextRange") {
      auto r = platform::axValueGetValue(value, AXValueType::CFRange);
      if (!r) {
        err = kAXErrorIllegalArgument;
      } else {
        CFRange range = std::get<CFRange>(r->data);
        apply = [node, range] { node->setSelectedTextRange(range); };
      }
    } else {
      err = kAXErrorAttributeUnsupported;
    }
  }
  if (reached) {
    if (AXError answer = exchange(node->app(), node, call, err == kAXErrorSuccess ? apply : nullptr);
        answer != kAXErrorSuccess) {
      err = answer;
      apply = nullptr;
    }
  }
  desktop_.record("ax.set",
                  {{"element", name},
                   {"attribute", std::string(attribute)},
                   {"value", attributeValueToJson(value)},
                   {"error", err}},
                  name + "." + std::string(attribute) + " = " + describeValue(value) + errorSuffix(err));
  if (err == kAXErrorSuccess && apply) apply();
  return err;
}

AXError SimAccessibility::performAction(const Element& element, std::string_view action) {
  SimNode* node = nodeOf(element);
  const std::string name = nameOf(element);
  const std::string call = "perform " + name + " " + std::string(action);
  count(call);
  AXError err = precheck(node);
  const bool reached = err == kAXErrorSuccess;
  std::function<void()> apply;
  if (err == kAXErrorSuccess) {
    if (auto fault = node->actionFault(action)) {
      err = *fault;
    } else if (action == "AXPress") {
      apply = [node] { node->press(); };
    } else if (action == "AXRaise" && node->isWindow_ && node->app()) {
      apply = [node] { node->app()->raise(*node); };
    } else {
      err = kAXErrorActionUnsupported;
    }
  }
  if (reached) {
    if (AXError answer = exchange(node->app(), node, call, err == kAXErrorSuccess ? apply : nullptr);
        answer != kAXErrorSuccess) {
      err = answer;
      apply = nullptr;
    }
  }
  desktop_.record("ax.action", {{"element", name}, {"action", std::string(action)}, {"error", err}},
                  std::string(action) + " " + name + errorSuffix(err));
  if (err == kAXErrorSuccess && apply) apply();
  return err;
}

std::optional<AXAttributeValue> SimAccessibility::valueCreate(const AXValue& value) {
  static constexpr const char* names[] = {"CGPoint", "CGSize", "CGRect", "CFRange"};
  count(std::string("valueCreate ") + names[value.data.index()]);
  if (failedValueTypes_.count(value.type())) return std::nullopt;
  return AXAttributeValue{value};
}

// ------------------------------------------------------------- JSON values

nlohmann::json attributeValueToJson(const AXAttributeValue& value) {
  using nlohmann::json;
  if (const auto* e = value.get<Element>()) {
    SimNode* node = SimAccessibility::nodeOf(*e);
    return json{{"element", node ? json(node->id()) : json(nullptr)}};
  }
  if (const auto* s = value.get<std::string>()) return json{{"string", *s}};
  if (const auto* i = value.get<std::int64_t>()) return json{{"int", *i}};
  if (const auto* b = value.get<bool>()) return json{{"bool", *b}};
  if (const auto* list = value.get<platform::AXValueList>()) {
    json out = json::array();
    for (const auto& member : *list) out.push_back(attributeValueToJson(member));
    return json{{"list", out}};
  }
  if (const auto* u = value.get<platform::URLValue>()) return json{{"url", u->absoluteString}};
  if (const auto* v = value.get<AXValue>()) {
    if (const auto* p = std::get_if<Point>(&v->data)) return json{{"point", {p->x, p->y}}};
    if (const auto* s = std::get_if<Size>(&v->data)) return json{{"size", {s->width, s->height}}};
    if (const auto* r = std::get_if<Rect>(&v->data)) return json{{"rect", {r->minX(), r->minY(), r->width(), r->height()}}};
    if (const auto* r = std::get_if<CFRange>(&v->data)) return json{{"range", {r->location, r->length}}};
  }
  if (const auto* o = value.get<platform::OtherValue>()) return json{{"other", o->typeName}};
  return nullptr;
}

namespace {
bool numbers(const nlohmann::json& j, std::size_t n, std::vector<double>& out) {
  if (!j.is_array() || j.size() != n) return false;
  out.clear();
  for (const auto& v : j) {
    if (!v.is_number()) return false;
    out.push_back(v.get<double>());
  }
  return true;
}
}  // namespace

namespace {
// A value quoted in an error message: the first 60 bytes, cut at a
// character boundary, then "…".
std::string shortened(const std::string& text) {
  constexpr std::size_t kShown = 60;
  if (text.size() <= kShown) return text;
  std::size_t end = kShown;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end) + "\u2026";
}
}  // namespace

std::optional<AXAttributeValue> attributeValueFromJson(const nlohmann::json& json,
                                                       const std::function<SimNode*(std::string_view)>& resolve,
                                                       std::string& error) {
  if (json.is_string()) return AXAttributeValue{json.get<std::string>()};
  if (json.is_boolean()) return AXAttributeValue{json.get<bool>()};
  if (json.is_number_integer()) return AXAttributeValue{json.get<std::int64_t>()};
  if (json.is_number_unsigned()) {
    auto u = json.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(INT64_MAX)) {
      error = "integer out of range: " + shortened(json.dump());
      return std::nullopt;
    }
    return AXAttributeValue{static_cast<std::int64_t>(u)};
  }
  if (!json.is_object() || json.size() != 1) {
    error = "an attribute value is a text, an integer, a Boolean or an object with one of the keys "
            "element, string, int, bool, list, url, point, size, rect, range, other; got " +
            json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return std::nullopt;
  }
  // The key is read through an iterator of `json` itself: the proxy of
  // items() is a temporary, and a reference into it would dangle.
  const auto entry = json.begin();
  const std::string& tag = entry.key();
  const nlohmann::json& v = entry.value();
  std::vector<double> n;
  if (tag == "element" && v.is_string()) {
    SimNode* node = resolve ? resolve(v.get<std::string>()) : nullptr;
    if (!node) {
      error = "no element named \"" + shortened(v.get<std::string>()) + "\"";
      return std::nullopt;
    }
    return AXAttributeValue{node->element()};
  }
  if (tag == "string" && v.is_string()) return AXAttributeValue{v.get<std::string>()};
  if (tag == "int" && v.is_number_integer()) return AXAttributeValue{v.get<std::int64_t>()};
  if (tag == "bool" && v.is_boolean()) return AXAttributeValue{v.get<bool>()};
  if (tag == "url" && v.is_string()) return AXAttributeValue{platform::URLValue{v.get<std::string>()}};
  if (tag == "other" && v.is_string()) return AXAttributeValue{platform::OtherValue{v.get<std::string>()}};
  if (tag == "point" && numbers(v, 2, n)) return AXAttributeValue{AXValue{Point{n[0], n[1]}}};
  if (tag == "size" && numbers(v, 2, n)) return AXAttributeValue{AXValue{Size{n[0], n[1]}}};
  if (tag == "rect" && numbers(v, 4, n)) return AXAttributeValue{AXValue{Rect(n[0], n[1], n[2], n[3])}};
  if (tag == "range" && v.is_array() && v.size() == 2 && v[0].is_number_integer() && v[1].is_number_integer()) {
    return AXAttributeValue{AXValue{CFRange{v[0].get<std::int64_t>(), v[1].get<std::int64_t>()}}};
  }
  if (tag == "list" && v.is_array()) {
    platform::AXValueList list;
    for (const auto& member : v) {
      auto m = attributeValueFromJson(member, resolve, error);
      if (!m) return std::nullopt;
      list.push_back(std::move(*m));
    }
    return AXAttributeValue{std::move(list)};
  }
  error = "malformed attribute value: " +
          shortened(json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  return std::nullopt;
}

std::string describeValue(const AXAttributeValue& value) {
  if (const auto* e = value.get<Element>()) return SimAccessibility::nameOf(*e);
  if (const auto* s = value.get<std::string>()) {
    std::string shown = s->size() > 60 ? s->substr(0, 57) + "..." : *s;
    return "\"" + shown + "\"";
  }
  if (const auto* i = value.get<std::int64_t>()) return std::to_string(*i);
  if (const auto* b = value.get<bool>()) return *b ? "true" : "false";
  if (const auto* list = value.get<platform::AXValueList>()) {
    return "[" + std::to_string(list->size()) + (list->size() == 1 ? " item]" : " items]");
  }
  if (const auto* u = value.get<platform::URLValue>()) return "<" + u->absoluteString + ">";
  if (const auto* v = value.get<AXValue>()) {
    if (const auto* p = std::get_if<Point>(&v->data)) return text::point(*p);
    if (const auto* s = std::get_if<Size>(&v->data)) return text::size(*s);
    if (const auto* r = std::get_if<Rect>(&v->data)) return text::rect(*r);
    if (const auto* r = std::get_if<CFRange>(&v->data)) return text::range(*r);
  }
  if (const auto* o = value.get<platform::OtherValue>()) return "<" + o->typeName + ">";
  return "?";
}

}  // namespace orsolin::sim
