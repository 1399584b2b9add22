/*
 * NBRVideoEncodeNode: encodes the raw frames of one layer of one published
 * video stream. Frames pushed by the upstream node wait in a one-frame queue
 * (a newer frame replaces a waiting one); the node's "video_encode_thread"
 * takes them, re-creates the encoder whenever the layer's configuration
 * calls for it, asks the bitrate adjuster for rates and drops, the
 * key-frame controller for the frame type, converts and scales the frame
 * and hands it to the encoder. Encoded units come back through
 * NBRVideoEncodedImageCallback (on the encoder's thread), are matched with
 * the record kept for their frame, completed (timing, frame descriptor,
 * VUI, SEI, QP), counted and pushed to the output port towards the
 * packetizer; every result also reaches the layer's overuse detector,
 * quality scaler and result ring in the send context.
 *
 * Threads: on_push on the upstream node's thread, the loop and every
 * encoder call except the callbacks on "video_encode_thread", the callbacks
 * on the encoder's thread, messages on the sender's thread, state changes
 * on the pipeline's thread. The queue and the record list have their own
 * mutexes; flags and counters shared between the threads are atomic.
 */
#ifndef VIDEO_NODES_NBR_VIDEO_ENCODE_NODE_H_
#define VIDEO_NODES_NBR_VIDEO_ENCODE_NODE_H_

#include <stdint.h>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/media/nbr_thread.h"
#include "media_engine/context/nbr_encoder_config.h"
#include "media_engine/framework/nbr_blocking_queue.h"
#include "media_engine/framework/nbr_buffer.h"
#include "media_engine/framework/nbr_node.h"
#include "media_engine/pipelines/nbr_pipeline_node_settings.h"
#include "media_engine/video_frame/nbr_video_frame.h"
#include "media_engine/video_quality/nbr_encode_frame_result.h"
#include "video/encoder/nbr_face_region_qp_map.h"
#include "video/encoder/nbr_video_bitrate_adjuster_factory.h"
#include "video/encoder/nbr_video_encode_adaptive_ref.h"
#include "video/encoder/nbr_video_encoder.h"
#include "video/encoder/nbr_video_encoder_factory.h"
#include "video/encoder/nbr_video_key_frame_controller.h"
#include "video/frame_rate_limiter.h"
#include "video/nbr_h264_bitstream_parser.h"

namespace nbr {

class NBRFramePool;
class NBRGlobalContext;
class NBRSubPipelineStatistics;
class NBRVideoSendSubpipelineContext;
struct NBRVideoEncodeConfig;
struct NBRVideoEncodeLayerFeedback;
struct NBRVideoEncodeLayerStatistics;

// Two-state hysteresis: passing (1) until a value above `enter`, then
// skipping (0) while values stay at or above `leave`.
class EncodeSkipGate {
 public:
  EncodeSkipGate(int64_t enter, int64_t leave) : enter_(enter), leave_(leave) {}
  // True: skip the frame.
  bool Skip(int64_t value);
  int32_t state() const { return state_; }

 private:
  int32_t state_ = 1;
  int64_t enter_;
  int64_t leave_;
};

// One frame handed to the encoder and not yet matched with its output.
struct EncodeRecord {
  NBRRawVideoInfo video_info;
  std::shared_ptr<std::vector<uint8_t>> attachment;
  std::map<uint32_t, std::vector<uint8_t>> sei_items;
  NBRSideDataMap side_data;
  int64_t timestamp_us = 0;
  int64_t venc_us = 0;
  int64_t encode_start_us = 0;
  int64_t after_conversion_us = 0;
  uint8_t temporal_layers = 1;
};

class NBRVideoEncodeNode : public NBRNode, public NBRVideoEncodedImageCallback {
 public:
  static constexpr size_t kMaxEncodeRecords = 10;
  // Frames handed to an encoder without output before it counts as failed.
  static constexpr int64_t kMaxFramesInFlight = 10;
  static constexpr int64_t kKeyFrameAfterDisabledMs = 5001;

