// Fitting a scenario to the runner's screens: one uniform scale, chosen so
// that the scenario's screens fit the measured main screen, applied to every
// position and size the format has, with edges rounded; nothing else of the
// document changes, and the fitted document loads.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tools/lane/LaneFiles.h"
#include "tools/lane/ScenarioFit.h"
#include "tools/lane/SimulatedRun.h"

namespace orsolin::lane {
namespace {

using nlohmann::json;

// The screen most cases are fitted to. The cases write it in braces because fitScenario takes a
// list, whose first entry sets the scale.
const MeasuredScreen kRunner{Rect(0, 0, 1024, 768), Rect(0, 25, 1024, 743)};

// A scenario, the screens it is fitted to, and what the result must hold. Only the listed places
// are compared; the rest of the document is covered by loading it.
struct FitCase {
  const char* name;
  const char* scenario;
  std::vector<MeasuredScreen> screens;
  double scale;
  // JSON pointers into the fitted document and the values expected there.
  std::vector<std::pair<const char*, json>> expected;
};

// Gives failures the case's name; it must stay in the namespace of FitCase, where googletest looks
// it up.
void PrintTo(const FitCase& c, std::ostream* out) { *out << c.name; }

class ScenarioFitting : public testing::TestWithParam<FitCase> {};

TEST_P(ScenarioFitting, ScalesEveryPositionAndSizeByOneFactor) {
  const auto& c = GetParam();
  FitResult fit = fitScenario(json::parse(c.scenario), c.screens);
  // The scale has exactly three decimals, cut off and not rounded to the nearest: 1024 / 2880 =
  // 0.3556 becomes 0.355 and 768 / 1400 = 0.5486 becomes 0.548. Cutting keeps the scaled screens
  // within the measured one. This comparison allows only a few units in the last place, so the
  // uncut quotient would fail.
  EXPECT_DOUBLE_EQ(fit.scale, c.scale);
  for (const auto& [pointer, value] : c.expected) {
    json::json_pointer at(pointer);
    // Has to come before the lookup: indexing a document that is not const with a pointer that
    // leads nowhere would add a null there and hide that the value is missing.
    ASSERT_TRUE(fit.scenario.contains(at)) << pointer << " in " << fit.scenario.dump();
    // JSON numbers compare by value, so an expected 85 equals a stored 85.0. For the text metrics
    // the comparison is exact, which is why their expected values are written as products with the
    // scale.
    EXPECT_EQ(fit.scenario[at], value) << pointer;
  }
  EXPECT_NO_THROW(checkScenario(fit.scenario, "fitted.json")) << fit.scenario.dump();
}

// Edges are rounded, then subtracted: in TooWide the left edge 85.32 becomes 85 and the right edge
// 725.22 becomes 725, a width of 640. Without "screens" the expected scale is 0.711, as for a
// width of 1440. The fitted document's screens count y from the bottom of the main screen: a
// measured top of -256 and height of 1024 end at 768, the main screen's bottom, so y is written as
// 0. At scale 1 nothing is rounded, and 10.5 stays. A full-screen window takes the whole measured
// frame, not its scaled size of 1024 by 640.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScenarioFitting,
    testing::Values(FitCase{"FitsAsItIs",
                            R"({"screens": [{"frame": [0, 0, 1024, 768]}],
                    "reader": {"windows": [{"id": "w", "frame": [10.5, 20, 300, 200]}]}})",
                            {kRunner},
                            1,
                            {{"/reader/windows/0/frame", {10.5, 20, 300, 200}},
                             {"/screens/0/frame", {0, 0, 1024, 768}},
                             {"/screens/0/visibleFrame", {0, 0, 1024, 743}}}},
                    FitCase{"TooWide",
                            R"({"reader": {"windows": [{"id": "w", "frame": [120, 80, 900, 700]}]}})",
                            {kRunner},
                            0.711,
                            // 120 * 0.711 = 85.32, 1020 * 0.711 = 725.22, 80 * 0.711 = 56.88, 780 * 0.711 = 554.58
                            {{"/reader/windows/0/frame", {85, 57, 640, 498}}}},
                    FitCase{"TooTall",
                            R"({"screens": [{"frame": [0, 0, 800, 1200]}],
                    "reader": {"windows": [{"id": "w", "frame": [100, 100, 400, 600]}]}})",
                            {kRunner},
                            0.64,
                            {{"/reader/windows/0/frame", {64, 64, 256, 384}}}},
                    FitCase{"SeveralScreensFitTogether",
                            // Two screens side by side: 2880 points wide; halves round away from zero.
                            R"({"screens": [{"frame": [0, 0, 1440, 900]}, {"frame": [1440, 0, 1440, 900]}],
                    "reader": {"windows": [{"id": "w", "frame": [1500, 100, 800, 600]}]}})",
                            {kRunner},
                            0.355,
                            {{"/reader/windows/0/frame", {533, 36, 284, 213}}}},
                    FitCase{"AScreenAboveThePrimaryMovesEverythingDown",
                            // Bottom-left y 900: above the primary screen, so its top is y -900 in
                            // accessibility coordinates, and the scenario's corner moves to (0, 0).
                            R"({"screens": [{"frame": [0, 0, 1000, 700]}, {"frame": [0, 700, 1000, 700]}],
                    "reader": {"windows": [{"id": "w", "frame": [100, -600, 400, 300]}]}})",
                            {kRunner},
                            0.548,
                            // x 100 * 0.548 = 54.8; y (-600 + 700) * 0.548 = 54.8; right 500 * 0.548 = 274;
                            // bottom (-300 + 700) * 0.548 = 219.2
                            {{"/reader/windows/0/frame", {55, 55, 219, 164}}}},
                    FitCase{"PointsFramesAndTaggedValues",
                            R"({"reader": {"newWindow": {"delay": 0.3, "frame": [720, 25, 720, 875]},
                               "windows": [{"id": "w", "frame": [0, 25, 1440, 875],
                                            "attributes": {"AXPosition": {"point": [100, 200]},
                                                           "AXSize": {"size": [300, 400]},
                                                           "AXFrame": {"rect": [10, 10, 20, 20]}},
                                            "content": [{"group": [{"button": "Go", "id": "go",
                                                                    "frame": [100, 100, 50, 20]}],
                                                         "id": "g"}]}]},
                    "script": [{"at": 1, "do": "click", "point": [720, 450]}]})",
                            {kRunner},
                            0.711,
                            {{"/reader/newWindow/frame", {512, 18, 512, 622}},
                             {"/reader/windows/0/attributes/AXPosition/point", {71, 142}},
                             {"/reader/windows/0/attributes/AXSize/size", {213, 284}},
                             {"/reader/windows/0/attributes/AXFrame/rect", {7, 7, 14, 14}},
                             {"/reader/windows/0/content/0/group/0/frame", {71, 71, 36, 14}},
                             {"/script/0/point", {512, 320}}}},
                    FitCase{"TextLayoutMetricsAreScaledNotRounded",
                            R"({"textLayout": {"charWidth": 7, "lineHeight": 16},
                    "reader": {"windows": [{"id": "w", "frame": [0, 25, 700, 500],
                                            "textLayout": {"charWidth": 10, "lineHeight": 20}}]}})",
                            {kRunner},
                            0.711,
                            {{"/textLayout/charWidth", 7 * 0.711},
                             {"/textLayout/lineHeight", 16 * 0.711},
                             {"/reader/windows/0/textLayout/charWidth", 10 * 0.711}}},
                    FitCase{"AFullScreenWindowTakesItsScreen",
                            R"({"reader": {"windows": [{"id": "w", "frame": [0, 0, 1440, 900], "fullScreen": true}]}})",
                            {kRunner},
                            0.711,
                            {{"/reader/windows/0/frame", {0, 0, 1024, 768}}}},
                    FitCase{
                        "SeveralMeasuredScreensAreAllKept",
                        R"({"reader": {"windows": [{"id": "w", "frame": [0, 25, 720, 875]}]}})",
                        {kRunner, {Rect(1024, -256, 1280, 1024), Rect(1024, -256, 1280, 1024)}},
                        0.711,
                        {{"/screens/1/frame", {1024, 0, 1280, 1024}}, {"/reader/windows/0/frame", {0, 18, 512, 622}}}},
                    FitCase{"WhatIsNotGeometryIsKept",
                            R"({"description": "frames", "settings": {"values": {"language": "E"}},
                    "reader": {"windows": [{"id": "w", "title": "T", "frame": [0, 25, 1440, 875],
                                            "content": [{"textArea": "John 3:16", "id": "t",
                                                         "frame": [0, 25, 100, 100], "selectedRange": [2, 4],
                                                         "attributes": {"AXVisibleCharacterRange":
                                                                            {"range": [0, 1000]}}}]}]},
                    "script": [{"at": 2, "do": "defaults", "key": "language", "value": "S"}]})",
                            {kRunner},
                            0.711,
                            {{"/description", "frames"},
                             {"/settings/values/language", "E"},
                             {"/script/0/value", "S"},
                             {"/reader/windows/0/title", "T"},
                             {"/reader/windows/0/content/0/textArea", "John 3:16"},
                             {"/reader/windows/0/content/0/selectedRange", {2, 4}},
                             {"/reader/windows/0/content/0/attributes/AXVisibleCharacterRange/range", {0, 1000}}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Fits the scenario files as they are on disk, so a new example is covered without being listed
// here.
TEST(ScenarioFit, EveryShippedExampleFitsTheRunnersScreenAndLoads) {
  std::vector<std::filesystem::path> files;
  for (const char* dir : {"examples", "examples/lane"}) {
    // The iterator does not go into subfolders, so the lane folder is named separately. Its order
    // is unspecified, which does not matter since each file is checked alone.
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(ORSOLIN_SOURCE_DIR) / dir)) {
      if (e.path().extension() == ".json") files.push_back(e.path());
    }
  }
  // Keeps the test from passing on an empty or wrong folder, where the loop below would have
  // nothing to check.
  ASSERT_GE(files.size(), 12u);
  for (const auto& file : files) {
    FitResult fit = fitScenario(readJson(file), {kRunner});
    // A reader without windows gives an empty list and no checks. The lookup with a default throws
    // on anything but an object, so each example in these folders needs a reader.
    for (const json& window : fit.scenario["reader"].value("windows", json::array())) {
      Rect f(window["frame"][0], window["frame"][1], window["frame"][2], window["frame"][3]);
      // Tested against the full screen and not the visible frame, because full-screen windows
      // begin at y 0. Scaling keeps a window's place relative to its screens, so an example whose
      // window reaches beyond its own screens would fail here.
      EXPECT_TRUE(f.minX() >= 0 && f.minY() >= 0 && f.maxX() <= 1024 && f.maxY() <= 768)
          << file.filename() << " " << window["id"] << " " << window["frame"];
    }
    // The document is written next to the plan, not the scenario: a
    // settings file named relative to the scenario would not be found.
    EXPECT_NO_THROW(checkScenario(fit.scenario, file)) << file;
  }
}

