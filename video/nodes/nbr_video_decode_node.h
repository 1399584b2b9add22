/*
 * NBRVideoDecodeNode: turns the encoded video of one received stream into
 * raw video. It pulls one unit at a time from the video jitter buffer node
 * upstream, checks and annotates it, remembers a frame record for it and
 * hands it to its decoder; the decoded pictures come back through the
 * decoder callback, are matched with their records by timestamp, completed
 * and pushed to the output port (the render node).
 *
 * Around that path the node requests key frames, waits for key frames after
 * damage, verifies the per-frame digest of the SEI, recognises screen-content
 * VexoVC1 streams, slows its intake while pictures pile up in the decoder,
 * chooses, replaces and restarts its decoder, and reports events, errors and
 * statistics.
 *
 * Threads: decode_frame, the decoder choice and every decoder call run on one
 * thread at a time: the node's "video_decode_thread", or the workers of the
 * pooled task queue "RTC_VID_DEC" (task-queue mode, paced by the jitter
 * buffer's wait hint and woken by its message 1030). on_decoded_image and
 * on_decode_error may run on a decoder's own thread: the frame records are
 * under the records mutex, the output side of the node under the output
 * mutex, and every flag the two sides share is atomic.
 */
#ifndef VIDEO_NODES_NBR_VIDEO_DECODE_NODE_H_
#define VIDEO_NODES_NBR_VIDEO_DECODE_NODE_H_

#include <stdint.h>

#include <atomic>
#include <deque>
#include <functional>
#include <limits>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "media_engine/framework/nbr_buffer.h"
#include "media_engine/framework/nbr_node.h"
#include "media_engine/framework/nbr_node_interfaces.h"
#include "media_engine/pipelines/nbr_pipeline_node_settings.h"
#include "media_engine/video/nbr_video_sei_utils.h"
#include "video/decoder/nbr_video_decoder.h"
#include "video/frame_rate_limiter.h"

