// The index of a simulated application's busy and unresponsive periods: it
// answers as the rules read straight off the list do, whatever the order,
// overlap and touching of the periods, and sees periods added after a
// question.
#include "platform/sim/SimStalls.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <vector>

namespace orsolin::sim {
namespace {

struct Period {
  Micros from = 0;
  Micros until = 0;
  Micros cost = 0;
};

// The first busy period listed that holds `at` decides.
std::optional<Micros> busyCostByList(const std::vector<Period>& busy, Micros at) {
  for (const Period& p : busy) {
    if (p.from <= at && at < p.until) return p.cost;
  }
  return std::nullopt;
}

// Unresponsive periods are followed, pass after pass, until none holds it.
Micros answersFromByList(const std::vector<Period>& hangs, Micros at) {
  for (bool moved = true; moved;) {
    moved = false;
    for (const Period& p : hangs) {
      if (p.from <= at && at < p.until) {
        at = p.until;
        moved = true;
      }
    }
  }
  return at;
}

TEST(SimStalls, FirstListedBusyPeriodDecidesAndTouchingHangsChain) {
  SimStalls stalls;
  stalls.addBusy(10, 30, 5);
  stalls.addBusy(0, 20, 7);  // overlaps the first, listed after it
  EXPECT_EQ(stalls.busyCost(5), 7);
  EXPECT_EQ(stalls.busyCost(15), 5);
  EXPECT_EQ(stalls.busyCost(30), std::nullopt);

  stalls.addUnresponsive(20, 30);
  stalls.addUnresponsive(10, 20);  // touches the next: one hang of 20
  stalls.addUnresponsive(40, 50);
  EXPECT_EQ(stalls.answersFrom(12), 30);
  EXPECT_EQ(stalls.answersFrom(30), 30);
  EXPECT_EQ(stalls.answersFrom(45), 50);
}

// Many small random lists (seeded): overlapping, touching, nested, empty
// and reversed periods, each answer compared with the list's after every
// period added.
TEST(SimStalls, AnswersAsTheListDoes) {
  std::mt19937 random(20261217);
  std::uniform_int_distribution<int> count(1, 14), start(0, 40), length(-3, 14), cost(1, 9);
  for (int trial = 0; trial < 400; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    SimStalls stalls;
    std::vector<Period> busy, hangs;
    const int n = count(random);
    for (int i = 0; i < n; ++i) {
      Period b{start(random), 0, cost(random)};
      b.until = b.from + length(random);
      busy.push_back(b);
      stalls.addBusy(b.from, b.until, b.cost);
      Period h{start(random), 0, 0};
      h.until = h.from + length(random);
      hangs.push_back(h);
      stalls.addUnresponsive(h.from, h.until);
      for (Micros at = -1; at <= 60; ++at) {
        ASSERT_EQ(stalls.busyCost(at), busyCostByList(busy, at)) << "at " << at;
        ASSERT_EQ(stalls.answersFrom(at), answersFromByList(hangs, at)) << "at " << at;
      }
    }
  }
}

}  // namespace
}  // namespace orsolin::sim
