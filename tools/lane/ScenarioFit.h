// Fitting a scenario to the screens the runner measured. The shipped
// scenarios are drawn on a 1440 x 900 screen; a hosted Mac may have a
// smaller one. The fit works on the scenario's JSON document, so every field
// of the format survives it, and changes only the geometry by one stated
// rule (kFitRule).
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/Geometry.h"

namespace orsolin::lane {

using platform::Point;
using platform::Rect;

// A screen as the runner measures it, in accessibility coordinates (origin
// at the top-left corner of the primary screen, y down). The primary
// screen comes first.
struct MeasuredScreen {
  Rect frame;
  Rect visibleFrame;
  friend bool operator==(const MeasuredScreen&, const MeasuredScreen&) = default;
};

// The part of a screen a menu bar takes when only the frame was measured:
// the simulated desktop's own default (a 1440 x 900 screen shows 875).
inline constexpr double kMenuBarHeight = 25;

// Screens from a list of `[x, y, w, h]` frames or `{"frame", "visibleFrame"}`
// objects (a preflight's or a plan's "screens"). A frame alone gets the
// visible frame below a menu bar on the primary screen, the whole frame on
// the others. `where` names the list in messages (InputError).
std::vector<MeasuredScreen> screensFromJson(const nlohmann::json& screens, const std::string& where);
// The same from "X,Y,W,H" (the command line's --screen).
MeasuredScreen screenFromText(const std::string& text);
nlohmann::json screensToJson(const std::vector<MeasuredScreen>& screens);

// The rule, in the words the plan prints.
inline constexpr const char* kFitRule =
    "the screens are replaced by the measured ones, and every position and size (window and element frames, "
    "points, tagged point, size and rect values) is scaled by one factor, the largest multiple of 0.001 up to 1 "
    "that fits the scenario's screens into the measured main screen, and moved with them to its corner; edges "
    "are rounded to the nearest whole point (halves away from zero) and a width or height is the difference of "
    "its rounded edges; text layout metrics are scaled and not rounded; a full-screen window takes its measured "
    "screen's frame; a scenario that fits as it is keeps its geometry";

struct FitResult {
  nlohmann::json scenario;  // the fitted document
  double scale = 1;
  Point offset;            // where the scenario's top-left corner went
  bool unchanged = false;  // the geometry fits as it is
};

// Fits a scenario document (an object) to `screens` (at least one, the
// primary at the origin). Throws InputError for screens it cannot use.
FitResult fitScenario(const nlohmann::json& scenario, const std::vector<MeasuredScreen>& screens);

}  // namespace orsolin::lane
