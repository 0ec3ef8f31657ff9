#include "platform/sim/SimNode.h"

#include <algorithm>
#include <stdexcept>

#include "platform/AXNames.h"
#include "platform/sim/SimContext.h"
#include "platform/sim/SimElementHandle.h"
#include "platform/sim/SimText.h"

namespace orsolin::sim {

Element SimNode::element() { return Element(std::make_shared<SimElementHandle>(shared_from_this())); }

std::size_t indexInParent(const SimNode& node) {
  if (!node.parent()) return 0;
  const auto& siblings = node.parent()->children();
  for (std::size_t i = 0; i < siblings.size(); ++i) {
    if (siblings[i].get() == &node) return i;
  }
  return 0;
}

nlohmann::json nameOrNull(const SimNode* node) { return node ? nlohmann::json(node->id()) : nlohmann::json(nullptr); }

// ------------------------------------------------------------------- SimNode

SimNode::SimNode(SimContext& context, SimApp* app, std::string id)
    : context_(&context), app_(app), id_(std::move(id)) {}

std::shared_ptr<SimNode> SimNode::make(SimContext& context, SimApp* app, std::string id) {
  // One allocation for the node and its count, with the constructor private.
  struct Made : SimNode {
    Made(SimContext& context, SimApp* app, std::string id) : SimNode(context, app, std::move(id)) {}
  };
  std::shared_ptr<SimNode> node = std::make_shared<Made>(context, app, std::move(id));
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

SimNode& SimNode::addChildReferenceForTesting(SimNode& node) {
  ChildReference reference{node.shared_from_this(), {}, children_.empty()};
  if (!children_.empty()) reference.after = children_.back();
  extras().childReferences.push_back(std::move(reference));
  return *this;
}

SimNode& SimNode::adopt(std::size_t index, std::shared_ptr<SimNode> child) {
  if (index > children_.size()) index = children_.size();
  child->parent_ = this;
  SimNode& ref = *child;
  children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(index), std::move(child));
  if (ref.app_) context_->postNotification(ref, ax::kCreated.name);
  return ref;
}

std::optional<Rect> SimNode::autoFrame(std::string_view role, std::size_t index, const std::string& text) const {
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
    height = static_cast<double>(layout.lineCount(text, width)) * layout.lineHeight;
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
                        Attributes attributes) {
  if (index > children_.size()) index = children_.size();
  auto node = make(*context_, app_, std::move(id));
  // Room for exactly what it starts with: a desktop may have many nodes.
  node->attributes_.reserve(1 + attributes.size());
  node->store(ax::kRole.name, AXAttributeValue{std::string(role)});
  for (const auto& [attribute, value] : attributes) node->store(attribute, value);
  if (!frame) frame = autoFrame(role, index, node->layoutText().value_or(std::string()));
  node->frame_ = frame;
  return adopt(index, std::move(node));
}

SimNode& SimNode::addNode(std::string_view role, std::string id, std::optional<Rect> frame, Attributes attributes) {
  return build(children_.size(), role, std::move(id), frame, attributes);
}

SimNode& SimNode::insertNode(std::size_t index, std::string_view role, std::string id, std::optional<Rect> frame,
                             Attributes attributes) {
  return build(index, role, std::move(id), frame, attributes);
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

std::string SimNode::moveRefusal(SimNode& parent) {
  if (isRoot_ || isWindow_) return id_ + " is a window or an application element";
  if (parent.app_ != app_) return parent.id_ + " belongs to another application than " + id_;
  for (const SimNode* n = &parent; n; n = n->parent_) {
    if (n == this) return parent.id_ + " is " + id_ + " or below it";
  }
  if (!parent_ || !root()->isRoot_ || !parent.root()->isRoot_) {
    return id_ + " or " + parent.id_ + " is not in an application's tree";
  }
  return {};
}

SimNode& SimNode::moveTo(SimNode& parent, std::size_t index) {
  if (auto refusal = moveRefusal(parent); !refusal.empty()) throw std::invalid_argument(refusal);
  auto self = shared_from_this();
  auto& siblings = parent_->children_;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), self), siblings.end());
  parent.adopt(index, std::move(self));
  return *this;
}

const AXAttributeValue* SimNode::lookUp(std::string_view attribute) const {
  for (const auto& [name, value] : attributes_) {
    if (*name == attribute) return &value;
  }
  return nullptr;
}

void SimNode::store(std::string_view attribute, AXAttributeValue value) {
  for (auto& [name, stored] : attributes_) {
    if (*name == attribute) {
      stored = std::move(value);
      return;
    }
  }
  attributes_.emplace_back(context_->attributeName(attribute), std::move(value));
}

SimNode& SimNode::set(std::string_view attribute, std::optional<AXAttributeValue> value) {
  if (value) {
    store(attribute, std::move(*value));
  } else {
    std::erase_if(attributes_, [&](const auto& entry) { return *entry.first == attribute; });
  }
  return *this;
}

SimNode& SimNode::set(std::string_view attribute, std::string text) {
  return set(attribute, AXAttributeValue{std::move(text)});
}

std::optional<AXAttributeValue> SimNode::stored(std::string_view attribute) const {
  if (const AXAttributeValue* value = lookUp(attribute)) return *value;
  return std::nullopt;
}

std::string SimNode::text(std::string_view attribute) const {
  const AXAttributeValue* value = lookUp(attribute);
  if (!value) return {};
  if (const auto* s = value->get<std::string>()) return *s;
  return {};
}

std::optional<std::string> SimNode::layoutText() const {
  for (std::string_view attribute : {ax::kValue.name, ax::kDescription.name}) {
    const AXAttributeValue* value = lookUp(attribute);
    if (!value) continue;
    if (const auto* s = value->get<std::string>()) return *s;
  }
  return std::nullopt;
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

SimNode& SimNode::onPress(std::function<void(SimNode& pressed)> behaviour) {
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
