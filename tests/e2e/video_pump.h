// A thread that pushes test pictures into an engine as external video at
// the pace of real time, each stamped with the next frame number.
#ifndef TESTS_E2E_VIDEO_PUMP_H_
#define TESTS_E2E_VIDEO_PUMP_H_

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "tests/e2e/video_support.h"
#include "vexortc/vexo_rtc_engine.h"
#include "vexortc/vexo_rtc_video_frame.h"

namespace e2e {
namespace video_support {

class VideoPump {
 public:
  VideoPump(vexortc::IRtcEngine* engine,
            const std::vector<Picture>* source,
            int fps)
      : engine_(engine), source_(source), fps_(fps) {
    thread_ = std::thread([this] { Run(); });
  }
  ~VideoPump() { Stop(); }
  void Stop() {
    stop_ = true;
    if (thread_.joinable())
      thread_.join();
  }
  int pushed() const { return pushed_.load(); }
  int refused() const { return refused_.load(); }
  // The number the next picture gets (every number before it was pushed or
  // refused).
  int next_number() const { return pushed_.load() + refused_.load(); }

 private:
  void Run() {
    auto next = std::chrono::steady_clock::now();
    int number = 0;
    while (!stop_) {
      Picture p = (*source_)[number % source_->size()];
      StampNumber(&p, number);
      vexortc::VideoFrameDescription d = I420Description(p);
      d.timestamp_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count();
      // The engine owns a pushed frame.
      vexortc::IVideoFrame* frame = buildVideoFrame(d);
      if (frame && engine_->pushExternalVideoFrame(frame))
        ++pushed_;
      else
        ++refused_;
      ++number;
      next += std::chrono::milliseconds(1000 / fps_);
      std::this_thread::sleep_until(next);
    }
  }

  vexortc::IRtcEngine* engine_;
  const std::vector<Picture>* source_;
  const int fps_;
  std::atomic<bool> stop_{false};
  std::atomic<int> pushed_{0};
  std::atomic<int> refused_{0};
  std::thread thread_;
};

}  // namespace video_support
}  // namespace e2e

#endif  // TESTS_E2E_VIDEO_PUMP_H_
