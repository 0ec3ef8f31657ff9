#include "platform/sim/SimNode.h"

#include <algorithm>

#include "platform/AXNames.h"
#include "platform/sim/SimContext.h"
#include "platform/sim/SimElementHandle.h"
#include "platform/sim/SimText.h"

namespace orsolin::sim {

Element SimNode::element() { return Element(std::make_shared<SimElementHandle>(shared_from_this())); }

nlohmann::json nameOrNull(const SimNode* node) { return node ? nlohmann::json(node->id()) : nlohmann::json(nullptr); }

// ------------------------------------------------------------------- SimNode

SimNode::SimNode(SimContext& context, SimApp* app, std::string id)
    : context_(&context), app_(app), id_(std::move(id)) {}

SimNode::Ptr SimNode::make(SimContext& context, SimApp* app, std::string id) {
  // One allocation for the node and its count, with the constructor private.
  struct Made : SimNode {
    Made(SimContext& context, SimApp* app, std::string id) : SimNode(context, app, std::move(id)) {}
  };
  Ptr node = std::make_shared<Made>(context, app, std::move(id));
  context.nodeMade(node->id_, node);
  return node;
}

SimNode::Extras& SimNode::extras() {
  if (!extras_) extras_ = std::make_unique<Extras>();
  return *extras_;
}

const SimFaults& SimNode::faults() const {
  static const SimFaults kNone;
  return extras_ ? extras_->faults : kNone;
}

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
    if (n->dead()) return false;
    if (!n->parent_) break;
    n = n->parent_;
  }
  // An application that quit has its element dead.
  return n->isRoot_;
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
  extras().childReferences.push_back(std::move(reference));
  return *this;
}

SimNode& SimNode::adopt(std::size_t index, Ptr child) {
  if (index > children_.size()) index = children_.size();
  child->parent_ = this;
  SimNode& ref = *child;
  children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(index), std::move(child));
  if (ref.app_) context_->postNotification(ref, ax::kCreated.name);
  return ref;
}

std::optional<Rect> SimNode::autoFrame(std::string_view role, std::size_t index, const std::string* text) const {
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
  if (role == ax::role::kStaticText || role == ax::role::kLink) {
    height = static_cast<double>(layout.lineCount(text ? *text : std::string(), width)) * layout.lineHeight;
  } else if (role == ax::role::kButton || role == ax::role::kCheckBox) {
    height = 20;
  } else if (role == ax::role::kTextArea) {
    height = 3 * layout.lineHeight;
  } else if (role == ax::role::kTextField || role == ax::role::kComboBox) {
    height = 22;
  }
  return Rect(x, y, width, height);
}

SimNode& SimNode::build(std::size_t index, std::string_view role, std::string id, std::optional<Rect> frame,
                        const std::string* text) {
  if (index > children_.size()) index = children_.size();
  auto node = make(*context_, app_, std::move(id));
  if (!frame) frame = autoFrame(role, index, text);
  node->attributes_.insert_or_assign(ax::kRole.str(), AXAttributeValue{std::string(role)});
  node->frame_ = frame;
  return adopt(index, std::move(node));
}

SimNode& SimNode::addNode(std::string_view role, std::string id, std::optional<Rect> frame) {
  return build(children_.size(), role, std::move(id), frame, nullptr);
}

SimNode& SimNode::insertNode(std::size_t index, std::string_view role, std::string id, std::optional<Rect> frame) {
  return build(index, role, std::move(id), frame, nullptr);
}

void SimNode::remove() {
  if (!parent_) return;
  auto self = shared_from_this();
  SimNode* oldParent = parent_;
  auto& siblings = oldParent->children_;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), self), siblings.end());
  parent_ = nullptr;
  bool windowOfApp = isWindow_ && app_ && oldParent->isRoot_ && oldParent->app_ == app_;
  context_->nodeRemoved(self, windowOfApp ? app_ : nullptr);
}

SimNode& SimNode::addStaticText(std::string id, std::string text, std::optional<Rect> frame) {
  SimNode& node = build(children_.size(), ax::role::kStaticText, std::move(id), frame, &text);
  node.setText(std::move(text));
  return node;
}

SimNode& SimNode::addLink(std::string id, std::string url, std::string text, std::optional<Rect> frame) {
  std::string childId = id + ".text";
  SimNode& link = build(children_.size(), ax::role::kLink, std::move(id), frame, &text);
  link.setURL(std::move(url));
  if (!text.empty()) {
    link.setDescription(text);
    link.build(0, ax::role::kStaticText, std::move(childId), link.frame_, &text).setText(text);
  }
  return link;
}

SimNode& SimNode::addButton(std::string id, std::string description, std::optional<Rect> frame) {
  return build(children_.size(), ax::role::kButton, std::move(id), frame, nullptr)
      .setDescription(std::move(description));
}

SimNode& SimNode::addCheckBox(std::string id, std::string description, std::optional<Rect> frame) {
  return build(children_.size(), ax::role::kCheckBox, std::move(id), frame, nullptr)
      .setDescription(std::move(description));
}

SimNode& SimNode::addTextArea(std::string id, std::string value, std::optional<Rect> frame) {
  return build(children_.size(), ax::role::kTextArea, std::move(id), frame, nullptr).setValue(std::move(value));
}

SimNode& SimNode::addTextField(std::string id, std::string value, std::optional<Rect> frame) {
  return build(children_.size(), ax::role::kTextField, std::move(id), frame, nullptr).setValue(std::move(value));
}

SimNode& SimNode::addComboBox(std::string id, std::string value, std::optional<Rect> frame) {
  return build(children_.size(), ax::role::kComboBox, std::move(id), frame, nullptr).setValue(std::move(value));
}

