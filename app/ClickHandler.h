// Input handling: the program's one system-wide event tap. Option-clicks on a
// link in the reader open the link in the reader's second window; Command-V of
// a link into the reader opens it instead of pasting. Everything else passes.
//
// The tap callback sits in the path of every click and key press of the user,
// so the handlers decide with a few accessibility queries and leave all slow
// work to main-queue blocks that run after the callback has answered.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OrsolinCore/LinkConverter.h"
#include "app/AXUIElement.h"
#include "app/CallbackAccessibility.h"
#include "app/EditingWatch.h"
#include "app/NoteEditing.h"
#include "app/WindowManager.h"
#include "platform/Platform.h"

namespace orsolin {

class ClickHandler : public std::enable_shared_from_this<ClickHandler> {
  struct Token {
    explicit Token() = default;
  };

 public:
  // Blocks the handler schedules hold it weakly, so it lives in a shared_ptr.
  static std::shared_ptr<ClickHandler> create(platform::Platform& platform);
  ClickHandler(Token, platform::Platform& platform);
  ClickHandler(const ClickHandler&) = delete;
  ClickHandler& operator=(const ClickHandler&) = delete;

  // Installs the event tap, once. True when a tap is installed, now or
  // before; false when the system refused it (try again later).
  bool start();
  // Whether the tap is installed.
  bool hasTap() const { return tap_ != nullptr; }
  // Removes the tap for good (the permission is gone); start() makes a new
  // one.
  void stop();
  // Switches the tap on again when the system switched it off without a
  // notice. Answers whether it had to.
  bool enableIfOff();
  // Called (on the main queue) after the tap was removed because the
  // permission had gone: the owner goes back to waiting for it.
  void setOnTapLost(std::function<void()> onTapLost) { tapLost_ = std::move(onTapLost); }

  // The note-editing recorder, shared with the window manager.
  const std::shared_ptr<NoteEditing>& noteEditing() const { return notes_; }
  // The watch over the reader's focus that the paste decision consults.
  const std::shared_ptr<EditingWatch>& editingWatch() const { return watch_; }
  // The window manager, or null before the first link was opened.
  const WindowManager* windowManagerIfCreated() const { return windows_.get(); }

 private:
  platform::Event* tapCallback(platform::EventType type, platform::Event* event);
  bool onMouseDown(const platform::Event& event);
  std::optional<std::string> linkAt(const platform::Point& point);
  // The index of the scripture reference of `element`'s text whose
  // rectangle holds `point`; `anyRectangle` tells whether the reader gave
  // any rectangle at all.
  std::optional<std::size_t> referenceAt(const AXUIElement& element, const std::vector<ScriptureReference>& references,
                                         const platform::Point& point, bool& anyRectangle);
  bool onKeyDown(const platform::Event& event);
  // Makes the editing watch follow the reader with `pid`, after the callback.
  void watchReader(std::int32_t pid);
  LinkConverter converterFromSettings() const;
  // The window manager, created on first use; read only in main-queue blocks.
  WindowManager& windowManager();

  // What the handlers ask the reader through: inside the callback, a call
  // that timed out ends the asking (see CallbackAccessibility).
  std::unique_ptr<CallbackAccessibility> callbackAX_;
  platform::Platform platform_;
  platform::Logger log_;
  std::shared_ptr<NoteEditing> notes_;
  std::shared_ptr<WindowManager> windows_;
  std::shared_ptr<EditingWatch> watch_;
  std::shared_ptr<platform::EventTapPort> tap_;
  bool swallowMouseUp_ = false;
  std::function<void()> tapLost_;
};

}  // namespace orsolin