namespace nbr {

class NBRGlobalContext;
class NBRNetworkContext;
class NBRNetworkStatistics;
class NBRPooledTaskQueue;
class NBRVideoRecvSubpipelineContext;
class NBRVideoReceiveTrackStatisticsGroup;
class NbrThread;
class StreamMemory;
struct NBRVideoRecvSettings;

// One unit handed to the decoder and not yet matched with its picture.
struct DecodeFrameRecord {
  NBREncodedVideoInfo info;
  int64_t timestamp_ns = 0;
  int64_t decode_start_us = 0;
  int64_t output_us = 0;
  SeiPayload user_data;
  SeiRecords records;
  std::list<std::vector<uint8_t>> others;
  NBRSideDataMap side_data;
};

class NBRVideoDecodeNode : public NBRNode,
                           public NBRDecoderSurfaceOps,
                           public NBRVideoDecoderCallback {
 public:
  // Units in a row without a picture that restart the decoder.
  static constexpr uint64_t kMaxDecodeFailedNum = 16;
  // Frame records kept outside low-latency mode.
  static constexpr size_t kMaxFrameRecords = 17;
  static constexpr int64_t kKeyFrameRequestIntervalMs = 200;
  static constexpr int32_t kScreenStallMs = 1500;
  // The receive statistics' windows this node writes: decode elapse and
  // post-decode elapse (ms per picture).
  static constexpr int kDecodeElapseWindow = 2;
  static constexpr int kPostDecodeElapseWindow = 3;

  // Node results of decode_frame.
  static constexpr int32_t kScreenVersionRefused = 1000;
  static constexpr int32_t kUnitRefused = 1002;
  static constexpr int32_t kDecoderResetFailed = 1005;

  NBRVideoDecodeNode(NBRNodeFactory* factory,
                     const NBRVideoDecodeNodeSettings& settings);
  ~NBRVideoDecodeNode() override;

  int32_t on_message(const NBRMessage& message) override;
  int32_t on_state_change(int32_t from, int32_t to) override;

  // NBRDecoderSurfaceOps: the render surface is kept, not used here.
  void set_surface(void* surface) override { surface_.store(surface); }
  void* surface() const { return surface_.load(); }

  // NBRVideoDecoderCallback.
  int32_t on_decoded_image(std::unique_ptr<NBRVideoFrame> frame) override;
  void on_decode_error(int32_t code) override;

  // One unit (owned by the caller, who frees it after the call, refused or
  // not): 0, 1000, 1002 or 1005.
  int32_t decode_frame(NBRBuffer* unit);
  // One step of task-queue mode.
  void decode_step(bool first);
  // The thread body of thread mode.
  void decode_loop();

  // Decoder choice and restart.
  int32_t init_decoder(uint32_t config);
  bool is_codec_supported(uint32_t config);
  int32_t reset_decoder(uint32_t config);
  int32_t restart_if_pending(const NBRBuffer* unit);
  // Takes the frame record of the unit with this timestamp out of the list
  // (false when there is none), and puts a record back.
  bool TakeFrameRecord(int64_t timestamp_ns, DecodeFrameRecord* record);
  void RestoreFrameRecord(DecodeFrameRecord record);
  int32_t switch_codec_if_changed(const NBRBuffer* unit);
  int32_t try_hardware_upgrade(const NBRBuffer* unit);
  int32_t check_hardware_size(const NBRBuffer* unit);
  void send_change_codec();
  int32_t decoder_threads(uint8_t codec_type) const;

  void request_key_frame();
  void report_error(int32_t code);

  // State for tests and the media engine.
  uint32_t pipeline_id() const { return pipeline_id_; }
  uint32_t codec_config() const { return codec_config_; }
  NBRVideoDecoder* decoder() const { return decoder_.get(); }
  const NBRVideoDecoderInfo& decoder_info() const { return decoder_info_; }
  const NBRVideoDecoderSettings& decoder_settings() const {
    return decoder_settings_;
  }
  bool reinit_pending() const { return reinit_pending_.load(); }
  bool overloaded() const { return overloaded_.load(); }
  bool waiting_for_key_frame() const { return waiting_for_key_frame_; }
  bool key_frame_requested() const { return key_frame_requested_.load(); }
  bool low_latency() const { return low_latency_; }
  bool task_queue_mode() const { return task_queue_mode_.load(); }
  int32_t reorder_mode() const;
  size_t frame_record_count() const;
  uint64_t units_without_picture() const {
    return units_without_picture_.load();
  }
  int32_t idle_sleep_ms() const { return idle_sleep_ms_; }

  // Seams: the steady clock (ns), the NTP clock (ms) and the sleep of the
  // decode thread.
  void set_clocks_for_testing(std::function<int64_t()> steady_ns,
                              std::function<int64_t()> ntp_ms);
  void set_sleep_for_testing(std::function<void(int)> sleep_ms) {
    sleep_ms_ = std::move(sleep_ms);
  }

 private:
  void start();
  void play(bool from_ready);
  void stop();
  int64_t SteadyNs() const { return steady_ns_(); }
  int64_t SteadyUs() const { return steady_ns_() / 1000; }
  int64_t SteadyMs() const { return steady_ns_() / 1000000; }
  std::unique_ptr<NBRBuffer> PullUnit(bool first, int64_t* wait_ms);
  void DecodeLogged(NBRBuffer* unit);
  bool SlowSendDue(int32_t* framerate, uint32_t* cached) const;
  bool CheckScreenContent(NBREncodedVideoInfo* info, const SeiRecords& records);
  bool KeyFrameGate(const NBREncodedVideoInfo& info);
  bool CheckDigest(const SeiRecords& records,
                   const NBREncodedVideoInfo& info,
                   const StreamMemory& memory);
  int32_t StallThresholdMs() const;
  void SendEvent(int32_t type,
                 int64_t time_us,
                 uint16_t tag,
                 uint16_t subtag,
                 int32_t width,
                 int32_t height,
                 int32_t rotation);
  void SendTimeEvent(int32_t type);
  void EnsureFactory(const char* log_text);
  bool HardwarePermitted(uint8_t codec) const;
  // Posts a step (after clearing the pending ones when `cancel`); false
  // without a task queue.
  bool PostStep(bool first, int delay_ms, bool cancel = false);
  NBRVideoRecvSettings* DecodeSettings() const;

  const std::string node_name_;
  uint32_t pipeline_id_ = 0;
  NBRGlobalContext* global_context_ = nullptr;
  NBRVideoRecvSettings* recv_settings_ = nullptr;
  NBRVideoRecvSubpipelineContext* receive_context_ = nullptr;
  NBRVideoReceiveTrackStatisticsGroup* statistics_ = nullptr;
  NBRNetworkStatistics* network_statistics_ = nullptr;
  NBRNetworkContext* network_context_ = nullptr;

  std::unique_ptr<NbrThread> thread_;
  // Replaced in start only; guarded for the threads that post to it.
  std::mutex queue_mutex_;
  std::unique_ptr<NBRPooledTaskQueue> task_queue_;
  std::unique_ptr<NBRVideoDecoder> decoder_;
  std::shared_ptr<NBRVideoDecoderFactoryInterface> decoder_factory_;

  mutable std::mutex records_mutex_;
  std::deque<DecodeFrameRecord> frame_record_;
  std::mutex error_mutex_;
  // The output side (on_decoded_image) and what reset_decoder clears of it.
  mutable std::mutex output_mutex_;
  std::mutex key_request_mutex_;

  // The node's state as the decode and decoder threads see it.
  std::atomic<int32_t> node_state_{kNull};
  std::atomic<bool> stop_{false};
  std::atomic<bool> busy_{false};
  uint32_t codec_config_ = 0x00010000;  // codec 0, impl 0, profile 1, engine 0
  NBRVideoDecoderSettings decoder_settings_;
  NBRVideoDecoderInfo decoder_info_;
  std::atomic<int32_t> reorder_hint_{0};
  std::atomic<int64_t> decoder_init_time_ms_{0};
  std::atomic<bool> reinit_pending_{false};
  std::atomic<bool> overloaded_{false};
  bool waiting_for_key_frame_ = false;
  bool held_in_background_ = false;
  std::atomic<bool> key_frame_requested_{false};
  int64_t last_key_frame_request_ms_ = std::numeric_limits<int64_t>::min();
  bool input_events_sent_ = false;
  std::atomic<int64_t> first_frame_time_ms_{
      std::numeric_limits<int64_t>::max()};
  bool cpu_event_sent_ = false;
  bool native_event_sent_ = false;
  bool hardware_upgrade_tried_ = false;
  std::atomic<int32_t> video_range_{0};
  int32_t output_rate_cap_ = -1;
  int32_t output_rate_cap_period_s_ = -1;
  int32_t hardware_start_delay_ms_ = -1;
  vexo::FrameRateLimiter rate_limiter_;
  uint8_t screen_content_state_ = 1;
  uint32_t size_hint_width_ = 0;
  uint32_t size_hint_height_ = 0;
  bool size_hint_flag_ = false;
  int32_t reorder_mode_ = 0;
  int32_t key_frame_composition_offset_ = 0;
  uint16_t output_route_tag_ = 0;
  uint16_t output_route_subtag_ = 0;
  uint16_t input_route_tag_ = 0;
  uint16_t input_route_subtag_ = 0;
  std::atomic<uint32_t> key_frame_value_{0};
  std::atomic<bool> bframes_seen_{false};
  bool refresh_flag_ = false;
  std::atomic<uint64_t> units_without_picture_{0};
  std::atomic<void*> surface_{nullptr};
  bool low_latency_ = false;
  std::atomic<bool> task_queue_mode_{false};
  int32_t idle_sleep_ms_ = 10;

  std::function<int64_t()> steady_ns_;
  std::function<int64_t()> ntp_ms_;
  std::function<void(int)> sleep_ms_;
};

}  // namespace nbr

#endif  // VIDEO_NODES_NBR_VIDEO_DECODE_NODE_H_
