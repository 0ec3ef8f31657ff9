/*
 * Reads measured screens and rescales a scenario's JSON document to them. screensFromJson and
 * screenFromText yield MeasuredScreen values or throw InputError. fitScenario unites the
 * scenario's own screens into one box, derives the factor from that box and the first measured
 * screen, lets Mapping rewrite the geometry in a copy, then gives full-screen windows their screen
 * and replaces the screen list. The mapping works in top-left coordinates while the scenario lists
 * its screens bottom-left, so the list is flipped on reading and again on writing.
 */
#include "tools/lane/ScenarioFit.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "tools/lane/LaneFiles.h"

namespace orsolin::lane {

using nlohmann::json;

namespace {

bool isNumbers(const json& value, std::size_t count) {
  return value.is_array() && value.size() == count &&
         std::all_of(value.begin(), value.end(), [](const json& v) { return v.is_number(); });
}

// The caller must have checked isNumbers(value, 4), because the elements are read without a test
// of type or count.
Rect rectOf(const json& value) {
  return Rect(value[0].get<double>(), value[1].get<double>(), value[2].get<double>(), value[3].get<double>());
}

json rectJson(const Rect& r) { return json::array({r.minX(), r.minY(), r.width(), r.height()}); }

Rect unite(const Rect& a, const Rect& b) {
  double x = std::min(a.minX(), b.minX()), y = std::min(a.minY(), b.minY());
  return Rect(x, y, std::max(a.maxX(), b.maxX()) - x, std::max(a.maxY(), b.maxY()) - y);
}

// The scenario's screens in accessibility coordinates: the format gives
// them bottom-left, y up, against the primary screen's height.
std::vector<Rect> scenarioScreens(const json& scenario) {
  std::vector<Rect> frames;
  if (auto it = scenario.find("screens"); it != scenario.end() && it->is_array()) {
    for (const json& screen : *it) {
      if (screen.is_object() && isNumbers(screen.value("frame", json()), 4)) frames.push_back(rectOf(screen["frame"]));
    }
  }
  if (frames.empty()) frames.push_back(Rect(0, 0, 1440, 900));
  const double primaryHeight = frames.front().height();
  // The new top is the primary height minus the old upper edge. With a primary 900 high, a screen
  // at y 900 and 600 high has its upper edge at 1500 and comes out at y -600, directly above the
  // primary.
  for (Rect& r : frames) r = Rect(r.minX(), primaryHeight - r.maxY(), r.width(), r.height());
  return frames;
}

// One uniform scale about the scenario's top-left corner, moved to the
// measured main screen's corner, with edges rounded.
class Mapping {
 public:
  Mapping(Point from, Point to, double scale) : from_(from), to_(to), scale_(scale) {}

  double x(double v) const { return std::round(to_.x + scale_ * (v - from_.x)); }
  double y(double v) const { return std::round(to_.y + scale_ * (v - from_.y)); }
  double length(double v) const { return std::round(scale_ * v); }
  // Rounding the edges and then subtracting keeps neighbours joined. At scale 0.5 with no offset,
  // a rectangle from 1 to 4 becomes 1 to 2 (0.5 rounds away from zero) and one from 4 to 7 starts
  // at 2 as well; a width rounded by itself would be 2 and overlap it.
  Rect rect(const Rect& r) const {
    double left = x(r.minX()), top = y(r.minY());
    return Rect(left, top, x(r.maxX()) - left, y(r.maxY()) - top);
  }

  // Every geometric value below `node`. The keys are the format's own:
  // "frame" and the tagged "rect" are rectangles, "point" a point (a step's
  // or a tagged value), "size" a size, "textLayout" the text metrics.
  // Settings and the values written by a "defaults" step are the program's
  // data, not geometry.
  void apply(json& node) const {
    if (node.is_array()) {
      for (json& item : node) apply(item);
      return;
    }
    if (!node.is_object()) return;
    for (auto& [key, value] : node.items()) {
      if ((key == "frame" || key == "rect") && isNumbers(value, 4)) {
        value = rectJson(rect(rectOf(value)));
      } else if (key == "point" && isNumbers(value, 2)) {
        value = json::array({x(value[0].get<double>()), y(value[1].get<double>())});
      } else if (key == "size" && isNumbers(value, 2)) {
        value = json::array({length(value[0].get<double>()), length(value[1].get<double>())});
      } else if (key == "textLayout" && value.is_object()) {
        for (const char* metric : {"charWidth", "lineHeight"}) {
          if (value.contains(metric) && value[metric].is_number()) value[metric] = scale_ * value[metric].get<double>();
        }
      } else if (key != "settings" && key != "value" && key != "screens" && key != "comment") {
        apply(value);
      }
    }
  }