  // Node results.
  static constexpr int32_t kWrongState = 1001;
  static constexpr int32_t kFrameDropped = 1002;
  static constexpr int32_t kEncodeError = 1005;
  static constexpr int32_t kMissingContext = 1007;
  static constexpr int32_t kBadSettings = 2001;
  static constexpr int32_t kCreateFailed = 2002;
  static constexpr int32_t kNoRecord = 2004;
  static constexpr int32_t kMissingContextAtReset = 2006;
  static constexpr int32_t kEncoderFailed = 2007;

  NBRVideoEncodeNode(NBRNodeFactory* factory,
                     const NBRVideoEncodeNodeSettings& settings);
  ~NBRVideoEncodeNode() override;

  int32_t on_message(const NBRMessage& message) override;
  int32_t on_state_change(int32_t from, int32_t to) override;
  int32_t on_push(NBRInputPort* port,
                  std::unique_ptr<NBRBuffer>& buffer) override;

  // NBRVideoEncodedImageCallback.
  int32_t on_encoded_image(std::unique_ptr<NBRBuffer> unit) override;
  void on_encode_error(int32_t code) override;

  // The encoder factory to use instead of a new NBRVideoEncoderFactory;
  // set before the node becomes ready.
  void set_encoder_factory(std::shared_ptr<NBRVideoEncoderFactoryBase> f) {
    encoder_factory_ = std::move(f);
  }
  // Seam: the steady clock in ns (every time the node reads).
  void set_clock_for_testing(std::function<int64_t()> steady_ns) {
    steady_ns_ = std::move(steady_ns);
  }

  const NBRVideoEncodeNodeSettings& settings() const { return params_; }
  bool encoder_failed() const { return encoder_failed_.load(); }
  int64_t frames_in_flight() const { return in_flight_.load(); }
  size_t encode_record_count() const;
  // Frames waiting in the input queue.
  size_t queued_frames() const {
    auto queue = Queue();
    return queue ? queue->size() : 0;
  }
  // Read on the encode thread, or while it does not run.
  const VideoEncoderSettings& encoder_settings() const {
    return encoder_setting_;
  }
  uint32_t codec_config() const { return codec_config_; }
  const std::string& implementation_text() const { return implementation_; }

 private:
  // Steady clock.
  int64_t NowNs() const { return steady_ns_(); }
  int64_t NowUs() const { return steady_ns_() / 1000; }
  int64_t NowMs() const { return steady_ns_() / 1000000; }

  void Initialize();
  void Stop();
  void ThreadLoop();
  std::shared_ptr<NBRBlockingQueue<NBRVideoFrame>> Queue() const;
  void ClearQueue();
  // The layer's entry copied under the context's mutex; false without one.
  bool ReadLayer(EncodeLayerConfig* out) const;
  void WriteLayerLtr(uint8_t enabled, int32_t count);
  NBRVideoEncodeLayerFeedback* Feedback() const;
  NBRVideoEncodeLayerStatistics* LayerStatistics() const;

  int32_t CheckReset(const EncodeLayerConfig& layer);
  int32_t ResetEncoder(const EncodeLayerConfig& layer,
                       uint8_t wanted_temporal_layers,
                       bool ltr_on,
                       int32_t ltr_count);
  int32_t ThreadCount(uint8_t codec, int32_t width, int32_t height) const;
  int32_t EncodeFrame(std::unique_ptr<NBRVideoFrame> frame);
  int32_t DecideFrameType(const EncodeLayerConfig& layer);
  std::unique_ptr<NBRVideoFrame> ConvertFrame(const NBRVideoFrame& frame);
  void FillDescriptor(NBREncodedVideoInfo* info,
                      uint8_t temporal_layers,
                      const StreamMemory* memory,
                      const EncodeLayerConfig& layer);
  void AddSei(NBRBuffer* unit, EncodeRecord* record);
  void Report(const EncodeFrameResult& result, bool to_scaler_only);
  void ReportDropped(int64_t timestamp_us, bool reached);
  void SendRouteMessage(int32_t type, uint16_t tag, int64_t time_us);