TEST(ScenarioFit, ScreensAreReadInEitherForm) {
  // The first screen is a bare list of four numbers, the second an object with its own visible
  // frame. The bare form has no visible frame, so one is derived by taking 25 points off the top:
  // y 25 and height 768 - 25 = 743.
  auto screens = screensFromJson(json::parse(R"([[0, 0, 1024, 768], {"frame": [1024, 0, 800, 600],
                                                                      "visibleFrame": [1024, 0, 800, 580]}])"),
                                 "preflight.json: screens");
  ASSERT_EQ(screens.size(), 2u);
  EXPECT_EQ(screens[0], kRunner);
  // The visible frame of the object form is taken as given, with no strip removed and no change of
  // coordinates.
  EXPECT_EQ(screens[1].visibleFrame, Rect(1024, 0, 800, 580));
  // The comma-separated form derives the visible frame in the same way as the bare list.
  EXPECT_EQ(screenFromText("0,0,1024,768"), kRunner);

  struct Bad {
    const char* json;
    const char* message;
  };
  // The primary screen comes first and must have its corner at the origin, because the other
  // positions are measured from it. A screen of width 0 is refused as well; a scale could not be
  // derived from it.
  for (const Bad& bad : {Bad{"[]", "preflight.json: screens: expected a list of screens"},
                         Bad{"[[0, 0, 1024]]", "preflight.json: screens[0]: expected [x, y, width, height]"},
                         Bad{"[[0, 0, 0, 768]]", "preflight.json: screens[0]: a screen needs a width and a height"},
                         Bad{"[[10, 0, 1024, 768]]", "preflight.json: screens[0]: the primary screen's corner is"}}) {
    try {
      screensFromJson(json::parse(bad.json), "preflight.json: screens");
      ADD_FAILURE() << bad.json << " was taken";
    } catch (const InputError& e) {
      // Looks for the text inside the message instead of comparing the whole, since the last case
      // gives only the beginning of its message.
      EXPECT_NE(std::string(e.what()).find(bad.message), std::string::npos) << e.what();
    }
  }
  // A part that is not a number is reported as an InputError, as broken JSON forms are, so a
  // caller has one type to catch.
  EXPECT_THROW(screenFromText("0,0,wide,768"), InputError);
}

}  // namespace
}  // namespace orsolin::lane