 private:
  Point from_, to_;
  double scale_;
};

// Windows in full screen cover the measured screen under their centre (or
// the main one), as macOS puts them.
void fillScreens(json& node, const std::vector<MeasuredScreen>& screens) {
  if (node.is_array()) {
    for (json& item : node) fillScreens(item, screens);
    return;
  }
  if (!node.is_object()) return;
  if (node.value("fullScreen", json()) == json(true) && isNumbers(node.value("frame", json()), 4)) {
    Rect frame = rectOf(node["frame"]);
    Rect target = screens.front().frame;
    for (const auto& screen : screens) {
      if (platform::rectContainsPoint(screen.frame, Point{frame.midX(), frame.midY()})) {
        target = screen.frame;
        break;
      }
    }
    node["frame"] = rectJson(target);
  }
  for (auto& [key, value] : node.items()) {
    if (key != "settings" && key != "value") fillScreens(value, screens);
  }
}

Rect rectFromJson(const json& value, const std::string& where) {
  if (!isNumbers(value, 4)) throw InputError(where + ": expected [x, y, width, height]");
  Rect r = rectOf(value);
  // Negating the whole test refuses NaN as well as zero and negative sizes.
  if (!(r.width() > 0 && r.height() > 0)) throw InputError(where + ": a screen needs a width and a height");
  return r;
}

}  // namespace

std::vector<MeasuredScreen> screensFromJson(const json& screens, const std::string& where) {
  if (!screens.is_array() || screens.empty()) throw InputError(where + ": expected a list of screens");
  std::vector<MeasuredScreen> result;
  for (std::size_t i = 0; i < screens.size(); ++i) {
    const std::string at = where + "[" + std::to_string(i) + "]";
    const json& screen = screens[i];
    MeasuredScreen measured;
    if (screen.is_object()) {
      measured.frame = rectFromJson(screen.value("frame", json()), at + ".frame");
      measured.visibleFrame =
          screen.contains("visibleFrame") ? rectFromJson(screen["visibleFrame"], at + ".visibleFrame") : measured.frame;
    } else {
      measured.frame = rectFromJson(screen, at);
      measured.visibleFrame = measured.frame;
      // Only a bare frame in first place loses the menu bar: [0, 0, 1024, 768] gets the visible
      // frame [0, 25, 1024, 743].
      if (i == 0) {
        measured.visibleFrame = Rect(measured.frame.minX(), measured.frame.minY() + kMenuBarHeight,
                                     measured.frame.width(), measured.frame.height() - kMenuBarHeight);
      }
    }
    result.push_back(measured);
  }
  if (result.front().frame.origin != Point{0, 0})
    throw InputError(where + "[0]: the primary screen's corner is the origin (0, 0)");
  return result;
}

MeasuredScreen screenFromText(const std::string& text) {
  json numbers = json::array();
  std::istringstream in(text);
  std::string part;
  while (std::getline(in, part, ',')) {
    try {
      std::size_t used = 0;
      double v = std::stod(part, &used);
      // stod stops at the first character it cannot read, so the used count is what refuses
      // "12px"; it also accepts "inf" and "nan", which isfinite refuses. The handler below turns
      // this throw into the InputError.
      if (used != part.size() || !std::isfinite(v)) throw std::invalid_argument(part);
      numbers.push_back(v);
    } catch (const std::exception&) {
      throw InputError("--screen " + text + ": expected X,Y,W,H in points");
    }
  }
  // As a list of one bare frame this is the primary screen, so the origin rule and the menu bar
  // deduction apply, and rectFromJson checks that there are four numbers.
  json list = json::array({numbers});
  return screensFromJson(list, "--screen " + text).front();
}

json screensToJson(const std::vector<MeasuredScreen>& screens) {
  json list = json::array();
  for (const auto& s : screens)
    list.push_back({{"frame", rectJson(s.frame)}, {"visibleFrame", rectJson(s.visibleFrame)}});
  return list;
}

FitResult fitScenario(const json& scenario, const std::vector<MeasuredScreen>& screens) {
  if (!scenario.is_object()) throw InputError("a scenario is a JSON object");
  if (screens.empty()) throw InputError("no screens to fit the scenario to");
  FitResult result;
  result.scenario = scenario;
  json& fitted = result.scenario;

  std::vector<Rect> own = scenarioScreens(scenario);
  Rect box = own.front();
  for (const Rect& r : own) box = unite(box, r);
  const Rect main = screens.front().frame;

  double scale = std::min({1.0, main.width() / box.width(), main.height() / box.height()});
  // Rounded down so that the box still fits. For 1440 x 900 on 1024 x 768 the ratios are 0.7111
  // and 0.8533, and the factor becomes 0.711. The 1e-9 keeps a product that floating point left
  // just under a whole thousandth from losing a full step.
  scale = std::floor(scale * 1000 + 1e-9) / 1000;
  result.scale = scale;
  result.offset = main.origin;
  // The scale alone does not decide: a second screen left of the primary gives the box a negative
  // corner, and the geometry then moves right even at scale 1.
  result.unchanged = scale == 1 && box.origin == main.origin;
  if (!result.unchanged) Mapping(box.origin, main.origin, scale).apply(fitted);
  // Runs after the mapping because it compares window centres with the measured screens; it is
  // needed even when nothing was mapped.
  fillScreens(fitted, screens);

  // The measured screens, bottom-left as the format has them.
  const double primaryHeight = screens.front().frame.height();
  // The same flip as in scenarioScreens, which is its own inverse: a visible frame at y 25, 743
  // high, on a screen 768 high comes out at y 0.
  auto bottomLeft = [primaryHeight](const Rect& r) {
    return rectJson(Rect(r.minX(), primaryHeight - r.maxY(), r.width(), r.height()));
  };
  json list = json::array();
  for (const auto& s : screens)
    list.push_back({{"frame", bottomLeft(s.frame)}, {"visibleFrame", bottomLeft(s.visibleFrame)}});
  fitted["screens"] = list;
  // The new list starts with the primary screen, and an index into the old list could point past
  // its end. A null or absent index stays.
  if (fitted.contains("mainScreen") && !fitted["mainScreen"].is_null()) fitted["mainScreen"] = 0;
  return result;
}

}  // namespace orsolin::lane
