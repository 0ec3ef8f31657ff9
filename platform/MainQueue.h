// The main thread's queue: immediate and delayed blocks and repeating timers
// (DispatchQueue.main, Timer on the main run loop). Everything the program
// does runs here, one block after another.
#pragma once

#include <functional>
#include <memory>
#include <utility>

namespace orsolin::platform {

class Timer {
 public:
  virtual ~Timer() = default;
  virtual void invalidate() = 0;
  virtual bool isValid() const = 0;
  // CFRunLoopTimerSetTolerance: how late the system may fire the timer so
  // that it can wake for several timers at once.
  virtual void setTolerance(double seconds) = 0;
};

class MainQueue {
 public:
  virtual ~MainQueue() = default;
  // DispatchQueue.main.async
  virtual void async(std::function<void()> block) = 0;
  // DispatchQueue.main.asyncAfter(deadline: .now() + seconds)
  virtual void asyncAfter(double seconds, std::function<void()> block) = 0;
  // Timer.scheduledTimer(withTimeInterval:repeats:block:) on the main run loop.
  virtual std::shared_ptr<Timer> scheduledTimer(double interval, bool repeats, std::function<void(Timer&)> block) = 0;
};

// A main queue that forwards every call to another one it holds: a view of
// a queue derives from it and overrides only the calls it changes. An
// operation added to MainQueue gets its forwarding here.
class MainQueueWrapper : public MainQueue {
 public:
  explicit MainQueueWrapper(MainQueue& target) : target_(target) {}

  MainQueue& target() const { return target_; }

  void async(std::function<void()> block) override { target_.async(std::move(block)); }
  void asyncAfter(double seconds, std::function<void()> block) override {
    target_.asyncAfter(seconds, std::move(block));
  }
  std::shared_ptr<Timer> scheduledTimer(double interval, bool repeats, std::function<void(Timer&)> block) override {
    return target_.scheduledTimer(interval, repeats, std::move(block));
  }

 private:
  MainQueue& target_;
};

}  // namespace orsolin::platform
