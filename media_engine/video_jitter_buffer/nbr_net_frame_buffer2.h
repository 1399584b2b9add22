/*
 * NBRNetFrameBuffer keeps complete frames (with their picture ids and
 * references) until they are decodable and due, and hands out the next
 * decodable frame or superframe to the decoder's pull. It tracks for each
 * frame whether every frame it depends on has arrived (continuous) and has
 * been handed out (decodable), gives the chosen frame a render time through
 * the video timing, waits until it is due, feeds the inter-frame delay and
 * jitter estimator and the decoded frames history, and skips frames that
 * come too late.
 *
 * Threads: one recursive mutex guards the map and all state. AddFrame runs
 * on the packet input thread, PullNextFrame on the decoder's thread, which
 * waits on the event without the mutex; AddFrame signals the event for every
 * frame that becomes continuous, Stop signals it too. The wait goes through
 * an injectable function so tests and simulations run on virtual time.
 * The jitter estimator and the timing are owned by the node and outlive the
 * buffer.
 */
#ifndef MEDIA_ENGINE_VIDEO_JITTER_BUFFER_NBR_NET_FRAME_BUFFER2_H_
#define MEDIA_ENGINE_VIDEO_JITTER_BUFFER_NBR_NET_FRAME_BUFFER2_H_

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "base/media/nbr_clock.h"
#include "base/rtc/critical_section.h"
#include "base/rtc/event.h"
#include "media_engine/video_jitter_buffer/assembled_frame.h"
#include "media_engine/video_jitter_buffer/frame_key.h"
#include "media_engine/video_jitter_buffer/frame_pacing.h"
#include "media_engine/video_jitter_buffer/nbr_net_decoded_frames_history.h"
#include "media_engine/video_jitter_buffer/nbr_net_jitter_estimator.h"
#include "media_engine/video_jitter_buffer/video_timing.h"

namespace nbr {

// Waits on the buffer's event up to wait_ms; true when it was signalled.
using FrameBufferWaitFunction =
    std::function<bool(rtc::Event* event, int64_t wait_ms)>;

// Receives the reference feedback of long-term-reference recovery: the last
// sequence number of the last listed frame, whether this is a repeat,
// whether an old packet arrived less than 1000 ms ago, the 12-bit picture
// ids of the continuous frames and the frame's stream (simulcast) index.
class ReferenceRequestCallback {
 public:
  virtual ~ReferenceRequestCallback() = default;
  virtual void OnReferenceRequest(uint16_t reference_id,
                                  bool retry,
                                  bool recent,
                                  const std::vector<uint16_t>& ids,
                                  uint32_t value) = 0;
};

// Optionally told what passes through the frame buffer (the node passes
// none): every frame received (no-references flag, size, content type),
// every frame that passed the insertion checks (the same and the number of
// map entries), the timing's values and its timing-frame record after each
// pull.
class FrameBufferStatisticsObserver {
 public:
  virtual ~FrameBufferStatisticsObserver() = default;
  virtual void OnFrameReceived(bool no_references,
                               size_t size,
                               int32_t content_type) = 0;
  virtual void OnFrameInserted(bool no_references,
                               size_t size,
                               int32_t content_type,
                               size_t entries) = 0;
  // decode, max decode, current delay, target delay, jitter buffer, min
  // playout and render delay (ms).
  virtual void OnFrameBufferTimingsUpdated(const int32_t timings[7]) = 0;
  virtual void OnTimingFrameInfoUpdated(const TimingFrameInfo& info) = 0;
};

class NBRNetworkStatistics;

class NBRNetFrameBuffer {
 public:
  // Reasons a selection pass skipped a frame.
  enum SkipReason : uint8_t {
    kSkipLate = 1,
    kSkipNotDecodable = 2,
    kSkipOlder = 4,
    kSkipIncomplete = 8,
  };

  enum PullResult { kFrameFound = 0, kTimeout = 1, kStopped = 2, kNoFrame = 3 };

  static constexpr size_t kMaxFramesBuffered = 800;
  static constexpr int32_t kHistoryWindow = 8192;
  static constexpr int64_t kLogNonDecodedIntervalMs = 5000;
  static constexpr int64_t kEarlyPhaseMs = 3000;
  // How long after a reference marker frame the recovery counts as running.
  static constexpr int64_t kReferenceRecoveryWindowMs = 3000;

  // `wait` defaults to the event's own timed wait.
  NBRNetFrameBuffer(std::shared_ptr<NbrClock> clock,
                    NBRNetJitterEstimator* jitter_estimator,
                    VideoTiming* timing,
                    FrameBufferWaitFunction wait = nullptr);
  ~NBRNetFrameBuffer();
  NBRNetFrameBuffer(const NBRNetFrameBuffer&) = delete;
  NBRNetFrameBuffer& operator=(const NBRNetFrameBuffer&) = delete;

