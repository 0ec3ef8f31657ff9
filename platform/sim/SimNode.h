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
// Includes: a node knows its application and notes by name only (they build
// on the tree), and the context by name and calls only: the context keeps
// what the nodes tell it (each node made, a node removed, a window's new
// frame) without looking into a node.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/AXNames.h"
#include "platform/Accessibility.h"
#include "platform/TextLayout.h"
#include "platform/sim/SimFaults.h"
#include "platform/sim/SimTime.h"

namespace orsolin::sim {

using platform::AXAttributeValue;
using platform::AXError;
using platform::AXValue;
using platform::CFRange;
using platform::Element;
using platform::Point;
using platform::Rect;
using platform::Size;
using platform::TextLayout;

// Stored attributes a new node starts with.
using Attributes = std::initializer_list<std::pair<std::string_view, AXAttributeValue>>;

class SimContext;
class SimApp;
struct SimNote;

class SimNode : public std::enable_shared_from_this<SimNode> {
 public:
  SimNode(const SimNode&) = delete;
  SimNode& operator=(const SimNode&) = delete;

  // --- identity
  const std::string& id() const { return id_; }
  Element element();
  // The application whose tree the node belongs (or belonged) to; null for
  // the system-wide element.
  SimApp* app() const { return app_; }

  // --- structure
  SimNode* parent() const { return parent_; }
  // In order; windows are inserted in front of the others.
  const std::vector<std::shared_ptr<SimNode>>& children() const { return children_; }
  // Still in its application's tree (a removed node, or one below it, is not).
  bool attached() const;
  // The nearest window at or above this node (role "AXWindow"), or null.
  SimNode* window();
  // This node or the first descendant (pre-order) named `id`.
  SimNode* find(std::string_view id);

  // Appends a child with the role and the given stored attributes. Without a
  // frame the child is placed below the last framed sibling (or at the top of
  // the parent, below the title bar for a window), 8 points in from both
  // sides, with a height of its role: the lines of its text (layoutText) for
  // static text and links, 20 for buttons and check boxes, three lines for
  // text areas, 22 for text fields and combo boxes, 100 else.
  SimNode& addNode(std::string_view role, std::string id, std::optional<Rect> frame = std::nullopt,
                   Attributes attributes = {});
  SimNode& insertNode(std::size_t index, std::string_view role, std::string id,
                      std::optional<Rect> frame = std::nullopt, Attributes attributes = {});
  // Takes the node (and everything below it) out of the tree. Its elements
  // stay valid values; reads on them fail with kAXErrorInvalidUIElement.
  // Removing a window closes it.
  void remove();
  // Moves the node, with everything below it, to `parent`'s children at
  // `index` (at most the end), as a reader reuses an element for something
  // shown elsewhere: its "AXParent", its "AXWindow" and the lists that hold
  // it change, its elements stay equal to it, and frames are kept as they
  // are. "AXCreated" is posted for it at its new place. Windows and
  // application elements are not moved, nor is a node moved under itself,
  // into another application's tree, or from or to a place outside one (a
  // removed node stays removed): std::invalid_argument.
  SimNode& moveTo(SimNode& parent, std::size_t index);
  // Why moveTo(parent, ...) would refuse; empty when it would not.
  std::string moveRefusal(SimNode& parent);
  // Lists `node` once more among this node's "AXChildren", after the
  // children this node has now, as a reader may list an element twice among
  // its children or under itself (`node` may be this node or an ancestor).
  // Only that list changes: `node` keeps its one place in the tree, and
  // children(), find, hit tests and moves know nothing of the second listing.
  // The listing stays after the child that was last when it was added, and
  // goes to the end when that child leaves; a node that has left the tree is
  // not listed again.
  SimNode& addChildReferenceForTesting(SimNode& node);

  // --- attributes
  // Stores a value ("AXRole", "AXDescription", "AXFocused"...); absent
  // removes it. On a derived attribute the stored value is what reads answer
  // from now on (geometry, hit tests and lists are unaffected).
  SimNode& set(std::string_view attribute, std::optional<AXAttributeValue> value);
  // Stores a text, as most attributes hold.
  SimNode& set(std::string_view attribute, std::string text);
  // The stored value, if any. Reads answer it; without one, the
  // accessibility interface derives the attributes it knows (the parent,
  // children and frame, an application's windows...).
  std::optional<AXAttributeValue> stored(std::string_view attribute) const;
  // A stored text ("" when absent or not a text).
  std::string text(std::string_view attribute) const;
  // The text laid out for "AXBoundsForRange" (see TextLayout): the value, or
  // else the description.
  std::optional<std::string> layoutText() const;
  // What "AXChildren" answers: the children and their second listings.
  platform::AXValueList childrenList() const;

