// When a simulated application answers accessibility calls slowly or not
// at all: its busy and unresponsive periods, indexed for lookups.
#pragma once

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "platform/sim/SimTime.h"

namespace orsolin::sim {

// Periods of virtual time [from, until), in the order they were listed.
// They are indexed on the first question after a period is added (in
// practice once, after loading), so that each question costs a binary
// search however many periods there are and however they are listed.
class SimStalls {
 public:
  // Each call made from `from` until `until` costs `cost`. Where busy
  // periods overlap, the one listed first decides. Empty periods are
  // ignored.
  void addBusy(Micros from, Micros until, Micros cost);
  // No call is answered from `from` until `until`. Periods may overlap or
  // touch: an application unresponsive until the start of the next period
  // stays so until that one ends. Empty periods are ignored.
  void addUnresponsive(Micros from, Micros until);

  // The cost of a call made at `at`, from the first busy period listed that
  // holds it; absent outside every busy period.
  std::optional<Micros> busyCost(Micros at) const;
  // When a call made at `at` is taken up: `at` itself, or the end of the
  // stretch of unresponsive periods (overlapping or touching) that holds it.
  Micros answersFrom(Micros at) const;

 private:
  struct Busy {
    Micros from = 0;
    Micros until = 0;
    Micros cost = 0;
  };
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  void indexBusy() const;
  void indexUnresponsive() const;

  std::vector<Busy> busy_;
  std::vector<std::pair<Micros, Micros>> unresponsive_;

  // The index, built when first needed after a change.
  mutable bool busyIndexed_ = true;
  // Every start and end of a busy period, ascending, and for each stretch
  // [bounds_[i], bounds_[i + 1]) the first period listed that covers it
  // (kNone: none).
  mutable std::vector<Micros> bounds_;
  mutable std::vector<std::size_t> firstBusy_;
  mutable bool unresponsiveIndexed_ = true;
  // The unresponsive periods merged where they overlap or touch, by start.
  mutable std::vector<std::pair<Micros, Micros>> hangs_;
};

}  // namespace orsolin::sim
