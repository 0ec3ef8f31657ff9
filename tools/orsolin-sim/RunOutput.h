// What a run shows: the desktop's records as timeline lines (or JSON lines),
// the desktop as built, and SVG pictures of the windows when they changed.
#pragma once

#include <cstddef>
#include <iosfwd>

#include "platform/sim/SimDesktop.h"
#include "tools/orsolin-sim/Runner.h"
#include "tools/orsolin-sim/ScenarioModel.h"
#include "tools/orsolin-sim/Svg.h"
#include "tools/orsolin-sim/Timeline.h"

namespace orsolin::simtool {

class RunOutput {
 public:
  RunOutput(const Scenario& scenario, const RunOptions& options, sim::SimDesktop& desk, std::ostream& out,
            std::ostream& err)
      : scenario_(scenario), options_(options), desk_(desk), out_(out), err_(err), text_(options.verbose) {}

  void emit(const sim::Record& record);
  // The desktop as built, summed up once.
  void describeDesktop();
  // A picture of the windows: at the start, and afterwards when a window
  // changed (appeared, went away, moved, came to the front or became the
  // main window) or showed a URL.
  void draw(bool start);
  // The last picture, of the windows as the run leaves them, whether or not
  // they changed since the one before.
  void drawEnd();

  // While the desktop is built its records are summed up by describeDesktop.
  void setSettingUp(bool settingUp) { setup_ = settingUp; }
  // While the user chooses from the status menu, the menu is told by the choice.
  void setChoosing(bool choosing) { choosing_ = choosing; }
  bool writeFailed() const { return writeFailed_; }

 private:
  void drawPicture(Picture picture);

  const Scenario& scenario_;
  const RunOptions& options_;
  sim::SimDesktop& desk_;
  std::ostream& out_;
  std::ostream& err_;
  TimelineText text_;

  bool setup_ = false;
  bool choosing_ = false;
  bool changed_ = false;
  bool writeFailed_ = false;
  std::size_t pictures_ = 0;
};

}  // namespace orsolin::simtool
