// Window management: shows a finder URL in a second reader window, beside the
// one the user is reading, and brings the user back afterwards.
//
// The reader shows a URL handed to it through the workspace in its main
// window, so every hand-over is preceded, a fixed delay earlier, by making the
// window that is to show it the main window and raising it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/AXUIElement.h"
#include "app/NoteEditing.h"
#include "platform/Platform.h"

namespace orsolin {

class WindowManager : public std::enable_shared_from_this<WindowManager> {
  struct Token {
    explicit Token() = default;
  };

 public:
  // Delayed steps of open() hold the object, so it lives in a shared_ptr.
  static std::shared_ptr<WindowManager> create(platform::Platform platform, std::shared_ptr<NoteEditing> notes);
  WindowManager(Token, platform::Platform platform, std::shared_ptr<NoteEditing> notes);

  // Shows `url` in the reader's second window, creating and tiling it when
  // there is none, then returns to `source` when a note is to be resumed
  // there (`editing`) or the returnFocus setting asks for it.
  void open(const std::string& url, const platform::RunningApplication& app, const std::optional<AXUIElement>& source,
            const std::optional<NoteEditing::State>& editing);

  // Hands `url` to the reader at once, in whatever window it chooses.
  void openHere(const std::string& url, const platform::RunningApplication& app) const;

  // The steps of open(), each of which reads the reader's interface afresh.

  // The window that is to show a link: the remembered one while it is still
  // listed, else the first standard window other than `source`. Remembers
  // the choice.
  std::optional<AXUIElement> findTarget(const AXUIElement& app, const std::optional<AXUIElement>& source);
  // The menu item with the shortcut Command-N, or absent.
  std::optional<AXUIElement> newWindowItem(const AXUIElement& app) const;
  // The application's AXWindows, unfiltered, in the platform's order.
  std::vector<AXUIElement> windows(const AXUIElement& app) const;
  // The usable area of the screen holding the window's centre, in
  // accessibility coordinates (top-left origin, y downwards).
  std::optional<platform::Rect> screenFrame(const AXUIElement& window) const;

  // The left and right halves of a usable area: the left half's width is
  // rounded down, so an odd point goes to the right.
  static std::pair<platform::Rect, platform::Rect> sideBySide(const platform::Rect& area);

  // The remembered second window.
  const std::optional<AXUIElement>& targetWindow() const { return target; }

 private:
  struct Opening;
  void waitForWindow(const std::shared_ptr<Opening>& opening);
  void send(const std::shared_ptr<Opening>& opening);

  platform::Platform platform_;
  platform::Logger log;
  std::shared_ptr<NoteEditing> notes;
  std::optional<AXUIElement> target;
};

}  // namespace orsolin
