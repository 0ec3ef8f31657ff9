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
#include "platform/AXNames.h"
#include "platform/Events.h"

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

// The time bound of one main-queue step of a walk, asked before each
// element: the first element is always looked at, further ones while the
// step has run for less than its bound. The user's next event waits at most
// that long plus one element's exchange with the reader.
class StepTimer {
 public:
  // Ten milliseconds: well under what a person notices, and some ten
  // elements of a reader that answers in a millisecond.
  static constexpr platform::EventTimestamp kStepTime = 10'000'000;

  explicit StepTimer(platform::EventTaps& clock, platform::EventTimestamp bound = kStepTime)
      : clock_(&clock), start_(clock.now()), bound_(bound) {}
  bool operator()() {
    if (first_) {
      first_ = false;
      return true;
    }
    return clock_->now() - start_ < bound_;
  }

 private:
  platform::EventTaps* clock_;
  platform::EventTimestamp start_;
  platform::EventTimestamp bound_;
  bool first_ = true;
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

// A depth-first, pre-order walk of the elements below a root that stops when
// asked and goes on from there when asked again: a walk of a large tree runs
// as a series of main-queue steps, and the user's events are served between
// them. Each element costs one exchange with the reader: the attributes the
// walk looks at and the element's children are read together
// (AXUIElementCopyMultipleAttributeValues). The root is read the same way
// and entered (counted) but not visited. The tree may change between steps:
// the walk goes on with the children it read before, and elements that have
// gone answer nothing.
class TreeScan {
 public:
  using Values = std::vector<std::optional<platform::AXAttributeValue>>;
  // The children of one element being walked, with what was read of that
  // element: the visitor of the element at `children[index]` sees its
  // siblings and its parent.
  struct Level {
    AXUIElement parent;
    Values parentValues;
    std::vector<AXUIElement> children;
    std::size_t next = 0;
    int depth = 0;  // of `parent`; its children are one deeper
  };

  // Reads `attributes` of every element entered. The children of elements
  // at depth `deepest` or less (the root is at 0) are walked; at most
  // `budget` elements are entered, the root included.
  TreeScan(const AXUIElement& root, std::vector<ax::Attribute> attributes, int deepest, std::size_t budget)
      : walk_(budget), attributes_(std::move(attributes)), deepest_(deepest) {
    attributes_.push_back(ax::kChildren);
    walk_.enter(root);
    platform::AXError error = platform::kAXErrorSuccess;
    auto values = root.values(attributes_, error);
    refused_ = AXUIElement::refuses(error);
    auto children = takeChildren(root, values);
    if (deepest_ >= 0) stack_.push_back(Level{root, std::move(values), std::move(children), 0, 0});
  }

  // Visits elements while `more()` answers true (it is asked before each
  // one), calling `visit(level, index, values)` on each element entered,
  // with the values of the attributes in the order given. Visit::Descend
  // walks its children when its depth allows. Answers whether the walk is
  // over: every element seen, a Stop, or the budget spent.
  template <class Visitor, class More>
  bool step(Visitor&& visit, More&& more) {
    while (!done() && more()) {
      Level& level = stack_.back();
      if (level.next >= level.children.size()) {
        stack_.pop_back();
        continue;
      }
      const std::size_t index = level.next++;
      if (!walk_.enter(level.children[index])) continue;
      const int depth = level.depth + 1;
      AXUIElement child = level.children[index];
      platform::AXError error = platform::kAXErrorSuccess;
      auto values = child.values(attributes_, error);
      // An element that has gone since its parent listed it is passed over;
      // a question refused for any other reason leaves the walk unsure.
      if (error != platform::kAXErrorInvalidUIElement && AXUIElement::refuses(error)) refused_ = true;
      auto children = takeChildren(child, values);
      const Visit next = visit(static_cast<const Level&>(level), index, static_cast<const Values&>(values));
      if (next == Visit::Stop) {
        stopped_ = true;
        break;
      }
      if (next == Visit::Descend && depth <= deepest_ && !walk_.exhausted()) {
        stack_.push_back(Level{std::move(child), std::move(values), std::move(children), 0, depth});
      }
    }
    return done();
  }
  // The whole walk at once (inside the tap callback, where the callback's
  // own bounds end it).
  template <class Visitor>
  void run(Visitor&& visit) {
    step(std::forward<Visitor>(visit), [] { return true; });
  }
  bool done() const { return stopped_ || stack_.empty() || walk_.exhausted(); }
  // Whether the walk ended because its budget was spent, with elements
  // still unseen.
  bool exhausted() const { return !stopped_ && walk_.exhausted(); }
  // Whether the reader refused a question of the walk (see
  // AXUIElement::refuses): the root's, or another element's for a reason
  // other than the element having gone. What the walk found is then not
  // the whole answer, though it goes on with the elements that answer.
  bool refused() const { return refused_; }
  const TreeWalk& walk() const { return walk_; }

  // A read value of type T, or absent.
  template <class T>
  static std::optional<T> get(const Values& values, std::size_t i) {
    if (i >= values.size() || !values[i]) return std::nullopt;
    if (const T* typed = values[i]->get<T>()) return *typed;
    return std::nullopt;
  }
  // A read AXFrame as a rectangle, or absent.
  static std::optional<Rect> frame(const Values& values, std::size_t i) {
    auto wrapped = get<platform::AXValue>(values, i);
    if (!wrapped || wrapped->type() != platform::AXValueType::CGRect) return std::nullopt;
    return std::get<Rect>(wrapped->data);
  }

 private:
  // The children read with the attributes (the last entry), taken out.
  static std::vector<AXUIElement> takeChildren(const AXUIElement& element, Values& values) {
    std::vector<AXUIElement> children;
    if (!values.empty()) {
      if (values.back()) {
        if (const auto* list = values.back()->get<platform::AXValueList>()) {
          for (const auto& member : *list) {
            if (const auto* e = member.get<platform::Element>()) children.push_back(element.other(*e));
          }
        }
      }
      values.pop_back();
    }
    return children;
  }

  TreeWalk walk_;
  std::vector<ax::Attribute> attributes_;
  int deepest_;
  std::vector<Level> stack_;
  bool stopped_ = false;
  bool refused_ = false;
};

}  // namespace orsolin
