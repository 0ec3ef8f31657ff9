// The main queue on libdispatch, and repeating timers on the main run loop.
// Timers are added in the common modes, so that they also fire while the
// status menu is open (an NSTimer scheduled the usual way would wait).
#include "platform/macos/MacPorts.h"

#include <algorithm>
#include <cstdint>

namespace orsolin::macos {

namespace {

// The work item of dispatch_async_f/dispatch_after_f: owns the block.
void runBlock(void* context) {
  std::unique_ptr<std::function<void()>> block(static_cast<std::function<void()>*>(context));
  @autoreleasepool {
    guarded("main-queue block", 0, [&] {
      (*block)();
      return 0;
    });
  }
}

}  // namespace

void MacMainQueue::async(std::function<void()> block) {
  dispatch_async_f(dispatch_get_main_queue(), new std::function<void()>(std::move(block)), &runBlock);
}

void MacMainQueue::asyncAfter(double seconds, std::function<void()> block) {
  const double delay = std::max(seconds, 0.0);
  const dispatch_time_t when = dispatch_time(DISPATCH_TIME_NOW, static_cast<std::int64_t>(delay * NSEC_PER_SEC));
  dispatch_after_f(when, dispatch_get_main_queue(), new std::function<void()>(std::move(block)), &runBlock);
}

// ------------------------------------------------------------------- timers

class MacTimer final : public platform::Timer, public std::enable_shared_from_this<MacTimer> {
 public:
  MacTimer(MacMainQueue& queue, bool repeats, std::function<void(platform::Timer&)> block)
      : queue_(&queue), repeats_(repeats), block_(std::move(block)) {}
  ~MacTimer() override {
    if (timer_) CFRunLoopTimerInvalidate(timer_.get());
  }

  void schedule(double interval) {
    std::weak_ptr<MacTimer> weak = weak_from_this();
    const CFAbsoluteTime first = CFAbsoluteTimeGetCurrent() + interval;
    timer_ = CFRef<CFRunLoopTimerRef>::adopt(CFRunLoopTimerCreateWithHandler(
        kCFAllocatorDefault, first, repeats_ ? interval : 0, 0, 0, ^(CFRunLoopTimerRef) {
          if (auto timer = weak.lock()) timer->fire();
        }));
    if (timer_) CFRunLoopAddTimer(CFRunLoopGetMain(), timer_.get(), kCFRunLoopCommonModes);
  }

  void invalidate() override {
    if (!valid_) return;
    valid_ = false;
    if (timer_) CFRunLoopTimerInvalidate(timer_.get());
    // The queue lets go of it; the program may still hold it.
    auto keep = shared_from_this();
    queue_->live_.erase(keep);
  }

  bool isValid() const override { return valid_; }

  void setTolerance(double seconds) override {
    if (timer_) CFRunLoopTimerSetTolerance(timer_.get(), seconds);
  }

 private:
  void fire() {
    auto keep = shared_from_this();
    @autoreleasepool {
      guarded("timer", 0, [&] {
        block_(*this);
        return 0;
      });
    }
    if (!repeats_) invalidate();
  }

  MacMainQueue* queue_;
  bool repeats_;
  bool valid_ = true;
  std::function<void(platform::Timer&)> block_;
  CFRef<CFRunLoopTimerRef> timer_;
};

std::shared_ptr<platform::Timer> MacMainQueue::scheduledTimer(double interval, bool repeats,
                                                              std::function<void(platform::Timer&)> block) {
  // A repeating timer needs a positive interval; NSTimer uses 0.1 ms for less.
  const double every = interval > 0 ? interval : 0.0001;
  auto timer = std::make_shared<MacTimer>(*this, repeats, std::move(block));
  live_.insert(timer);
  timer->schedule(every);
  return timer;
}

}  // namespace orsolin::macos