  // Takes the frame (the handle is emptied). Returns the picture id of the
  // last continuous frame after the insertion, -1 when there is none.
  int64_t AddFrame(std::unique_ptr<AssembledFrame>& frame,
                   bool* new_continuous = nullptr);
  // Blocks up to max_wait_ms. kFrameFound with the frame (a superframe
  // combined into one) in `out`.
  int PullNextFrame(int64_t max_wait_ms,
                    std::unique_ptr<AssembledFrame>* out,
                    bool keyframe_required);

  // The selection of PullNextFrame without waiting or taking a frame: how
  // many ms the caller would wait (0: due now, or stopped).
  int64_t NextFrameWaitMs(int64_t max_wait_ms, bool keyframe_required);

  void Start();
  void Stop();
  void Clear();
  void SetProtectionMode(int mode);
  void UpdateRtt(int64_t rtt_ms);
  // Smooths the network jitter used by the feedback repeat interval.
  void UpdateNetworkJitter(int64_t jitter_ms);
  size_t FrameCount() const;

  // Span of receive times over the stored frames, measured at insertion
  // while an accumulation limit is set.
  int64_t BufferedSpanMs() const { return buffered_span_ms_.load(); }
  // The node reports packets older than the newest one.
  void SetLastOldPacketTimeMs(int64_t ms) { last_old_packet_ms_.store(ms); }
  // A reference marker frame came less than 3000 ms ago.
  bool InReferenceRecoveryWindow() const;
  // False while a recovery runs after a frame was decoded and no late frame
  // was dropped in the last 3000 ms.
  bool NoReferenceRecoveryInProgress() const;
  // Repeats the last reference feedback when its interval has passed.
  void ResendReferenceFeedback();
  void SetReferenceRequestCallback(ReferenceRequestCallback* callback);
  // Runs `configure` on the jitter estimator under the buffer's lock, which
  // the pull path holds while it feeds the estimator.
  void ConfigureJitterEstimator(
      const std::function<void(NBRNetJitterEstimator*)>& configure);

  void SetExtendedDelayMode(bool enable) { extended_delay_mode_ = enable; }
  void SetEnableDropFrames(bool enable) { enable_drop_frames_ = enable; }
  void SetMaxAllowedFrameDelay(int32_t ms) { max_allowed_frame_delay_ = ms; }
  void SetJbHistoryMaxMs(int32_t ms);
  // Smooth render: render times never jump forward by more than the stall
  // limit, and a smoothing delay absorbs the largest arrival gaps.
  void SetEnableSmoothRender(bool enable);
  void SetStallThreshold(int32_t ms);
  // Also caps the timing's jitter delay.
  void SetMaxSmoothDelay(int32_t ms);
  void SetSmoothThreshold(int32_t ms);
  void SetSmoothWinSize(int32_t ms);
  // Long-term-reference recovery and its feedback repeat interval.
  void SetEnableLtr(bool enable);
  void SetJbRequestLtrMultiFactor(float factor);
  void SetJbRequestMinLtrMultiFactor(float factor);
  void SetJbRequestMaxThresholdMs(int32_t ms);
  // 0 switches the buffered-span measurement off.
  void SetFrameBufferAccumulationTimeLimit(int64_t ms);
  // Undecodable frames erased by a pull feed the jitter estimate when
  // their render time is out of bounds.
  void SetEnableUpdateJitterNoDecFrame(bool enable) {
    enable_update_jitter_no_dec_frame_ = enable;
  }
  // The frame delay estimator's gap limit and frame interval, used by the
  // buffered delay.
  void SetGapLimitMs(int64_t ms);
  void SetFrameIntervalMs(int32_t ms);
  // Not owned; may be null.
  void SetStatisticsObserver(FrameBufferStatisticsObserver* observer);
  void SetNetworkStatistics(NBRNetworkStatistics* statistics);
  // The delay the continuous frames represent at `now_ms`: the larger of
  // the oldest continuous frame's age and the RTP span from the last
  // pulled frame over the continuous frames (each step capped by the gap
  // limit), less a frame interval. Also stored (buffered_delay_ms()).
  int64_t BufferedDelayMs(int64_t now_ms);
  int64_t buffered_delay_ms() const;

  // Views for the node's statistics and tests.
  int64_t last_drop_time_ms() const;
  int64_t dropped_frames() const;
  int32_t reference_feedbacks_sent() const;
  int32_t reference_feedback_repeats() const;

 private:
  struct FrameInfo {
    std::vector<FrameKey> dependents;
    size_t num_missing_continuous = 0;
    size_t num_missing_decodable = 0;
    bool continuous = false;
    uint16_t last_seq_num = 0;
    std::unique_ptr<AssembledFrame> frame;
  };
  using FrameMap = std::map<FrameKey, FrameInfo>;

