// Shared pieces of the receive-side degradation tests: a settable clock, an
// observer that records the adjustments, a log capture and stream builders.
#ifndef TESTS_MEDIA_ENGINE_PERF_SUB_STREAM_PERF_TEST_SUPPORT_H_
#define TESTS_MEDIA_ENGINE_PERF_SUB_STREAM_PERF_TEST_SUPPORT_H_

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/media/nbr_clock.h"
#include "base/rtc/logging.h"
#include "media_engine/perf/nbr_video_sub_stream_perf_ctrl_internal.h"

namespace nbr {
namespace sub_stream_perf_test {

class FakeClock : public NbrClock {
 public:
  explicit FakeClock(int64_t now_ns) : now_ns_(now_ns) {}
  int64_t NowNs() override { return now_ns_; }
  void AdvanceMs(int64_t ms) { now_ns_ += ms * 1000000; }
  void AdvanceSec(int64_t sec) { now_ns_ += sec * 1000000000; }

 private:
  int64_t now_ns_;
};

class RecordingObserver : public SubStreamAdjustObserver {
 public:
  void OnSubStreamAdjust(const SubStreamAdjustment& adjustment) override {
    adjustments.push_back(adjustment);
  }
  std::vector<SubStreamAdjustment> adjustments;
};

class LogCapture : public rtc::LogSink {
 public:
  LogCapture() { rtc::LogMessage::AddLogToStream(this, rtc::LS_INFO); }
  ~LogCapture() override { rtc::LogMessage::RemoveLogToStream(this); }
  using rtc::LogSink::OnLogLine;
  void OnLogLine(const std::string& text) override {
    std::lock_guard<std::mutex> lock(*mutex_);
    lines_.push_back(text);
  }
  bool Contains(const std::string& part) {
    std::lock_guard<std::mutex> lock(*mutex_);
    for (const std::string& line : lines_) {
      if (line.find(part) != std::string::npos)
        return true;
    }
    return false;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(*mutex_);
    lines_.clear();
  }

 private:
  // The sink runs under the log lock, so every line it takes orders that
  // lock before this mutex. The mutex lives on the heap: a capture usually
  // sits on a test's stack, and a std::mutex tells ThreadSanitizer nothing
  // when it goes, so a later mutex at the same stack address (one a product
  // class holds while it logs) would be taken for this one and reported as
  // a lock-order cycle with the log lock. Freeing the heap block ends the
  // mutex's record with the capture.
  const std::unique_ptr<std::mutex> mutex_ = std::make_unique<std::mutex>();
  std::vector<std::string> lines_;
};

// Three simulcast layers 1280x720, 640x360 and 320x180 at `fps`.
inline std::vector<VideoDescription> ThreeLayers(int32_t fps = 30) {
  return {{fps, 1280, 720, 1500}, {fps, 640, 360, 600}, {fps, 320, 180, 200}};
}

inline SubStreamSubscribeParams Params(
    int32_t priority = 0,
    std::vector<VideoDescription> layers = ThreeLayers(),
    uint8_t expected_sid = 0) {
  SubStreamSubscribeParams params;
  params.priority = priority;
  params.expected_sid = expected_sid;
  params.actual_sid = expected_sid;
  params.descriptions = std::move(layers);
  return params;
}

inline std::vector<int32_t> PipelineOrder(
    const NBRVideoSubStreamPerfCtrlInternal& ctrl) {
  std::vector<int32_t> ids;
  for (const SubStreamRecord& record : ctrl.streams())
    ids.push_back(record.pipeline_id);
  return ids;
}

}  // namespace sub_stream_perf_test
}  // namespace nbr

#endif  // TESTS_MEDIA_ENGINE_PERF_SUB_STREAM_PERF_TEST_SUPPORT_H_
