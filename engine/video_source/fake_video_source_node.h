// Produces a short burst of tiny black frames that carry an SEI message, so
// the message reaches the receivers while no camera captures. Frames are
// made on its own queue "fake_video_worker_thread", about 66 ms apart.
#ifndef ENGINE_VIDEO_SOURCE_FAKE_VIDEO_SOURCE_NODE_H_
#define ENGINE_VIDEO_SOURCE_FAKE_VIDEO_SOURCE_NODE_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "base/rtc/timestamp_aligner.h"
#include "engine/video_source/video_input_pipeline_state.h"
#include "engine/video_source/video_source_node.h"
#include "media_engine/video_frame/nbr_video_frame.h"
#include "room/shared_observer.h"

namespace vexo {

class TaskQueue;

class FakeVideoSourceNode {
 public:
  using SeiMessage = std::shared_ptr<std::vector<uint8_t>>;
  // Schedules `task` after `delay_ns` (no task id); the default posts to
  // the node's own queue.
  using DelayedPoster =
      std::function<void(int64_t delay_ns, std::function<void()> task)>;

  static constexpr int64_t kFrameIntervalNs = 66000000;
  static constexpr int32_t kMaxFrames = 30;
  static constexpr int32_t kSize = 16;

  explicit FakeVideoSourceNode(std::shared_ptr<VideoInputPipelineState> state);
  ~FakeVideoSourceNode();
  FakeVideoSourceNode(const FakeVideoSourceNode&) = delete;
  FakeVideoSourceNode& operator=(const FakeVideoSourceNode&) = delete;

  void AddSink(VideoFrameSink* sink);
  void RemoveSink(VideoFrameSink* sink);
  // Schedules a burst; returns the number of frames scheduled.
  int32_t Start(const SeiMessage& message, int32_t count);
  void Stop();
  void ResetTimestamps();

  void SetDelayedPosterForTesting(DelayedPoster poster,
                                  std::function<void()> clear) {
    poster_ = std::move(poster);
    clear_ = std::move(clear);
  }

 private:
  void DropPending();
  void FrameTask(const SeiMessage& message);

  SharedObserver self_;
  std::shared_ptr<VideoInputPipelineState> state_;
  std::mutex sink_mutex_;
  std::vector<VideoFrameSink*> sinks_;
  std::unique_ptr<rtc::TimestampAligner> aligner_;
  std::shared_ptr<TaskQueue> queue_;
  // Made on the worker queue only.
  std::unique_ptr<nbr::NBRVideoFrame> black_frame_;
  int64_t running_timestamp_us_ = 0;
  DelayedPoster poster_;
  std::function<void()> clear_;
};

}  // namespace vexo

#endif  // ENGINE_VIDEO_SOURCE_FAKE_VIDEO_SOURCE_NODE_H_