SimNode& SimNode::addGroup(std::string id, std::optional<Rect> frame) {
  return build(children_.size(), ax::role::kGroup, std::move(id), frame, nullptr);
}

SimNode& SimNode::addMenu(std::string id, std::string title) {
  std::string menuId = id + ".menu";
  SimNode& item = build(children_.size(), ax::role::kMenuBarItem, std::move(id), std::nullopt, nullptr);
  item.setTitle(std::move(title));
  return item.build(0, ax::role::kMenu, std::move(menuId), std::nullopt, nullptr);
}

SimNode& SimNode::addMenuItem(std::string id, std::string title, std::string cmdChar, std::int64_t cmdModifiers) {
  SimNode& item = build(children_.size(), ax::role::kMenuItem, std::move(id), std::nullopt, nullptr);
  item.setTitle(std::move(title));
  if (!cmdChar.empty()) {
    item.set(ax::kMenuItemCmdChar.name, AXAttributeValue{std::move(cmdChar)});
    item.set(ax::kMenuItemCmdModifiers.name, AXAttributeValue{cmdModifiers});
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
  for (std::string_view attribute : {ax::kValue.name, ax::kDescription.name}) {
    auto it = attributes_.find(attribute);
    if (it == attributes_.end()) continue;
    if (const auto* s = it->second.get<std::string>()) return *s;
  }
  return std::nullopt;
}

SimNode& SimNode::setRole(std::string_view role) { return set(ax::kRole.name, AXAttributeValue{std::string(role)}); }
SimNode& SimNode::setSubrole(std::string_view subrole) {
  return set(ax::kSubrole.name, AXAttributeValue{std::string(subrole)});
}
SimNode& SimNode::setDescription(std::string description) {
  return set(ax::kDescription.name, AXAttributeValue{std::move(description)});
}
SimNode& SimNode::setValue(std::string value) { return set(ax::kValue.name, AXAttributeValue{std::move(value)}); }
SimNode& SimNode::setTitle(std::string title) { return set(ax::kTitle.name, AXAttributeValue{std::move(title)}); }
SimNode& SimNode::setLanguage(std::string language) {
  return set(ax::kLanguage.name, AXAttributeValue{std::move(language)});
}
SimNode& SimNode::setText(std::string text) {
  set(ax::kDescription.name, AXAttributeValue{text});
  return set(ax::kValue.name, AXAttributeValue{std::move(text)});
}
SimNode& SimNode::setURL(std::string url) {
  return set(ax::kURL.name, AXAttributeValue{platform::URLValue{std::move(url)}});
}
SimNode& SimNode::setFocused(bool focused) {
  const bool was = this->focused();
  set(ax::kFocused.name, AXAttributeValue{focused});
  if (focused && !was && app_) context_->postNotification(*this, ax::kFocusedUIElementChanged.name);
  return *this;
}

bool SimNode::focused() const {
  auto it = attributes_.find(ax::kFocused.name);
  if (it == attributes_.end()) return false;
  const bool* b = it->second.get<bool>();
  return b && *b;
}

SimNode& SimNode::setSelectedTextRange(std::optional<CFRange> range) {
  if (!range) return unset(ax::kSelectedTextRange.name);
  return set(ax::kSelectedTextRange.name, AXAttributeValue{AXValue{*range}});
}

SimNode& SimNode::setFrame(std::optional<Rect> frame) {
  if (frame_ == frame) return *this;
  frame_ = frame;
  if (isWindow_ && frame_) context_->windowFrameChanged(app_, id_, *frame_);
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
  if (isWindow_ && frame_) context_->windowFrameChanged(app_, id_, *frame_);
  return *this;
}

SimNode& SimNode::setTextLayout(TextLayout layout) {
  extras().layout = layout;
  return *this;
}

TextLayout SimNode::textLayout() const {
  for (const SimNode* n = this; n; n = n->parent_) {
    if (n->extras_ && n->extras_->layout) return *n->extras_->layout;
  }
  return context_->options().textLayout;
}

std::optional<Rect> SimNode::boundsForRange(CFRange range) const {
  auto text = layoutText();
  if (!text || !frame_) return std::nullopt;
  return textLayout().boundsForRange(*text, *frame_, range);
}

SimNode& SimNode::onPress(PressBehaviour behaviour) {
  extras().onPress = std::move(behaviour);
  return *this;
}

void SimNode::press() {
  ++extras().presses;
  auto behaviour = extras_->onPress;
  if (behaviour) behaviour(*this);
}

void SimNode::releaseReferences() {
  attributes_.clear();
  children_.clear();
  if (extras_) extras_->onPress = nullptr;
}

platform::AXValueList SimNode::childrenList() const {
  platform::AXValueList list;
  // The second listings of addChildReference: first, after their child, or
  // last once that child has left.
  enum class Place { First, After, Last };
  auto listAgain = [&](Place place, const SimNode* child) {
    if (!extras_) return;
    for (const auto& reference : extras_->childReferences) {
      auto after = reference.after.lock();
      Place at = Place::Last;
      if (reference.first) {
        at = Place::First;
      } else if (after && after->parent_ == this) {
        at = Place::After;
      }
      if (at != place || (at == Place::After && after.get() != child)) continue;
      auto node = reference.node.lock();
      if (node && node->attached()) list.emplace_back().v = node->element();
    }
  };
  listAgain(Place::First, nullptr);
  for (auto& child : children_) {
    list.emplace_back().v = child->element();
    listAgain(Place::After, child.get());
  }
  listAgain(Place::Last, nullptr);
  return list;
}

}  // namespace orsolin::sim