  int64_t NowMs() const;
  bool ValidReferences(const AssembledFrame& frame) const;
  // False when the frame can never be decoded.
  bool ResolveReferences(const AssembledFrame& frame, FrameInfo* info);
  void MarkContinuousFrom(FrameMap::iterator start);
  void ApplyPlayoutDelays(const AssembledFrame& frame);
  void ClearFramesAndHistory();
  // One selection pass under the lock; returns the wait in ms.
  int64_t SelectFrames(int64_t now_ms,
                       int64_t max_wait_ms,
                       int32_t pull_margin_ms,
                       bool keyframe_required,
                       bool peek,
                       bool* reference_marked_drop,
                       uint8_t* reasons = nullptr);
  bool LateFrameIsSkipped(const AssembledFrame& frame,
                          int64_t now_ms,
                          int32_t pull_margin_ms,
                          bool peek,
                          bool* reference_marked_drop);
  std::unique_ptr<AssembledFrame> DeliverFrames(int64_t now_ms);
  // Feeds the jitter estimate from frames before `up_to` whose render time
  // is out of bounds (they are erased undecoded).
  void UpdateJitterWithUndecodedFrames(int64_t now_ms,
                                       FrameMap::iterator up_to);
  void RecordSelectionStatistics(uint8_t reasons, int64_t erased);
  void SendReferenceFeedback(FrameMap::iterator entry);

  std::shared_ptr<NbrClock> clock_;
  NBRNetJitterEstimator* const jitter_estimator_;
  VideoTiming* const timing_;
  FrameBufferWaitFunction wait_;
  rtc::CriticalSection crit_;
  rtc::Event new_continuous_frame_event_;

  FrameMap frames_;
  std::unique_ptr<FrameKey> last_continuous_key_;
  std::vector<FrameMap::iterator> frames_to_decode_;
  NBRNetDecodedFramesHistory decoded_history_;
  NBRNetInterFrameDelay inter_frame_delay_;
  bool stopped_ = false;
  int protection_mode_ = 1;
  int64_t last_log_non_decoded_ms_ = -kLogNonDecodedIntervalMs;
  int64_t last_pull_ms_ = 0;
  int64_t first_pull_ms_ = 0;
  int64_t last_drop_ms_ = 0;
  int64_t dropped_frames_ = 0;
  uint32_t pulled_timestamp_ = 0;
  int32_t delay_hint_ms_ = 0;
  FrameBufferStatisticsObserver* statistics_observer_ = nullptr;
  NBRNetworkStatistics* network_statistics_ = nullptr;
  bool enable_update_jitter_no_dec_frame_ = false;
  int64_t gap_limit_ms_ = 1000;
  int32_t frame_interval_ms_ = 0;
  int64_t buffered_delay_ms_ = 0;
  int64_t target_delay_snapshot_ms_ = 0;
  uint8_t selection_reasons_ = 0;

  // Smooth render.
  void RecordInsertionSamples(const AssembledFrame& frame, int64_t now_ms);
  int32_t StallLimitMs() const;
  std::unique_ptr<IntervalWindow> insertion_window_;
  std::unique_ptr<IntervalWindow> capture_window_;
  int64_t last_insertion_ms_ = 0;
  int64_t last_capture_sample_ms_ = 0;
  int64_t last_pacing_render_ms_ = 0;
  bool enable_smooth_render_ = false;
  int32_t stall_threshold_ = 500;
  int32_t max_smooth_delay_ = 1000;
  int32_t smooth_threshold_ = 0;
  int32_t smooth_win_size_ = 10000;

  bool extended_delay_mode_ = false;
  bool enable_drop_frames_ = true;
  int32_t max_allowed_frame_delay_ = 5;
  int32_t jb_history_max_ms_ = 0;

  // Long-term-reference recovery: the marker time (0: none) is read by the
  // unlocked queries.
  ReferenceRequestCallback* reference_callback_ = nullptr;
  bool enable_ltr_ = false;
  float jb_request_ltr_multi_factor_ = 2.0f;
  float jb_request_min_ltr_multi_factor_ = 1.5f;
  int32_t jb_request_max_threshold_ms_ = 500;
  std::atomic<int64_t> marker_ms_{0};
  std::atomic<int64_t> last_old_packet_ms_{0};
  int64_t last_feedback_ms_ = 0;
  uint16_t last_feedback_seq_ = 0;
  uint16_t last_feedback_picture_id_ = 0;
  uint32_t last_feedback_simulcast_index_ = 0;
  double network_jitter_ms_ = 0.0;
  int32_t reference_feedbacks_sent_ = 0;
  int32_t reference_feedback_repeats_ = 0;
  int32_t long_reference_markers_ = 0;

  std::atomic<int64_t> frame_buffer_accumulation_time_limit_{0};
  std::atomic<int64_t> buffered_span_ms_{0};
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_VIDEO_JITTER_BUFFER_NBR_NET_FRAME_BUFFER2_H_
