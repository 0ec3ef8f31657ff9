// The simulator plays everything the scenario model reads: every action of
// the model's table has its performer, every kind of element its builder,
// and a reader the scenario says nothing of is the simulated reader as it
// is by default.
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string_view>

#include "platform/sim/SimReader.h"
#include "tools/orsolin-sim/ActionPerformers.h"
#include "tools/orsolin-sim/DesktopBuilder.h"
#include "tools/orsolin-sim/ElementBuilders.h"
#include "tools/scenario/ElementKinds.h"
#include "tools/scenario/ScenarioActions.h"

namespace orsolin::simtool {
namespace {

// Names are checked in both directions, so an action added without a performer, or a performer
// left behind by a removed action, fails here.
TEST(SimulatorTables, EveryActionAScenarioCanTakeIsPerformedAndNothingElse) {
  for (const auto& action : scenarioActions()) {
    // Comparing addresses, not names, is what finds duplicates: a lookup by name can give back one
    // entry for a name, so the other entry with that name fails.
    EXPECT_EQ(findAction(action.name), &action) << action.name << " is listed twice";
    EXPECT_NO_THROW(performerOf(action)) << action.name;
  }
  std::set<std::string_view> performed;
  for (const auto& performer : actionPerformers()) {
    // insert reports false in second when the name is already in the set, which makes a repeated
    // performer fail.
    EXPECT_TRUE(performed.insert(performer.name).second) << performer.name << " has two performers";
    EXPECT_NE(findAction(performer.name), nullptr) << performer.name << " is no action a scenario can take";
  }
}

// Both lookups are expected to throw for a kind they do not have, so completing the two loops
// without a throw shows that each table covers the other.
TEST(SimulatorTables, EveryKindOfElementIsBuiltOnTheDesktop) {
  for (const auto& kind : elementKinds()) EXPECT_NO_THROW(builderOf(kind.kind)) << kind.key;
  for (const auto& builder : elementBuilders()) EXPECT_NO_THROW(elementKind(builder.kind));
}

TEST(SimulatorTables, AReaderTheScenarioSaysNothingOfIsTheSimulatedReaderAsItIsByDefault) {
  // The argument is the scenario's ReaderConfig with nothing set, while the result is the
  // simulator's own type of the same name in sim.
  const sim::ReaderConfig built = simReaderConfig(ReaderConfig{});
  const sim::ReaderConfig defaults;
  EXPECT_EQ(built.bundleIdentifier, defaults.bundleIdentifier);
  EXPECT_EQ(built.name, defaults.name);
  EXPECT_EQ(built.bundleURL, defaults.bundleURL);
  // This field is held against a fixed false instead of the simulator's default, because the
  // scenario's value decides it.
  EXPECT_FALSE(built.frontmost) << "the scenario's \"frontmost\" decides";
  EXPECT_EQ(built.menuBar, defaults.menuBar);
  EXPECT_EQ(built.openDelay, defaults.openDelay);
  EXPECT_EQ(built.endEditingOnWindowChange, defaults.endEditingOnWindowChange);
  EXPECT_EQ(built.newWindow.delay, defaults.newWindow.delay);
  EXPECT_EQ(built.newWindow.frame, defaults.newWindow.frame);
  EXPECT_EQ(built.newWindow.subrole, defaults.newWindow.subrole);
  EXPECT_EQ(built.newWindow.name, defaults.newWindow.name);
  EXPECT_EQ(built.newWindow.fullScreen, defaults.newWindow.fullScreen);
  EXPECT_EQ(built.notes.moreShowsEdit, defaults.notes.moreShowsEdit);
  EXPECT_EQ(built.notes.editDelay, defaults.notes.editDelay);
  EXPECT_EQ(built.notes.editPressesToResume, defaults.notes.editPressesToResume);
}

}  // namespace
}  // namespace orsolin::simtool
