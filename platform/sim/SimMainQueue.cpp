#include "platform/sim/SimMainQueue.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "platform/sim/RecordKinds.h"
#include "platform/sim/SimRecorder.h"

namespace orsolin::sim {

SimMainQueue::SimMainQueue(Recorder* recorder) : recorder_(recorder) {}

SimMainQueue::~SimMainQueue() {
  for (auto& timer : liveTimers_) timer->invalidated_ = nullptr;
}

void SimMainQueue::push(Micros due, TaskKind kind, std::function<void()> block, std::shared_ptr<SimTimer> timer) {
  heap_.push_back(Task{due, seq_++, kind, std::move(block), std::move(timer)});
  std::push_heap(heap_.begin(), heap_.end(), Later{});
}

void SimMainQueue::async(std::function<void()> block) {
  if (stopped_ || !block) return;
  push(now_, TaskKind::Block, std::move(block), nullptr);
}

void SimMainQueue::asyncAfter(double seconds, std::function<void()> block) {
  if (stopped_ || !block) return;
  push(now_ + toMicros(seconds), TaskKind::Block, std::move(block), nullptr);
}

std::shared_ptr<platform::Timer> SimMainQueue::scheduledTimer(double interval, bool repeats,
                                                              std::function<void(platform::Timer&)> block) {
  auto timer = std::make_shared<SimTimer>();
  timer->invalidated_ = [this](SimTimer& invalidated) { timerInvalidated(invalidated); };
  timer->id_ = ++timerIds_;
  timer->interval_ = std::max<Micros>(toMicros(interval), 100);
  timer->repeats_ = repeats;
  timer->block_ = std::move(block);
  if (stopped_) {
    // A program that has quit schedules nothing; the timer is born invalid.
    timer->valid_ = false;
    timer->invalidated_ = nullptr;
    return timer;
  }
  liveTimers_.push_back(timer);
  push(now_ + timer->interval_, TaskKind::Timer, nullptr, timer);
  if (recorder_) {
    recorder_->add(
        kinds::kTimer,
        {{"change", "scheduled"}, {"timer", timer->id_}, {"interval", timer->interval()}, {"repeats", repeats}},
        "timer " + std::to_string(timer->id_) + " scheduled every " + nlohmann::json(timer->interval()).dump() + " s" +
            (repeats ? ", repeating" : ", once"));
  }
  return timer;
}

void SimMainQueue::spend(Micros micros) {
  if (micros > 0) now_ += micros;
}

void SimMainQueue::scheduleDesktopTask(double delaySeconds, std::function<void()> task) {
  if (!task) return;
  push(now_ + toMicros(delaySeconds), TaskKind::Desktop, std::move(task), nullptr);
}

void SimMainQueue::timerInvalidated(SimTimer& timer) {
  auto it = std::find_if(liveTimers_.begin(), liveTimers_.end(),
                         [&](const std::shared_ptr<SimTimer>& t) { return t.get() == &timer; });
  // Keep the timer alive until this function returns: the list may hold
  // the last reference.
  std::shared_ptr<SimTimer> keep;
  if (it != liveTimers_.end()) {
    keep = *it;
    liveTimers_.erase(it);
  }
  if (recorder_) {
    recorder_->add(
        kinds::kTimer,
        {{"change", "invalidated"}, {"timer", timer.id_}, {"interval", timer.interval()}, {"repeats", timer.repeats_}},
        "timer " + std::to_string(timer.id_) + " invalidated");
  }
}

void SimMainQueue::fire(const std::shared_ptr<SimTimer>& timer, Micros due) {
  if (!timer->valid_ || stopped_) return;
  ++timer->fires_;
  if (recordFires_ && recorder_) {
    recorder_->add(
        kinds::kTimer,
        {{"change", "fired"}, {"timer", timer->id_}, {"interval", timer->interval()}, {"repeats", timer->repeats_}},
        "timer " + std::to_string(timer->id_) + " fired");
  }
  // The block may invalidate the timer; a copy keeps it callable meanwhile.
  auto block = timer->block_;
  if (block) block(*timer);
  if (!timer->valid_) return;
  if (timer->repeats_) {
    push(due + timer->interval_, TaskKind::Timer, nullptr, timer);
  } else {
    timer->invalidate();
  }
}

std::size_t SimMainQueue::runThrough(Micros until) {
  std::size_t ran = 0;
  while (!heap_.empty() && heap_.front().due <= until) {
    if (ran >= blockLimit_) {
      if (recorder_) {
        recorder_->add(kinds::kRunaway, {{"limit", blockLimit_}},
                       "main queue stopped after " + std::to_string(blockLimit_) + " blocks at one go");
      }
      return ran;
    }
    std::pop_heap(heap_.begin(), heap_.end(), Later{});
    Task task = std::move(heap_.back());
    heap_.pop_back();
    if (task.kind == TaskKind::Source) --firedSources_;
    now_ = std::max(now_, task.due);
    const Micros started = now_;
    auto wake = [&] {
      if (lastWake_ != now_ && task.kind != TaskKind::Source) ++wakeups_;
      lastWake_ = now_;
    };
    switch (task.kind) {
      case TaskKind::Block:
      case TaskKind::Source:
        if (stopped_) continue;
        wake();
        task.block();
        break;
      case TaskKind::Timer:
        if (!task.timer->valid_ || stopped_) continue;
        wake();
        fire(task.timer, task.due);
        break;
      case TaskKind::Desktop: task.block(); break;
    }
    // The desktop's own reactions take no time of the program's thread.
    if (task.kind != TaskKind::Desktop && now_ - started > longest_.micros) longest_ = Busy{now_ - started, started};
    ++ran;
    ++blocksRun_;
  }
  if (until > now_) now_ = until;
  return ran;
}

void SimMainQueue::fireSource(std::function<void()> block) {
  if (stopped_ || !block) return;
  push(now_, TaskKind::Source, std::move(block), nullptr);
  ++firedSources_;
}

std::size_t SimMainQueue::runFiredSources() {
  std::size_t ran = 0;
  // Every event asks: without a source waiting nothing is looked through.
  // The sources fired so far are taken out of the queue in one pass and run
  // in the order they fired; sources they fire in turn run after them.
  while (firedSources_ > 0) {
    auto fired = [this](const Task& task) { return task.kind == TaskKind::Source && task.due <= now_; };
    auto split = std::partition(heap_.begin(), heap_.end(), [&](const Task& task) { return !fired(task); });
    std::vector<Task> due(std::make_move_iterator(split), std::make_move_iterator(heap_.end()));
    heap_.erase(split, heap_.end());
    std::make_heap(heap_.begin(), heap_.end(), Later{});
    if (due.empty()) return ran;
    firedSources_ -= due.size();
    std::sort(due.begin(), due.end(), [](const Task& a, const Task& b) { return Later{}(b, a); });
    for (Task& task : due) {
      if (stopped_) continue;
      lastWake_ = now_;
      const Micros started = now_;
      task.block();
      if (now_ - started > longest_.micros) longest_ = Busy{now_ - started, started};
      ++ran;
      ++blocksRun_;
    }
  }
  return ran;
}

std::size_t SimMainQueue::runUntilIdle() { return runThrough(now_); }

std::size_t SimMainQueue::advance(double seconds) { return runThrough(now_ + toMicros(seconds)); }

std::size_t SimMainQueue::advanceTo(double time) { return advanceToMicros(toMicros(time)); }

std::size_t SimMainQueue::advanceToMicros(Micros time) { return runThrough(std::max(time, now_)); }

bool SimMainQueue::runNext() {
  auto next = nextDueTime();
  if (!next) return false;
  runThrough(std::max(now_, toMicros(*next)));
  return true;
}

std::optional<double> SimMainQueue::nextDueTime() const {
  std::optional<Micros> best;
  for (const auto& task : heap_) {
    if (task.kind == TaskKind::Timer && !task.timer->valid_) continue;
    if (stopped_ && task.kind != TaskKind::Desktop) continue;
    if (!best || task.due < *best) best = task.due;
  }
  if (!best) return std::nullopt;
  return toSeconds(*best);
}

std::size_t SimMainQueue::pendingBlocks() const {
  if (stopped_) return 0;
  return static_cast<std::size_t>(
      std::count_if(heap_.begin(), heap_.end(), [](const Task& t) { return t.kind == TaskKind::Block; }));
}

std::size_t SimMainQueue::activeTimers() const { return liveTimers_.size(); }

std::vector<std::shared_ptr<SimTimer>> SimMainQueue::timers() const { return liveTimers_; }

std::size_t SimMainQueue::pendingDesktopTasks() const {
  return static_cast<std::size_t>(
      std::count_if(heap_.begin(), heap_.end(), [](const Task& t) { return t.kind == TaskKind::Desktop; }));
}

void SimMainQueue::stopProgram() {
  if (stopped_) return;
  stopped_ = true;
  // The process is gone: its timers with it, silently.
  for (auto& timer : liveTimers_) {
    timer->valid_ = false;
    timer->invalidated_ = nullptr;
  }
  liveTimers_.clear();
  std::vector<Task> kept;
  for (auto& task : heap_) {
    if (task.kind == TaskKind::Desktop) kept.push_back(std::move(task));
  }
  heap_ = std::move(kept);
  firedSources_ = 0;
  std::make_heap(heap_.begin(), heap_.end(), Later{});
}

}  // namespace orsolin::sim
