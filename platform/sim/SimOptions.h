// The options of a simulated desktop.
#pragma once

#include <memory>

#include "platform/TextLayout.h"

namespace orsolin::sim {

using platform::TextLayout;

class DefaultsStorage;

// Set the fields one by one: a designated initializer that leaves one out
// warns under -Wextra.
struct SimOptions {
  // Records every accessibility call as "ax.call".
  bool traceAccessibility = false;
  // Records every timer firing as "timer" (change "fired").
  bool recordTimerFires = false;
  // Where the defaults' persistent domain lives; null: in memory.
  std::shared_ptr<DefaultsStorage> defaultsStorage;
  // The text layout of nodes that set none.
  TextLayout textLayout;
};

}  // namespace orsolin::sim
