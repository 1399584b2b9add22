/*
 * NBRVideoMetricNode: measures the quality one encoded layer of a send
 * stream delivers. It takes the layer's encoded frames (input role 2) and
 * the raw frames that went into the encoder (input role 4, from the metric
 * tee node), decodes the encoded frames again on its own thread
 * "video_metric_thread", pairs each decoded picture with the source frame of
 * the same timestamp and adds the PSNR of the picture against the source to
 * the layer's statistics, separately for key frames and other frames.
 *
 * The metric runs only while the send context's metric flag is set and
 * never for an excluded layer; a frame pushed outside that ends it.
 *
 * Threads: on_push runs on the upstream nodes' threads, the decode loop on
 * "video_metric_thread", on_decoded_image on the decoder's output thread.
 * Two bounded queues carry frames between them; the pending frame
 * information is under the node's mutex; start and stop run under the
 * lifecycle mutex, and stop runs once however many threads reach it.
 */
#ifndef VIDEO_NODES_NBR_VIDEO_METRIC_NODE_H_
#define VIDEO_NODES_NBR_VIDEO_METRIC_NODE_H_

#include <stdint.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "media_engine/framework/nbr_blocking_queue.h"
#include "media_engine/framework/nbr_buffer.h"
#include "media_engine/framework/nbr_node.h"
#include "media_engine/pipelines/nbr_pipeline_node_settings.h"
#include "media_engine/video_frame/nbr_frame_pool.h"
#include "video/decoder/nbr_video_decoder.h"

namespace nbr {

class NBRGlobalContext;
class NBRSubPipelineStatistics;
class NBRVideoFrame;
class NBRVideoSendSubpipelineContext;
class NbrThread;
struct NBRVideoSettings;
struct NBRVideoRecvSettings;

class NBRVideoMetricNode : public NBRNode, public NBRVideoDecoderCallback {
 public:
  // Frame information kept for the frames given to the decoder.
  static constexpr size_t kMaxPendingInfos = 17;
  // Input roles (port parameter 3001).
  static constexpr int32_t kEncodedInput = 2;
  static constexpr int32_t kSourceInput = 4;

  NBRVideoMetricNode(NBRNodeFactory* factory,
                     const NBRVideoMetricNodeSettings& settings);
  ~NBRVideoMetricNode() override;

  int32_t on_state_change(int32_t from, int32_t to) override;
  int32_t on_push(NBRInputPort* port,
                  std::unique_ptr<NBRBuffer>& buffer) override;

  // NBRVideoDecoderCallback.
  int32_t on_decoded_image(std::unique_ptr<NBRVideoFrame> frame) override;
  void on_decode_error(int32_t code) override;

  // One encoded frame through the decoder (the decode loop's step): 0, or
  // 1005 when the decoder could not be re-made, 2001 .. 2005 as the decoder
  // answered.
  int32_t decode_one(const NBRBuffer& frame);
  // Re-makes the decoder for a configuration word: 0, 2002, 2005 or the
  // decoder's init result.
  int32_t reset_decoder(uint32_t config);
  bool is_allowed(uint32_t config);

  // State for tests.
  bool started() const { return started_.load(); }
  bool gate_open() const { return gate_open_.load(); }
  bool reset_needed() const { return reset_needed_.load(); }
  uint32_t decoder_config() const { return decoder_config_; }
  NBRVideoDecoder* decoder() const { return decoder_.get(); }
  size_t pending_info_count() const;
  size_t source_queue_size() const;
  size_t encoded_queue_size() const;
  int32_t dec_num_limit() const { return dec_num_limit_; }
  int32_t freq() const { return freq_; }
  bool align_ref() const { return align_ref_; }
  int32_t min_hwdec_resolution() const { return min_hwdec_resolution_; }
  // Seams: run the decode loop on the test's thread instead of
  // "video_metric_thread" (start then makes no thread).
  void set_manual_decode_for_testing(bool manual) { manual_decode_ = manual; }
  // Takes the next queued encoded frame and decodes it; false when none.
  bool decode_next_for_testing();

 private:
  void start();
  void stop();
  void decode_loop();
  int32_t init_decoder(uint32_t config);
  void compute_psnr(const NBRVideoFrame& source,
                    const NBRVideoFrame& decoded,
                    bool key_frame);

  struct PendingInfo {
    NBREncodedVideoInfo info;
    int64_t timestamp_ms = 0;
  };
  using Queue = NBRBlockingQueue<NBRBuffer>;

  const std::string node_name_;
  const int32_t pipeline_id_;
  const int32_t layer_index_;

  NBRGlobalContext* global_context_ = nullptr;
  NBRVideoSettings* video_settings_ = nullptr;
  NBRVideoSendSubpipelineContext* send_context_ = nullptr;
  NBRSubPipelineStatistics* statistics_ = nullptr;
  NBRVideoRecvSettings* recv_settings_ = nullptr;

  std::mutex stop_mutex_;
  std::mutex lifecycle_mutex_;
  // Guards taking frames from the source queue against its closing.
  std::mutex source_mutex_;
  std::unique_ptr<NbrThread> thread_;
  std::shared_ptr<Queue> source_queue_;
  std::shared_ptr<Queue> encoded_queue_;
  std::shared_ptr<NBRVideoDecoderFactoryInterface> decoder_factory_;
  std::unique_ptr<NBRVideoDecoder> decoder_;

  mutable std::mutex mutex_;
  std::deque<PendingInfo> pending_infos_;

  std::atomic<int32_t> node_state_{kNull};
  std::atomic<bool> stop_{false};
  std::atomic<bool> gate_open_{false};
  int32_t frames_since_key_frame_ = 0;
  int64_t sampling_count_ = 1000000;
  std::atomic<bool> reset_needed_{false};
  std::atomic<bool> started_{false};
  bool manual_decode_ = false;

  std::unique_ptr<NBRFramePool> source_pool_;
  std::unique_ptr<NBRFramePool> decoded_pool_;
  std::unique_ptr<NBRFramePool> scale_pool_;
  NBRVideoDecoderInfo decoder_info_;
  uint32_t decoder_config_ = 0x00010000;  // {0, 0, 1, 0}

  int32_t dec_num_limit_ = 0;
  int32_t freq_ = 0;
  bool align_ref_ = false;
  int32_t min_hwdec_resolution_ = 9999;
};

}  // namespace nbr

#endif  // VIDEO_NODES_NBR_VIDEO_METRIC_NODE_H_
