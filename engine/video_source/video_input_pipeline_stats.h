// Follows one camera capture session of a video source node from the start
// request to its one result (first frame, error, stop before the first
// frame, or a time-out 5 s after the start) and writes a telemetry event for
// each step. Runs on the engine's worker queue; the self holder keeps a
// queued time-out from reaching a destroyed object.
#ifndef ENGINE_VIDEO_SOURCE_VIDEO_INPUT_PIPELINE_STATS_H_
#define ENGINE_VIDEO_SOURCE_VIDEO_INPUT_PIPELINE_STATS_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/engine/vexo_basic_engine_context.h"
#include "room/shared_observer.h"
#include "stats/traces/video_capture_report.h"
#include "video/capture/camera/video_capture_source_factory.h"

namespace vexo {

class VideoInputPipelineStats {
 public:
  // Schedules `task` after `delay_ns` under `task_id`; the default posts to
  // the engine's worker queue. Answers false when nothing could be
  // scheduled.
  using DelayedPoster = std::function<
      bool(int64_t delay_ns, std::function<void()> task, int64_t task_id)>;
  using Canceller = std::function<void(int64_t task_id)>;
  using Clock = std::function<int64_t()>;

  static constexpr int64_t kTimeoutNs = 5000000000LL;

  explicit VideoInputPipelineStats(const EngineContextRef& engine);
  ~VideoInputPipelineStats();
  VideoInputPipelineStats(const VideoInputPipelineStats&) = delete;
  VideoInputPipelineStats& operator=(const VideoInputPipelineStats&) = delete;

  void OnStart(const VideoCaptureDeviceDescription& device);
  void OnCaptureStarted();
  void OnFirstFrame(int64_t frame_ms);
  void OnCaptureError(int32_t error_type,
                      int32_t code,
                      const std::string& message);
  void OnStopRequested();
  void OnStopped();
  void SetDeviceFlag(bool flag) { device_flags_[0] = flag ? 1 : 0; }

  const std::string& capture_session_id() const { return capture_session_id_; }
  const std::string& model() const { return model_; }
  bool finished() const { return finished_; }

  // Seams for tests: the wall clock and the delayed-task queue.
  void SetClockForTesting(Clock clock) { clock_ = std::move(clock); }
  void SetDelayedPosterForTesting(DelayedPoster poster, Canceller canceller) {
    poster_ = std::move(poster);
    canceller_ = std::move(canceller);
  }

  // The error class (result) of a capture error type.
  static int32_t ErrorClass(int32_t error_type);
  // The model derived from a device id: "VVVV_PPPP" from the VID_/PID_ (or
  // VEN_/DEV_) tags of the upper-cased id, else the id itself.
  static std::string DeriveModelFromId(const std::string& device_id);

 private:
  void _OnTimeout();
  VideoCaptureEventArgs FillCaptureEvent();
  void CancelTimeout();
  void DeriveModel();
  int64_t NowMs() const;
  bool HasWorkerQueue();

  SharedObserver self_;
  EngineContextRef engine_;
  std::string device_id_;
  std::string device_name_;
  std::string model_;
  uint8_t device_flags_[2] = {0, 0};
  int64_t start_ms_ = 0;
  int64_t timeout_task_id_ = 0;
  bool finished_ = false;
  std::string capture_session_id_;
  Clock clock_;
  DelayedPoster poster_;
  Canceller canceller_;
};

}  // namespace vexo

#endif  // ENGINE_VIDEO_SOURCE_VIDEO_INPUT_PIPELINE_STATS_H_
