// Virtual time of the simulated desktop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orsolin::sim {

// Virtual time in microseconds.
using Micros = std::int64_t;

// Seconds to microseconds, rounded to the nearest microsecond; negative
// durations count as 0.
Micros toMicros(double seconds);
double toSeconds(Micros micros);

}  // namespace orsolin::sim