  // --- geometry
  const std::optional<Rect>& frame() const { return frame_; }
  // Sets the frame as the application would (no write is recorded; a
  // window's change is recorded as "frame"). Children do not move.
  SimNode& setFrame(std::optional<Rect> frame);
  // Moves the node and everything below it.
  SimNode& moveBy(double dx, double dy);
  // The layout of this node and the nodes below it that have none of their
  // own (without one: the desktop's).
  SimNode& setTextLayout(TextLayout layout);
  // The layout model's rectangle of a UTF-16 range of layoutText(); absent
  // when the node has no text or frame or the range is outside the text.
  std::optional<Rect> boundsForRange(CFRange range) const;

  // --- behaviour
  // Replaces what "AXPress" does (after the press is counted and recorded).
  SimNode& onPress(std::function<void(SimNode& pressed)> behaviour);
  std::size_t pressCountForTesting() const { return extras_ ? extras_->presses : 0; }

  // --- faults (see SimFaults) and kind
  SimFaults& faults() { return extras().faults; }
  const SimFaults& faults() const;
  // An application element or the system-wide element.
  bool isRoot() const { return isRoot_; }
  bool isWindow() const { return isWindow_; }

  // Drops the stored values, children and press behaviour: the desktop
  // breaks the cycles that stored element values can form when it goes.
  void releaseReferences();

 private:
  // The interface reads and writes the tree (and presses); the application
  // builds its own element, menu bar and windows and orders them; a note
  // lives in the tree and keeps its nodes.
  friend class SimAccessibility;
  friend class SimApp;
  friend struct SimNote;

  // Nodes are made by the builders (SimApp, addNode and SimContent.h),
  // through make, which tells the context of each one.
  SimNode(SimContext& context, SimApp* app, std::string id);
  static std::shared_ptr<SimNode> make(SimContext& context, SimApp* app, std::string id);
  SimContext& context() const { return *context_; }
  bool dead() const { return extras_ && extras_->faults.dead(); }
  // This node's layout, or the nearest ancestor's, or the desktop's.
  TextLayout textLayout() const;
  // The stored value, or null; store adds or replaces one.
  const AXAttributeValue* lookUp(std::string_view attribute) const;
  void store(std::string_view attribute, AXAttributeValue value);
  SimNode& adopt(std::size_t index, std::shared_ptr<SimNode> child);
  SimNode& build(std::size_t index, std::string_view role, std::string id, std::optional<Rect> frame,
                 Attributes attributes);
  std::optional<Rect> autoFrame(std::string_view role, std::size_t index, const std::string& text) const;
  void press();
  SimNode* root();

  SimContext* context_;
  SimApp* app_;
  std::string id_;
  SimNode* parent_ = nullptr;
  std::vector<std::shared_ptr<SimNode>> children_;
  // Second listings of nodes among the children (addChildReference).
  struct ChildReference {
    std::weak_ptr<SimNode> node;
    std::weak_ptr<SimNode> after;  // the child it follows, unless `first`
    bool first = false;
  };
  // What few nodes have, kept out of line so that a desktop of many nodes
  // stays small.
  struct Extras {
    std::vector<ChildReference> childReferences;
    std::optional<TextLayout> layout;
    std::function<void(SimNode& pressed)> onPress;
    std::size_t presses = 0;
    SimFaults faults;
  };
  Extras& extras();
  // A node stores a few attributes: searched in order, a vector is smaller
  // than a map (a desktop may have many nodes). The names are the context's
  // one copy of each (SimContext::attributeName).
  std::vector<std::pair<const std::string*, AXAttributeValue>> attributes_;
  std::optional<Rect> frame_;
  std::unique_ptr<Extras> extras_;
  bool isRoot_ = false;  // application element or system-wide element
  bool isWindow_ = false;
  bool isMenuBar_ = false;
};

// The node's place among its parent's children (0 without a parent).
std::size_t indexInParent(const SimNode& node);

// A node's name for a record; null for none.
nlohmann::json nameOrNull(const SimNode* node);

}  // namespace orsolin::sim
