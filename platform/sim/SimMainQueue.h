// The simulated desktop's virtual clock and main queue.
//
// Time is virtual: nothing sleeps. It starts at 0 and moves only when the
// owner of the desktop says so (advance, advanceTo, runUntilIdle). It is kept
// in whole microseconds so that repeated delays add up exactly: 51 polls of
// 0.1 s land at 5.1 s, not at 5.099999.
//
// Ordering rule: every pending block has a due time; blocks run in due order,
// blocks with the same due time in the order they were scheduled. A block
// scheduled by a running block with a due time inside the window being
// advanced runs in that same advance, at its own due time, and the clock
// reads that due time while it runs. `async` blocks are due at the current
// time: they run after the current callback has returned, at the next
// runUntilIdle or advance.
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

#include "platform/MainQueue.h"
#include "platform/sim/SimTime.h"
#include "platform/sim/SimTimer.h"

namespace orsolin::sim {

class Recorder;

class SimMainQueue final : public platform::MainQueue {
 public:
  // `recorder` (optional) receives the "timer" records.
  explicit SimMainQueue(Recorder* recorder = nullptr);
  ~SimMainQueue() override;
  SimMainQueue(const SimMainQueue&) = delete;
  SimMainQueue& operator=(const SimMainQueue&) = delete;

  // platform::MainQueue
  void async(std::function<void()> block) override;
  void asyncAfter(double seconds, std::function<void()> block) override;
  // A non-positive interval becomes 0.1 ms, as with Foundation timers. The
  // first firing is one interval from now; a repeating timer then fires
  // every interval after its previous due time.
  std::shared_ptr<platform::Timer> scheduledTimer(double interval, bool repeats,
                                                  std::function<void(platform::Timer&)> block) override;

  // A reaction of the simulated desktop itself (a window that appears some
  // time after a menu press, a URL shown later). Ordered with the program's
  // blocks but not counted in pendingBlocks().
  void scheduleDesktopTask(double delaySeconds, std::function<void()> task);
  // A run-loop source of the program fires now (an accessibility
  // notification reaches its observer): run in order with the program's
  // blocks, not counted in pendingBlocks().
  void fireSource(std::function<void()> block);
  // Runs the sources that have fired up to now, before the other pending
  // work: what the run loop has already received reaches the program before
  // a user's event that comes after it. Returns the number run.
  std::size_t runFiredSources();

  Micros nowMicros() const { return now_; }
  double now() const { return toSeconds(now_); }

  // The main thread is busy for `micros` (the program waits for an
  // application's answer): the clock moves on and nothing else runs
  // meanwhile. Blocks that fall due in that time run late, and the user's
  // events wait.
  void spend(Micros micros);

  // The longest that one of the program's blocks or timer firings kept the
  // main thread busy since the start or the last reset, and when it began.
  struct Busy {
    Micros micros = 0;
    Micros at = 0;
  };
  Busy longestBlock() const { return longest_; }
  void resetLongestBlock() { longest_ = Busy{}; }

  // Runs every block due at the current time, including those they schedule
  // for the current time. Returns the number of blocks run.
  std::size_t runUntilIdle();
  // Moves the clock forward by `seconds`, running every block due on the
  // way at its own due time; the clock then reads the old time + seconds.
  std::size_t advance(double seconds);
  std::size_t runFor(double seconds) { return advance(seconds); }
  // The same up to an absolute time; a time in the past only runs what is
  // due now.
  std::size_t advanceTo(double time);
  std::size_t advanceToMicros(Micros time);
  // Jumps to the next due block (if any) and runs everything due then.
  // Returns false when nothing is pending.
  bool runNext();

  // Due time of the earliest pending block or timer firing.
  std::optional<double> nextDueTime() const;
  // The program's async/asyncAfter blocks not yet run (timers and desktop
  // tasks not included).
  std::size_t pendingBlocks() const;
  // Timers that are still valid.
  std::size_t activeTimers() const;
  std::vector<std::shared_ptr<SimTimer>> timers() const;
  std::size_t pendingDesktopTasks() const;
  // Everything run so far (blocks, timer firings, desktop tasks).
  std::size_t blocksRun() const { return blocksRun_; }
  // How often the program's thread woke for its own timers and blocks: each
  // moment at which one of them ran counts once, however many ran then, and
  // a moment at which a fired source (a notification) woke it counts not.
  std::size_t wakeups() const { return wakeups_; }

  // After the program has quit nothing of it runs any more: pending and
  // later blocks are discarded and timers never fire; desktop tasks go on.
  void stopProgram();
  // Whether the program has quit: the desktop's one record of it
  // (SimContext::programRunning asks here).
  bool programStopped() const { return stopped_; }

  // Guard against blocks that reschedule themselves forever at the same
  // time: one runUntilIdle/advance runs at most this many blocks, then
  // records "runaway" and returns.
  void setBlockLimit(std::size_t limit) { blockLimit_ = limit; }

  // Records every timer firing as a "timer" record (off by default: a
  // one-second poll would flood the timeline).
  void setRecordTimerFires(bool on) { recordFires_ = on; }

 private:
  friend class SimTimer;
  enum class TaskKind { Block, Timer, Desktop, Source };
  struct Task {
    Micros due = 0;
    std::uint64_t seq = 0;
    TaskKind kind = TaskKind::Block;
    std::function<void()> block;
    std::shared_ptr<SimTimer> timer;
  };
  struct Later {
    bool operator()(const Task& a, const Task& b) const { return a.due != b.due ? a.due > b.due : a.seq > b.seq; }
  };

  void push(Micros due, TaskKind kind, std::function<void()> block, std::shared_ptr<SimTimer> timer);
  std::size_t runThrough(Micros until);
  void fire(const std::shared_ptr<SimTimer>& timer, Micros due);
  void timerInvalidated(SimTimer& timer);

  Recorder* recorder_;
  Micros now_ = 0;
  std::uint64_t seq_ = 0;
  std::uint64_t timerIds_ = 0;
  std::vector<Task> heap_;
  std::size_t firedSources_ = 0;  // Source tasks in heap_
  std::vector<std::shared_ptr<SimTimer>> liveTimers_;
  std::size_t blocksRun_ = 0;
  std::size_t wakeups_ = 0;
  std::optional<Micros> lastWake_;
  std::size_t blockLimit_ = 1000000;
  bool stopped_ = false;
  bool recordFires_ = false;
  Busy longest_;
};

}  // namespace orsolin::sim
