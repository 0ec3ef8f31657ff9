// Simulated running applications.
//
// An application is a running application (bundle identifier, pid, bundle
// URL) with an application element (role "AXApplication") whose children
// are its menu bar (if any) and then its windows, front to back. The order
// of the windows is their z-order: "AXWindows" lists them front first and
// the hit test tries them in that order. Each application has a main window
// ("AXMainWindow", the window that shows URLs handed to the reader), a
// focused window ("AXFocusedWindow") and a focused element
// ("AXFocusedUIElement"); the first window added becomes main and focused,
// and the main window going away makes the front window main.
//
// Includes: the context includes this header back (it launches, finds and
// ends the applications), and so do the notes (SimNote.cpp): an application
// holds its notes and their Edit button, and a note's editing stops its
// application's other notes and moves the application's focus.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/AXNames.h"
#include "platform/Accessibility.h"
#include "platform/Desktop.h"
#include "platform/sim/SimNode.h"
#include "platform/sim/SimNote.h"
#include "platform/sim/SimStalls.h"
#include "platform/sim/SimTime.h"

namespace orsolin::sim {

class SimContext;

class SimApp {
 public:
  SimApp(SimContext& context, std::optional<std::string> bundleIdentifier, std::string name, std::int32_t pid,
         std::optional<std::string> bundleURL);
  virtual ~SimApp();
  SimApp(const SimApp&) = delete;
  SimApp& operator=(const SimApp&) = delete;

  const std::optional<std::string>& bundleIdentifier() const { return bundleIdentifier_; }
  const std::string& name() const { return name_; }
  std::int32_t pid() const { return pid_; }
  const std::optional<std::string>& bundleURL() const { return bundleURL_; }
  platform::RunningApplication running() const;
  SimContext& context() const { return *context_; }

  // The application element, and its name in records: the bundle
  // identifier, or the name without one.
  SimNode& node() { return *node_; }
  const std::string& id() const { return node_->id(); }
  Element element();

  // A window (role "AXWindow", the given subrole unless empty, "AXTitle"),
  // put in front of the others. Becomes main and focused when there was no
  // main window.
  SimNode& addWindow(std::string id, Rect frame, std::string_view subrole = ax::subrole::kStandardWindow,
                     std::string title = {});
  // Front to back.
  std::vector<SimNode*> windows() const;
  SimNode* window(std::string_view id) const;
  void closeWindow(SimNode& window);
  // Brings a window to the front.
  void raise(SimNode& window);

  SimNode* mainWindow() const;
  // Also makes it the focused window. Null clears both.
  void setMainWindow(SimNode* window);
  SimNode* focusedWindow() const;
  SimNode* focusedElement() const;
  // The one move of the keyboard focus: to `node` (null: away from every
  // element). The element that had it loses "AXFocused", `node` gains it and
  // becomes the focused element. "AXFocusedUIElementChanged" is posted when
  // the focused element moves and when `node` gains "AXFocused".
  void focus(SimNode* node);

  SimNode* menuBar() const;
  // Creates the menu bar (role "AXMenuBar", named `id`) when there is none.
  SimNode& addMenuBar(std::string id = "menubar");

  bool isFrontmost() const;

  // Node of this application's tree by name, attached ones only.
  SimNode* find(std::string_view id) const;

  // Notes added with SimNode::addNote in this application's tree.
  SimNote* note(std::string_view id) const;
  const std::vector<std::unique_ptr<SimNote>>& notes() const { return notes_; }

  // URLs handed to the application by the workspace: shown in the main
  // window ("show" records), at once for a plain application.
  virtual void openURLs(const std::vector<std::string>& urls);
  // The window that a URL handed over now is shown in at once (null: none,
  // or shown later).
  virtual SimNode* windowForNextURL() const;
  // False once the application has quit.
  bool isRunning() const { return running_; }
  // The application quits: its element dies (SimContext::terminate).
  void quit();
  // The URLs a window has shown, oldest first.
  std::vector<std::string> shownURLs(const SimNode& window) const;

  // How fast it answers accessibility calls, all times on the virtual clock
  // (Micros). Each call costs `cost` of the caller's time (default 0:
  // answers at once; a negative cost counts as 0, here and in addBusy).
  void setAccessibilityCost(Micros cost);
  // From `from` until `until` each call costs `cost` instead (the
  // application is busy); where such periods overlap, the first added
  // decides.
  void addBusy(Micros from, Micros until, Micros cost);
  // The cost of a call answered at `at`.
  Micros accessibilityCostAt(Micros at) const;
  // It answers no accessibility call from `from` until `until`: a call made
  // then waits for the end of the period (or times out).
  void addUnresponsive(Micros from, Micros until);
  // When the application gets round to a call made at `at`: `at` itself, or
  // the end of the unresponsive period that holds it.
  Micros answersFrom(Micros at) const;
  // Registrations for its notifications are answered with `error` (an
  // application that posts none: kAXErrorNotificationUnsupported; one too
  // busy to answer: kAXErrorCannotComplete), always or until `until`.
  void refuseNotifications(platform::AXError error, std::optional<Micros> until = std::nullopt);
  std::optional<platform::AXError> notificationRefusal(Micros at) const;

  // Hooks of the application's behaviours.
  virtual void mainWindowChanged(SimNode* previous, SimNode* current);
  virtual NoteBehaviour defaultNoteBehaviour() const { return {}; }
  void moreButtonPressed(SimNote& note);
  void editButtonPressed(SimNote& note);

 protected:
  friend class SimContext;
  friend struct SimNote;
  void windowRemoved(SimNode& window);
  void showURL(const std::string& url);
  void showEditButton(SimNote& note);
  SimNote& registerNote(std::unique_ptr<SimNote> note);
  // The parts of focus(). A note's editing uses them apart: its editor gains
  // "AXFocused" while the application answers the note's container (or
  // another focus root) as its focused element, as the reader does.
  void setFocusedElement(SimNode* node);
  void setFocused(SimNode& node, bool focused);

  SimContext* context_;
  std::optional<std::string> bundleIdentifier_;
  std::string name_;
  std::int32_t pid_;
  std::optional<std::string> bundleURL_;
  std::shared_ptr<SimNode> node_;
  SimNode* main_ = nullptr;
  SimNode* focusedWindow_ = nullptr;
  std::shared_ptr<SimNode> focusedElement_;
  std::vector<std::unique_ptr<SimNote>> notes_;
  std::vector<std::pair<std::shared_ptr<SimNode>, std::string>> shown_;
  std::size_t windowsOpened_ = 0;
  bool running_ = true;
  std::weak_ptr<SimNode> editButton_;
  SimNote* editFor_ = nullptr;
  Micros cost_ = 0;
  SimStalls stalls_;  // busy and unresponsive periods
  std::optional<platform::AXError> notificationRefusal_;
  std::optional<Micros> notificationRefusalUntil_;
};

}  // namespace orsolin::sim
