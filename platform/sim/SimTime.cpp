#include "platform/sim/SimTime.h"

#include <algorithm>
#include <cmath>

namespace orsolin::sim {

Micros toMicros(double seconds) {
  if (!(seconds > 0)) return 0;  // also catches NaN
  // Beyond about 292,000 years of virtual time the count would overflow.
  constexpr double limit = 9.0e12;
  if (seconds > limit) seconds = limit;
  return static_cast<Micros>(std::llround(seconds * 1e6));
}

double toSeconds(Micros micros) { return static_cast<double>(micros) / 1e6; }

}  // namespace orsolin::sim
