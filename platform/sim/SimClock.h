// The simulated desktop's virtual clock and main queue, each in its header:
// virtual time (SimTime.h), timers (SimTimer.h) and the main queue
// (SimMainQueue.h).
#pragma once

#include "platform/sim/SimMainQueue.h"
#include "platform/sim/SimTime.h"
#include "platform/sim/SimTimer.h"
