#include "tools/orsolin-sim/DesktopLookup.h"

#include "tools/orsolin-sim/ScenarioModel.h"

namespace orsolin::simtool {

sim::SimNode& resolveNode(sim::SimDesktop& desk, const std::string& name, const std::string& path) {
  sim::SimNode* node = desk.node(name);
  if (!node) {
    for (sim::SimApp* app : desk.applications()) {
      if (app->name() == name) node = &app->node();
    }
  }
  if (!node) throw ScenarioError(path, "no element named " + quotedExcerpt(name));
  return *node;
}

sim::SimApp* findApp(sim::SimDesktop& desk, const std::string& name) {
  for (sim::SimApp* app : desk.applications()) {
    if (app->name() == name || app->bundleIdentifier() == name) return app;
  }
  return nullptr;
}

sim::SimNote* findNote(sim::SimDesktop& desk, const std::string& name, const std::string& path) {
  for (sim::SimApp* app : desk.applications()) {
    if (auto* note = app->note(name)) return note;
  }
  throw ScenarioError(path, "no note named " + quotedExcerpt(name));
}

}  // namespace orsolin::simtool
