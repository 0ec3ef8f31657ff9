// The simulated running applications, each in its header: an application
// (SimApp.h), the reader and its behaviours (SimReader.h) and its notes
// (SimNote.h).
#pragma once

#include "platform/sim/SimApp.h"
#include "platform/sim/SimNote.h"
#include "platform/sim/SimReader.h"
