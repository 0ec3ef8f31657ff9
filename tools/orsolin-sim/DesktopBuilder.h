// Builds the simulated desktop a scenario describes: screens, permission,
// settings, the reader and the other applications with their windows and
// content, then what refers to other elements by name (notes being edited,
// focused elements, faults), the frontmost application and the global
// faults. Elements without an "id" get a made-up name no scenario name takes.
#pragma once

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/sim/SimDesktop.h"
#include "tools/orsolin-sim/ScenarioModel.h"

namespace orsolin::simtool {

// The simulated desktop's counterparts of the model's plain values.
sim::EditMode simEditMode(EditMode mode);
// Not made frontmost when added: the scenario's "frontmost" decides.
sim::ReaderConfig simReaderConfig(const ReaderConfig& config);

class DesktopBuilder {
 public:
  DesktopBuilder(const Scenario& scenario, sim::SimDesktop& desk) : scenario_(scenario), desk_(desk) {}

  void build();

  // A note edited from the start: the editing begins once every element
  // (its focus root among them) is there.
  void startEditingOnceBuilt(sim::SimNote& note, sim::EditMode mode, const std::string& focusRoot,
                             const std::string& path);

 private:
  void buildSystem();
  void buildApplications();
  void buildApp(sim::SimApp& app, const AppSpec& spec);
  void buildElement(sim::SimNode& parent, const ElementSpec& e, const std::string& path);
  void setElementFields(sim::SimNode& node, const ElementSpec& e);
  void connectElements();
  void chooseFrontmost();
  void applyGlobalFaults();
  void applyFaults(sim::SimNode& node, const ElementFaults& faults);

  void collectNames();
  std::string freshName(const ElementSpec& e);
  void checkFree(const std::string& name, const std::string& path);

  const Scenario& scenario_;
  sim::SimDesktop& desk_;
  std::set<std::string> explicitNames_;
  std::map<std::string, std::size_t> counters_;
  std::vector<std::tuple<sim::SimNote*, sim::EditMode, std::string, std::string>> editing_;
  std::vector<std::pair<sim::SimApp*, const AppSpec*>> focus_;
  std::vector<std::pair<sim::SimNode*, const ElementFaults*>> faults_;
};

}  // namespace orsolin::simtool
