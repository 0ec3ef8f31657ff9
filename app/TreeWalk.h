// Walks of the reader's accessibility tree.
//
// The program's main thread is also the event tap's thread: while a walk runs,
// in the tap callback or in a main-queue block alike, the user's clicks and
// key presses wait for it. So every walk has a budget of elements that it may
// visit, besides any bound on its depth, and visits each element at most once:
// the reader may list an element twice among its children, or under itself,
// and a walk then passes over the later listing as if it were not there.
#pragma once

#include <cstddef>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/AXUIElement.h"

namespace orsolin {

// The bookkeeping of one walk: the elements it has visited and how many more
// it may visit.
class TreeWalk {
 public:
  explicit TreeWalk(std::size_t budget) : budget_(budget) {}

  // Counts a visit of `element` and answers true, or answers false when the
  // element was visited already or the budget is spent. Asks the reader
  // nothing: identity is CFEqual, and equal elements hash alike.
  bool enter(const AXUIElement& element) {
    if (exhausted()) return false;
    return visited_.insert(element).second;
  }
  bool visited(const AXUIElement& element) const { return visited_.contains(element); }
  // No further element may be visited: the walk ends with what it has found.
  bool exhausted() const { return visited_.size() >= budget_; }
  std::size_t visits() const { return visited_.size(); }

 private:
  std::size_t budget_;
  std::unordered_set<AXUIElement> visited_;
};

// What a visitor of depthFirst wants after looking at an element.
enum class Visit {
  Descend,  // go on into the element's children
  Pass,     // leave its children unread and go on with the next element
  Stop,     // the walk has found what it was looking for
};

// Visits `root` (depth 0) and the elements below it, depth first and in
// pre-order, calling `visit(element, depth)` on each element entered in
// `walk`. The children of an element are read only when its visitor asks to
// descend and its depth is below `maxDepth`, so no element deeper than
// `maxDepth` is visited. Ends at the first Stop, or when the budget of `walk`
// is spent.
template <class Visitor>
void depthFirst(const AXUIElement& root, int maxDepth, TreeWalk& walk, Visitor&& visit) {
  // Answers whether the whole walk is over.
  auto go = [&](auto& self, const AXUIElement& element, int depth) -> bool {
    if (!walk.enter(element)) return walk.exhausted();
    switch (visit(element, depth)) {
      case Visit::Stop: return true;
      case Visit::Pass: return false;
      case Visit::Descend: break;
    }
    if (depth >= maxDepth) return false;
    if (walk.exhausted()) return true;
    for (const auto& child : element.children()) {
      if (self(self, child, depth + 1)) return true;
    }
    return false;
  };
  go(go, root, 0);
}

// A depth-first, pre-order walk of the elements below a root that stops after
// a given number of elements and goes on from there when asked again: a walk
// of a large tree runs as a series of main-queue steps, and the user's events
// are served between them. The root is entered (counted) but not visited.
// The tree may change between steps: the walk goes on with the children it
// read before, and elements that have gone answer nothing.
class TreeScan {
 public:
  // The children of one element being walked: the visitor of the element at
  // `children[index]` sees its siblings and its parent.
  struct Level {
    AXUIElement parent;
    std::vector<AXUIElement> children;
    std::size_t next = 0;
    int depth = 0;  // of `parent`; its children are one deeper
  };

  // The children of elements at depth `deepest` or less (the root is at 0)
  // are read; at most `budget` elements are entered, the root included.
  TreeScan(const AXUIElement& root, int deepest, std::size_t budget) : walk_(budget), deepest_(deepest) {
    walk_.enter(root);
    if (deepest_ >= 0) stack_.push_back(Level{root, root.children(), 0, 0});
  }

  // Visits up to `elements` more elements, calling `visit(level, index)` on
  // each element entered (Visit::Descend reads its children when its depth
  // allows). Answers whether the walk is over: every element seen, a Stop,
  // or the budget spent.
  template <class Visitor>
  bool step(std::size_t elements, Visitor&& visit) {
    while (!done() && elements > 0) {
      Level& level = stack_.back();
      if (level.next >= level.children.size()) {
        stack_.pop_back();
        continue;
      }
      const std::size_t index = level.next++;
      if (!walk_.enter(level.children[index])) continue;
      --elements;
      const int depth = level.depth + 1;
      const Visit next = visit(static_cast<const Level&>(level), index);
      if (next == Visit::Stop) {
        stopped_ = true;
        break;
      }
      if (next == Visit::Descend && depth <= deepest_ && !walk_.exhausted()) {
        AXUIElement child = level.children[index];
        auto grandchildren = child.children();
        stack_.push_back(Level{std::move(child), std::move(grandchildren), 0, depth});
      }
    }
    return done();
  }
  bool done() const { return stopped_ || stack_.empty() || walk_.exhausted(); }
  // Whether the walk ended because its budget was spent, with elements
  // still unseen.
  bool exhausted() const { return !stopped_ && walk_.exhausted(); }
  const TreeWalk& walk() const { return walk_; }

 private:
  TreeWalk walk_;
  int deepest_;
  std::vector<Level> stack_;
  bool stopped_ = false;
};

}  // namespace orsolin
