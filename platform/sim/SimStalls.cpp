#include "platform/sim/SimStalls.h"

#include <algorithm>
#include <functional>
#include <numeric>
#include <queue>

namespace orsolin::sim {

void SimStalls::addBusy(Micros from, Micros until, Micros cost) {
  if (until <= from) return;
  busy_.push_back(Busy{from, until, cost});
  busyIndexed_ = false;
}

void SimStalls::addUnresponsive(Micros from, Micros until) {
  if (until <= from) return;
  unresponsive_.emplace_back(from, until);
  unresponsiveIndexed_ = false;
}

std::optional<Micros> SimStalls::busyCost(Micros at) const {
  indexBusy();
  auto after = std::upper_bound(bounds_.begin(), bounds_.end(), at);
  if (after == bounds_.begin()) return std::nullopt;
  const std::size_t first = firstBusy_[static_cast<std::size_t>(after - bounds_.begin()) - 1];
  if (first == kNone) return std::nullopt;
  return busy_[first].cost;
}

Micros SimStalls::answersFrom(Micros at) const {
  indexUnresponsive();
  // The last stretch that starts at or before `at`.
  auto after = std::upper_bound(hangs_.begin(), hangs_.end(), at,
                                [](Micros t, const std::pair<Micros, Micros>& hang) { return t < hang.first; });
  if (after == hangs_.begin()) return at;
  const auto& hang = *std::prev(after);
  return at < hang.second ? hang.second : at;
}

void SimStalls::indexBusy() const {
  if (busyIndexed_) return;
  bounds_.clear();
  bounds_.reserve(busy_.size() * 2);
  for (const Busy& period : busy_) {
    bounds_.push_back(period.from);
    bounds_.push_back(period.until);
  }
  std::sort(bounds_.begin(), bounds_.end());
  bounds_.erase(std::unique(bounds_.begin(), bounds_.end()), bounds_.end());

  // A sweep from the earliest bound: the periods begun so far, the first
  // listed on top; those ended are dropped when they come to the top.
  std::vector<std::size_t> byStart(busy_.size());
  std::iota(byStart.begin(), byStart.end(), std::size_t{0});
  std::stable_sort(byStart.begin(), byStart.end(),
                   [this](std::size_t a, std::size_t b) { return busy_[a].from < busy_[b].from; });
  std::priority_queue<std::size_t, std::vector<std::size_t>, std::greater<>> begun;
  firstBusy_.assign(bounds_.size(), kNone);
  std::size_t next = 0;
  for (std::size_t i = 0; i < bounds_.size(); ++i) {
    while (next < byStart.size() && busy_[byStart[next]].from <= bounds_[i]) begun.push(byStart[next++]);
    while (!begun.empty() && busy_[begun.top()].until <= bounds_[i]) begun.pop();
    if (!begun.empty()) firstBusy_[i] = begun.top();
  }
  busyIndexed_ = true;
}

void SimStalls::indexUnresponsive() const {
  if (unresponsiveIndexed_) return;
  hangs_ = unresponsive_;
  std::sort(hangs_.begin(), hangs_.end());
  std::size_t merged = 0;
  for (const auto& period : hangs_) {
    if (merged > 0 && period.first <= hangs_[merged - 1].second) {
      hangs_[merged - 1].second = std::max(hangs_[merged - 1].second, period.second);
    } else {
      hangs_[merged++] = period;
    }
  }
  hangs_.resize(merged);
  unresponsiveIndexed_ = true;
}

}  // namespace orsolin::sim
