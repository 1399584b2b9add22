/*
 * NBRVideoExtStreamDecodeNode: decodes the encoded video that the
 * application pushes into an external-stream pipeline. Encoded units are
 * queued (at most 10; an overflow empties the queue and asks the source for
 * a key frame), decoded on the node's thread
 * "video_ext_stream_decode_thread" and the pictures pushed on with the
 * information of their units. Key frames are asked of the external source
 * with message 3200, at most one per 200 ms: after an overflow, a decoder
 * error, while a key frame is awaited, and when the decoder takes sixteen
 * units in a row without giving a picture (the watchdog).
 *
 * Threads: on_push and the message handler run on the pushing thread, the
 * decode loop and every decoder call on the node's thread, on_decoded_image
 * and on_decode_error on the decoder's output thread. The queue carries the
 * units; the frame records are under the records mutex, decoder errors
 * under the error mutex, and the flags both sides touch are atomic.
 */
#ifndef VIDEO_NODES_NBR_VIDEO_EXT_STREAM_DECODE_NODE_H_
#define VIDEO_NODES_NBR_VIDEO_EXT_STREAM_DECODE_NODE_H_

#include <stdint.h>

#include <atomic>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>

#include "media_engine/context/nbr_video_recv_subpipeline.h"
#include "media_engine/framework/nbr_blocking_queue.h"
#include "media_engine/framework/nbr_buffer.h"
#include "media_engine/framework/nbr_composite_node.h"
#include "media_engine/framework/nbr_node.h"
#include "media_engine/pipelines/nbr_pipeline_node_settings.h"
#include "video/decoder/nbr_video_decoder.h"
#include "video/nodes/nbr_video_decode_node.h"

namespace nbr {

class NBRGlobalContext;
class NBRSubPipelineStatistics;
class NBRVideoSendSubpipelineContext;
class NbrThread;

class NBRVideoExtStreamDecodeNode : public NBRNode,
                                    public NBRVideoDecoderCallback {
 public:
  static constexpr size_t kQueueCapacity = 10;
  static constexpr size_t kMaxFrameRecords = 17;
  static constexpr uint64_t kMaxFramesWithoutOutput = 16;
  static constexpr int64_t kKeyFrameRequestIntervalMs = 200;
  static constexpr int32_t kKeyFrameRequestMessage = 3200;

  NBRVideoExtStreamDecodeNode(NBRNodeFactory* factory,
                              const NBRVideoExtStreamDecodeSettings& settings);
  ~NBRVideoExtStreamDecodeNode() override;

  int32_t on_state_change(int32_t from, int32_t to) override;
  int32_t on_message(const NBRMessage& message) override;
  int32_t on_push(NBRInputPort* port,
                  std::unique_ptr<NBRBuffer>& buffer) override;

  // NBRVideoDecoderCallback.
  int32_t on_decoded_image(std::unique_ptr<NBRVideoFrame> frame) override;
  void on_decode_error(int32_t code) override;

  int32_t ResetDecoder(uint32_t config);
  bool IsCodecSupported(uint32_t config);
  int32_t CreateDecoder(uint32_t config);
  // Takes the frame record of the unit with this timestamp out of the list
  // (false when there is none), and puts a record back.
  bool TakeFrameRecord(int64_t timestamp_ns, DecodeFrameRecord* record);
  void RestoreFrameRecord(DecodeFrameRecord record);
  // One unit on the decode thread: 0, 1002 or 1005.
  int32_t DecodeOne(NBRBuffer& unit);
  void RequestKeyFrame();

  // State for tests.
  uint32_t pipeline_id() const { return pipeline_id_; }
  uint32_t current_config() const { return current_config_; }
  NBRVideoDecoder* decoder() const { return decoder_.get(); }
  bool reset_needed() const { return reset_needed_.load(); }
  bool waiting_for_key_frame() const { return waiting_for_key_frame_.load(); }
  uint64_t frames_without_output() const {
    return frames_without_output_.load();
  }
  uint16_t publish_event_session_id() const {
    return publish_event_session_id_.load();
  }
  size_t queued_units() const;
  size_t frame_record_count() const;

  // Seams: the decoder factory (before the node starts), the steady clock
  // (ns), and running the decode loop's steps on the test's thread instead
  // of "video_ext_stream_decode_thread" (start then runs the loop's first
  // reset and makes no thread).
  void set_decoder_factory_for_testing(
      std::shared_ptr<NBRVideoDecoderFactoryInterface> factory) {
    decoder_factory_ = std::move(factory);
  }
  void set_clock_for_testing(std::function<int64_t()> steady_ns) {
    steady_ns_ = std::move(steady_ns);
  }
  void set_manual_decode_for_testing(bool manual) { manual_decode_ = manual; }
  // Takes one queued unit and handles it like the loop; false when none.
  bool decode_next_for_testing();

 private:
  void start();
  void stop();
  void decode_loop();
  void HandleUnit(std::unique_ptr<NBRBuffer> unit);
  void CountError(int32_t code);
  void EnsureFactory(const char* log_text);
  bool HardwareOption() const;
  int64_t SteadyNs() const { return steady_ns_(); }
  int64_t SteadyMs() const { return steady_ns_() / 1000000; }

  using Queue = NBRBlockingQueue<NBRBuffer>;

  const uint32_t pipeline_id_;
  NBRGlobalContext* global_context_ = nullptr;
  const NBRVideoRecvSettings::ExtStreamDecode* options_ = nullptr;
  NBRVideoSendSubpipelineContext* stream_entry_ = nullptr;
  NBRSubPipelineStatistics* statistics_ = nullptr;

  uint64_t frame_id_counter_ = 0;
  std::unique_ptr<NbrThread> thread_;
  std::unique_ptr<NBRVideoDecoder> decoder_;
  std::shared_ptr<NBRVideoDecoderFactoryInterface> decoder_factory_;
  uint32_t current_config_ = 0x00010000;  // codec 0, impl 0, profile 1
  NBRVideoDecoderInfo decoder_info_;

  mutable std::mutex records_mutex_;
  std::deque<DecodeFrameRecord> frame_records_;
  std::mutex error_mutex_;
  std::mutex key_request_mutex_;

  std::atomic<uint32_t> key_frame_value_{0};
  std::atomic<int32_t> video_range_{0};
  std::atomic<bool> reset_needed_{false};
  bool background_hold_ = false;
  std::atomic<bool> waiting_for_key_frame_{true};
  int64_t last_key_frame_request_ms_ = std::numeric_limits<int64_t>::min();
  std::shared_ptr<Queue> input_queue_;
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> frames_without_output_{0};
  std::atomic<uint16_t> publish_event_session_id_{0};
  std::atomic<int32_t> node_state_{kNull};
  bool manual_decode_ = false;

  std::function<int64_t()> steady_ns_;
};

class NBRVideoExtStreamDecodeNodeFactory : public NBRNodeFactory {
 public:
  // `argument`: an NBRVideoExtStreamDecodeSettings.
  std::unique_ptr<NBRNode> create(void* argument) override;
};

}  // namespace nbr

#endif  // VIDEO_NODES_NBR_VIDEO_EXT_STREAM_DECODE_NODE_H_
