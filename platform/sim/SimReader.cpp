#include "platform/sim/SimReader.h"

#include <algorithm>

#include "platform/sim/RecordKinds.h"
#include "platform/sim/SimContent.h"
#include "platform/sim/SimContext.h"
#include "platform/sim/SimText.h"

namespace orsolin::sim {

SimReader::SimReader(SimContext& context, ReaderConfig config, std::int32_t pid)
    : SimApp(context, config.bundleIdentifier, config.name, pid, config.bundleURL), config_(std::move(config)) {
  if (config_.menuBar) buildMenuBar();
}

void SimReader::buildMenuBar() {
  SimNode& bar = addMenuBar("menubar");
  SimNode& appMenu = addMenu(bar, "menu.app", config_.name);
  addMenuItem(appMenu, "item.about", "About " + config_.name);
  addMenuItem(appMenu, "item.quit", "Quit " + config_.name, "Q", 0);
  SimNode& file = addMenu(bar, "menu.file", "File");
  SimNode& item = addMenuItem(file, "newWindow", "New Window", "N", 0);
  item.onPress([this](SimNode&) { pressNewWindow(); });
  newWindowItem_ = item.shared_from_this();
  addMenuItem(file, "item.close", "Close Window", "W", 0);
  SimNode& window = addMenu(bar, "menu.window", "Window");
  addMenuItem(window, "item.minimize", "Minimize", "M", 0);
}

SimNode* SimReader::newWindowItem() const {
  auto item = newWindowItem_.lock();
  return item && item->attached() ? item.get() : nullptr;
}

void SimReader::pressNewWindow() {
  if (!running_) return;
  const auto& delay = config_.newWindow.delay;
  context_->record(kinds::kReader,
                   {{"what", delay ? "newWindowPressed" : "newWindowNeverAppears"},
                    {"delay", delay ? nlohmann::json(*delay) : nlohmann::json(nullptr)}},
                   delay ? "New Window pressed; a window follows in " + text::num(*delay) + " s"
                         : "New Window pressed; no window will come");
  if (!delay) return;
  context_->queue().scheduleDesktopTask(*delay, [this] { openNewWindow(); });
}

void SimReader::openNewWindow() {
  if (!running_) return;
  const auto& behaviour = config_.newWindow;
  Rect frame(200, 100, 800, 600);
  if (behaviour.frame) {
    frame = *behaviour.frame;
  } else {
    auto list = windows();
    if (!list.empty() && list.front()->frame()) {
      frame = *list.front()->frame();
      frame.origin.x += 30;
      frame.origin.y += 30;
    }
  }
  std::string id;
  if (behaviour.name && !context_->node(*behaviour.name)) {
    id = *behaviour.name;
  } else {
    std::size_t n = windowsOpened_ + 1;
    while (context_->node("win" + std::to_string(n))) ++n;
    id = "win" + std::to_string(n);
  }
  ++newWindows_;
  SimNode& window = addWindow(id, frame, behaviour.subrole);
  if (behaviour.fullScreen) window.set(ax::kFullScreen.name, platform::AXAttributeValue{true});
  setMainWindow(&window);
}

SimNode* SimReader::windowForNextURL() const { return config_.openDelay > 0 ? nullptr : mainWindow(); }

void SimReader::openURLs(const std::vector<std::string>& urls) {
  for (const auto& url : urls) {
    if (config_.openDelay > 0) {
      context_->queue().scheduleDesktopTask(config_.openDelay, [this, url] { showURL(url); });
    } else {
      showURL(url);
    }
  }
}

void SimReader::mainWindowChanged(SimNode*, SimNode* current) {
  if (!config_.endEditingOnWindowChange) return;
  for (const auto& note : notes_) {
    if (!note->editing()) continue;
    SimNode* window = note->more ? note->more->window() : nullptr;
    if (window != current) note->stopEditing();
  }
}

}  // namespace orsolin::sim
