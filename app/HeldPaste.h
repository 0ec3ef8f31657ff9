// A Command-V that the tap callback could not settle: its key-down is
// dropped and decided on the main queue within kDecisionTime, and the keys
// and clicks the user makes meanwhile are held and given back after it, in
// their order, by posting them again. The decision opens the pasted link in
// the reader, or gives the key-down back so that the reader pastes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/AXUIElement.h"
#include "app/EditingWatch.h"
#include "platform/Platform.h"

namespace orsolin {

class HeldPaste : public std::enable_shared_from_this<HeldPaste> {
  struct Token {
    explicit Token() = default;
  };

 public:
  // Opens a decided link in the reader application `app`.
  using Open = std::function<void(const std::string& url, const platform::RunningApplication& app)>;

  // How long a Command-V that the callback could not settle may wait for
  // its decision on the main queue; past it the paste is the reader's.
  static constexpr double kDecisionTime = 0.5;
  // How many events may be held behind an undecided Command-V; past it
  // everything held is given back and later events pass.
  static constexpr std::size_t kMaxHeld = 32;
  // The value of kCGEventSourceUserData that marks the events this program
  // posts again: its tap lets them through untouched.
  static constexpr std::int64_t kPostedMark = 0x4F72736F6C696E;

  // Blocks it schedules hold it weakly, so it lives in a shared_ptr.
  // `platform` asks the reader through the callback's interface; the
  // decision consults `watch`.
  static std::shared_ptr<HeldPaste> create(platform::Platform platform, std::shared_ptr<EditingWatch> watch, Open open);
  HeldPaste(Token, platform::Platform platform, std::shared_ptr<EditingWatch> watch, Open open);
  HeldPaste(const HeldPaste&) = delete;
  HeldPaste& operator=(const HeldPaste&) = delete;

  // What the callback learnt of a Command-V it drops undecided: the pasted
  // link and its finder URL, the reader, its focused element when read and
  // whether that element's role was read.
  struct Pending {
    platform::Event keyDown;
    std::string link;
    std::string url;
    platform::RunningApplication app;
    std::optional<AXUIElement> focused;
    bool roleRead = false;
  };
  // Whether `role` is one of the places where the user types: a paste
  // there is left to the reader.
  static bool isTextInput(const std::optional<std::string>& role);

  // Takes the dropped key-down and decides it after the callback.
  void begin(Pending pending);
  // Whether a Command-V is being decided.
  bool undecided() const { return decision_ != nullptr; }
  // Holds `event` behind the decision under way; false when it is not held.
  bool hold(const platform::Event& event);
  // The system let the Command-V through after all: it is not decided, nor
  // posted again; what was held behind it goes back.
  void wentThrough();
  // Ends the decision under way now: the Command-V and everything held go
  // back to the reader, in order.
  void giveBack();

 private:
  struct Decision;

  // Seconds left of kDecisionTime since `keyDown` was pressed; zero or less
  // once it has passed.
  double timeLeft(const platform::Event& keyDown) const;
  // Settles a Command-V on the main queue, or gives it to the reader.
  void decide(const std::shared_ptr<Decision>& decision);
  void conclude(std::shared_ptr<Decision> decision, bool open, const char* message);
  // Posts `event` again (a key-down followed by its key-up); false when the
  // system refused.
  bool postAgain(const platform::Event& event);
  // Gives back every held event, in order.
  void releaseHeld();

  platform::Platform platform_;
  platform::Logger log_;
  std::shared_ptr<EditingWatch> watch_;
  Open open_;
  std::shared_ptr<Decision> decision_;
  std::deque<platform::Event> held_;
};

}  // namespace orsolin
