/*
 * NBRVideoEmptyEncodeNode: stands in for the encode node in a send stream
 * whose frames arrive already encoded (the application's own encoded
 * stream). It encodes nothing: each unit gets its frame descriptor, RTP
 * timestamp and QP, is counted like the encode node's output and is pushed
 * on; the key-frame decisions and the layer's bitrate changes travel
 * upstream as requests (messages 3200 and 3201) to the stream's source.
 *
 * One thread: the upstream node's, which runs on_push; the node has no
 * thread, queue or encoder of its own.
 */
#ifndef VIDEO_NODES_NBR_VIDEO_ENCODE_NODE_EMPTY_H_
#define VIDEO_NODES_NBR_VIDEO_ENCODE_NODE_EMPTY_H_

#include <stdint.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "media_engine/framework/nbr_node.h"
#include "media_engine/pipelines/nbr_pipeline_node_settings.h"
#include "video/encoder/nbr_video_encoder.h"
#include "video/encoder/nbr_video_key_frame_controller.h"
#include "video/nbr_h264_bitstream_parser.h"

namespace nbr {

class NBRGlobalContext;
class NBRSubPipelineStatistics;
class NBRVideoSendSubpipelineContext;
struct NBRVideoEncodeConfig;

class NBRVideoEmptyEncodeNode : public NBRNode {
 public:
  static constexpr int32_t kMessageKeyFrameRequest = 3200;
  static constexpr int32_t kMessageBitrateUpdate = 3201;

  NBRVideoEmptyEncodeNode(NBRNodeFactory* factory,
                          const NBRVideoEncodeNodeSettings& settings);
  ~NBRVideoEmptyEncodeNode() override;

  int32_t on_state_change(int32_t from, int32_t to) override;
  int32_t on_push(NBRInputPort* port,
                  std::unique_ptr<NBRBuffer>& buffer) override;

  // Seam: the steady clock in ns.
  void set_clock_for_testing(std::function<int64_t()> steady_ns) {
    steady_ns_ = std::move(steady_ns);
  }
  int64_t key_frame_requests_sent() const { return key_frame_requests_; }
  const VideoEncoderSettings& encoder_settings() const { return settings_; }

 private:
  void Reset();
  void SendRequest(int32_t type, int32_t bitrate);
  void SendRoute(int32_t type, uint16_t tag, int64_t time_us);

  const std::string node_name_;
  const uint32_t pipeline_id_;
  const uint32_t layer_index_;
  std::function<int64_t()> steady_ns_;
  std::atomic<int32_t> node_state_{kNull};

  NBRGlobalContext* global_context_ = nullptr;
  NBRVideoEncodeConfig* section_ = nullptr;
  NBRVideoSendSubpipelineContext* send_context_ = nullptr;
  NBRSubPipelineStatistics* statistics_ = nullptr;

  H264BitstreamParser parser_;
  NBRVideoKeyFrameController key_frame_controller_;
  VideoEncoderSettings settings_;
  int64_t frame_id_ = 0;
  int64_t key_delta_sum_ = 0;
  uint16_t last_tag_ = 0;
  bool route_sent_ = false;
  int64_t key_frame_requests_ = 0;
  int64_t clock_ms_ = -1;
  uint32_t clock_rtp_ = 0;
  bool composition_seen_ = false;
};

}  // namespace nbr

#endif  // VIDEO_NODES_NBR_VIDEO_ENCODE_NODE_EMPTY_H_
