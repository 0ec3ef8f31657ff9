// Finding what a scenario names on the simulated desktop: an element (or an
// application by its name), an application, a note. A name that is not
// there is the scenario's mistake, reported at `path`.
#pragma once

#include <string>

#include "platform/sim/SimDesktop.h"

namespace orsolin::simtool {

// An element by its name, or an application's element by the application's name.
sim::SimNode& resolveNode(sim::SimDesktop& desk, const std::string& name, const std::string& path);
// By name or bundle identifier; null when there is none.
sim::SimApp* findApp(sim::SimDesktop& desk, const std::string& name);
sim::SimNote* findNote(sim::SimDesktop& desk, const std::string& name, const std::string& path);

}  // namespace orsolin::simtool
