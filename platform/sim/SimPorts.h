// The simulated desktop's other ports, each in its header: event taps,
// workspace, pasteboard, screens, unified log, defaults store, login items,
// application object and status item.
#pragma once

#include "platform/sim/DefaultsStorage.h"
#include "platform/sim/MemoryDefaultsStorage.h"
#include "platform/sim/SimApplication.h"
#include "platform/sim/SimDefaults.h"
#include "platform/sim/SimEventTaps.h"
#include "platform/sim/SimLog.h"
#include "platform/sim/SimLoginItems.h"
#include "platform/sim/SimPasteboard.h"
#include "platform/sim/SimScreens.h"
#include "platform/sim/SimStatusItem.h"
#include "platform/sim/SimTapPort.h"
#include "platform/sim/SimWorkspace.h"