  const NBRVideoEncodeNodeSettings params_;
  const std::string node_name_;
  const uint32_t pipeline_id_;
  const uint32_t layer_index_;
  std::function<int64_t()> steady_ns_;

  // Contexts, resolved at initialisation.
  NBRGlobalContext* global_context_ = nullptr;
  NBRVideoEncodeConfig* section_ = nullptr;
  NBRVideoSendSubpipelineContext* send_context_ = nullptr;
  NBRSubPipelineStatistics* statistics_ = nullptr;
  bool have_layer_ = false;
  int32_t stream_kind_ = 0;

  std::atomic<int32_t> node_state_{kNull};
  std::unique_ptr<NbrThread> thread_;
  mutable std::mutex queue_mutex_;
  std::shared_ptr<NBRBlockingQueue<NBRVideoFrame>> queue_;

  // Encode thread.
  std::unique_ptr<NBRVideoEncoder> encoder_;
  std::shared_ptr<NBRVideoEncoderFactoryBase> encoder_factory_;
  bool own_factory_ = false;
  uint32_t codec_config_ = 0x00000100;
  VideoEncoderSettings encoder_setting_;
  VideoEncoderInfo encoder_info_;
  std::unique_ptr<NBRVideoBitrateAdjuster> adjuster_;
  int32_t last_bitrate_ = 0;
  int32_t last_framerate_ = 0;
  AdaptiveRefStatistics adaptive_ref_statistics_;
  NBRVideoEncodeAdaptiveRef adaptive_ref_;
  int32_t adaptive_ref_param_ = 0;
  NBRVideoKeyFrameController key_frame_controller_;
  std::unique_ptr<EncodeSkipGate> skip_gate_;
  std::unique_ptr<NBRFaceRegionQpMap> face_map_;
  std::unique_ptr<NBRFramePool> i420_pool_;
  std::unique_ptr<NBRFramePool> scale_pool_;
  vexo::FrameRateLimiter input_limiter_;
  std::string implementation_;
  int64_t last_input_us_ = -1;
  int64_t frames_to_encoder_ = 0;
  bool layer_active_ = true;
  int64_t layer_disabled_ms_ = 0;
  int32_t reset_stream_kind_ = -1;
  uint8_t reset_stream_option_ = 0;
  bool multi_slice_mode_seen_ = false;
  uint16_t last_input_tag_ = 0;
  bool input_tag_sent_ = false;
  int32_t last_encoded_width_ = 0;
  int32_t last_encoded_height_ = 0;

  // Shared with the callbacks and the message thread.
  std::atomic<int64_t> in_flight_{0};
  std::atomic<bool> encoder_failed_{false};
  std::atomic<bool> stop_{false};
  std::atomic<bool> decoder_property_changed_{false};
  std::atomic<bool> multi_slice_event_{false};
  std::atomic<uint8_t> encoder_low_latency_{0};
  std::atomic<uint32_t> hardware_encoder_{0};
  std::atomic<uint32_t> quality_reporting_{0};
  std::atomic<int32_t> settings_quality_period_{-1};
  std::atomic<uint8_t> settings_ltr_{0};
  std::atomic<int32_t> settings_color_preset_{0};
  std::atomic<uint8_t> ltr_recovery_{0};

  // The adjuster and the key-frame controller are also reached from the
  // encoder's callback, which may run on another thread.
  std::mutex adjuster_mutex_;
  std::mutex key_frame_mutex_;

  mutable std::mutex record_mutex_;
  std::deque<EncodeRecord> encode_record_;

  // Output side (encoder callback thread).
  std::mutex output_mutex_;
  H264BitstreamParser parser_;
  int64_t frame_id_ = 0;
  int64_t last_key_frame_id_ = 0;
  uint8_t previous_temporal_layers_ = 0;
  int64_t key_delta_sum_ = 0;
  int64_t hash_countdown_ = 0;
  uint16_t last_output_tag_ = 0;
  bool output_tag_sent_ = false;
};

}  // namespace nbr

#endif  // VIDEO_NODES_NBR_VIDEO_ENCODE_NODE_H_
