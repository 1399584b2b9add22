/*
 * NBRVideoInputNode: the first node of a video input (send-side capture)
 * pipeline. It is the frame sink of one capture source, which it starts and
 * stops with its state. Every frame is checked, counted in the pipeline's
 * input statistics, dropped when it comes less than 1 ms after the previous
 * one or (screen content, when configured) when it repeats the last kept
 * screen frame within the duplicate window, then aligned to the local clock,
 * stamped with its 90 kHz RTP timestamp and the publish session's route tag
 * and pushed to the first output port.
 *
 * Frames arrive on the source's thread, state changes and messages on the
 * media engine's threads; one mutex serialises them and a frame that finds
 * it taken is dropped instead of waiting.
 */
#ifndef MEDIA_ENGINE_VIDEO_NBR_VIDEO_INPUT_NODE_H_
#define MEDIA_ENGINE_VIDEO_NBR_VIDEO_INPUT_NODE_H_

#include <stdint.h>
#include <atomic>

#include <memory>
#include <mutex>

#include "base/media/nbr_metrics.h"
#include "base/rtc/clock.h"
#include "media_engine/framework/nbr_node.h"
#include "media_engine/pipelines/nbr_pipeline_node_settings.h"
#include "media_engine/video/nbr_video_timestamp_aligner.h"
#include "media_engine/video/video_capture_source.h"
#include "media_engine/video_frame/nbr_frame_pool.h"
#include "media_engine/video_frame/nbr_video_frame.h"

namespace nbr {

class NBRGlobalContext;
class NBRVideoInputNodeFactory;
class NBRSubPipelineStatistics;
class NBRVideoSendSubpipelineContext;
struct NBRVideoSettings;

// Message type carrying the publish event session id (key 10).
constexpr int32_t kVideoInputRouteTagMessage = 6;
constexpr int32_t kVideoInputRouteTagKey = 10;

// Capture source kinds of the creation parameters.
enum VideoInputSourceKind : int32_t {
  kVideoInputCamera = 0,
  kVideoInputScreen = 1,
  kVideoInputFile = 2,
  kVideoInputExternal = 3,
};

class NBRVideoInputNode : public NBRNode, public vexo::NBRVideoSourceCallback {
 public:
  // Registers with `source` when there is one. `clock` (the steady clock
  // with NTP time) defaults to the real-time clock.
  NBRVideoInputNode(NBRNodeFactory* factory,
                    const VideoInputNodeParams& params,
                    vexo::VideoCaptureSource* source,
                    rtc::Clock* clock = nullptr);
  ~NBRVideoInputNode() override;

  // The per-frame path; the node owns the frame from here on.
  void OnFrame(std::unique_ptr<NBRVideoFrame> frame);
  // Capture source sink: takes the frame out of `frame`.
  void on_frame(std::unique_ptr<NBRVideoFrame>* frame) override;

  int32_t on_state_change(int32_t from, int32_t to) override;
  // Type 6 with key 10 sets the route tag (1); anything else 0.
  int32_t on_message(const NBRMessage& message) override;

  // Replaces the capture source, cycling a started node through kNull and
  // kReady back to its state; the node moves its sink registration from the
  // old source to the new one. False for a null source.
  bool SwitchSource(vexo::VideoCaptureSource* source);
  // The factory that made the node is going; the node stops telling it.
  void ForgetFactory() { input_factory_ = nullptr; }

  const VideoInputNodeParams& params() const { return params_; }
  vexo::VideoCaptureSource* source() const;
  uint16_t route_tag() const;
  bool rate_mismatch() const;
  int64_t ntp_offset_ms() const { return ntp_offset_ms_; }
  int64_t frame_count() const;

 private:
  int64_t NowNs() const;
  // Steps of the frame path; each answers false when the frame is dropped.
  bool ContextReady() const;
  void CheckFrameRate(const NBRVideoFrame& frame);
  void CountFrame(int64_t width, int64_t height);
  bool IsCloseFrame(const NBRVideoFrame& frame);
  bool IsDuplicateScreenFrame(const NBRVideoFrame& frame, int64_t now_ns);
  void StampTimestamps(NBRVideoFrame* frame);

  NBRVideoInputNodeFactory* input_factory_ = nullptr;
  rtc::Clock* const clock_;
  std::unique_ptr<NbrRateStatistics> frame_rate_stats_;
  bool rate_mismatch_ = false;
  mutable std::recursive_mutex mutex_;
  const int32_t source_kind_;
  vexo::VideoCaptureSource* source_ = nullptr;
  const VideoInputNodeParams params_;
  const int64_t ntp_offset_ms_;
  TimestampAligner aligner_;
  NBRGlobalContext* context_ = nullptr;
  int32_t pipeline_id_ = 0;
  NBRVideoSettings* input_settings_ = nullptr;
  NBRVideoSendSubpipelineContext* send_context_ = nullptr;
  NBRSubPipelineStatistics* statistics_ = nullptr;
  int64_t last_rtp_timestamp_ = 0;
  // Written by the message manager's dispatch, read by the capture thread;
  // atomic, so that no node lock is taken under the dispatch's lock.
  std::atomic<uint16_t> route_tag_{0};
  int64_t last_capture_timestamp_us_ = -1;
  int64_t last_kept_ms_ = 0;
  std::unique_ptr<NBRVideoFrame> reference_frame_;
  std::unique_ptr<NBRFramePool> frame_pool_;
  int64_t frame_count_ = 0;
  // The node's own view of its state, kept under `mutex_` by the state hook
  // (the framework's state word is written outside it).
  int32_t current_state_ = kNull;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_VIDEO_NBR_VIDEO_INPUT_NODE_H_
