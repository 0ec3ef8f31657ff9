// The simulated reader "JW Library" and its behaviours.
//
// The reader (SimReader) behaves as the program relies on:
//
// New Window. Its menu bar has three levels (menu bar item > menu > item):
// "JW Library" (About, Quit ⌘Q), "File" (New Window ⌘N: "AXMenuItemCmdChar"
// "N", "AXMenuItemCmdModifiers" 0; Close Window ⌘W), "Window" (Minimize ⌘M).
// Pressing New Window adds a window NewWindowBehaviour::delay seconds later
// (never when the delay is absent), named "win<n>" (the first free n, counted
// from the number of windows ever opened + 1) unless a name is given, at the
// given frame or the front window's frame moved by (30, 30), in front, main
// and focused.
//
// Showing URLs. A URL handed to the reader through the workspace is shown
// in its main window after ReaderConfig::openDelay seconds (0: at once, within
// the openURLs call); "show" records the window (null when it has none).
//
// Notes. A note is consecutive siblings: a button described "More", the
// title (static text), the note's text (static text, optional) and, while the
// note is edited, the editing field (a focused text area or text field) or an
// "Add Tag" check box. Pressing More shows a button described "Edit" (named
// <note>+".edit") as the last child of the note's window (replacing an Edit
// button shown earlier for any note), unless NoteBehaviour::moreShowsEdit is
// off. Each press of Edit counts; at the editPressesToResume-th press the Edit
// button goes away and the note is edited again (startEditing with its last
// editing mode); with editPressesToResume absent the Edit button stays
// whatever happens. Editing ends (stopEditing) when another window of the
// reader becomes main, as following a link out of the note does in the real
// reader, unless ReaderConfig::endEditingOnWindowChange is off.
//
// Editing state. While a note is edited the application's
// "AXFocusedUIElement" is the note's focus root (by default the node the
// note was added to), which carries an "AXSelectedTextRange", and the editing
// field below it has "AXFocused" true.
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
#include "platform/sim/SimApp.h"

namespace orsolin::sim {

inline constexpr std::string_view kReaderBundleIdentifier = "org.jw.jwlibrary";

struct NewWindowBehaviour {
  // Seconds from the press to the new window; absent: it never appears.
  std::optional<double> delay = 0.25;
  // Absent: the front window's frame moved by (30, 30), or (200, 100, 800,
  // 600) when there is no window.
  std::optional<Rect> frame;
  std::string subrole{ax::subrole::kStandardWindow};
  // Absent: "win<n>".
  std::optional<std::string> name;
  // The new window opens in full screen (AXFullScreen true).
  bool fullScreen = false;
};

struct ReaderConfig {
  std::string bundleIdentifier{kReaderBundleIdentifier};
  std::string name = "JW Library";
  std::string bundleURL = "file:///Applications/JW%20Library.app/";
  // Made the frontmost application when added.
  bool frontmost = true;
  // The standard menu bar with New Window ⌘N.
  bool menuBar = true;
  // Seconds between a URL handed over and the main window showing it.
  double openDelay = 0;
  bool endEditingOnWindowChange = true;
  NewWindowBehaviour newWindow;
  NoteBehaviour notes;
};

class SimReader final : public SimApp {
 public:
  SimReader(SimContext& context, ReaderConfig config, std::int32_t pid);

  ReaderConfig& config() { return config_; }
  const ReaderConfig& config() const { return config_; }

  // The New Window item of the standard menu bar (null when removed or not built).
  SimNode* newWindowItem() const;
  // What pressing New Window does (also callable directly).
  void pressNewWindow();
  // Windows added by New Window so far.
  std::size_t newWindowsOpened() const { return newWindows_; }

  void openURLs(const std::vector<std::string>& urls) override;
  SimNode* windowForNextURL() const override;
  void mainWindowChanged(SimNode* previous, SimNode* current) override;
  NoteBehaviour defaultNoteBehaviour() const override { return config_.notes; }

 private:
  void buildMenuBar();
  void openNewWindow();
  ReaderConfig config_;
  std::weak_ptr<SimNode> newWindowItem_;
  std::size_t newWindows_ = 0;
};

}  // namespace orsolin::sim
