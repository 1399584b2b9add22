/*
 * NBRVideoExtStreamSourceNode: the first node of a video send pipeline on
 * the external encoded-video path. The application pushes encoded frames
 * through the pipeline's ExternalVideoSource; the node checks them (state,
 * stream index, picture type), makes them private, stamps their time on
 * the local clock and the stream's route tag, and pushes them on through
 * the output port of their index. Key-frame and bitrate requests of the
 * pipeline go back to the source.
 *
 * push_encoded_image() runs on the application's pushing thread under the
 * source's mutex; state changes and messages arrive on the pipeline's
 * threads. The node registers with the source at kNull->kReady and
 * withdraws at ->kNull and in its destructor, so no push reaches a node
 * being destroyed. The state a push reads is atomic.
 */
#ifndef MEDIA_ENGINE_EXT_STREAM_NBR_VIDEO_EXT_STREAM_SOURCE_NODE_H_
#define MEDIA_ENGINE_EXT_STREAM_NBR_VIDEO_EXT_STREAM_SOURCE_NODE_H_

#include <stdint.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "base/media/nbr_clock.h"
#include "media_engine/ext_stream/external_video_source.h"
#include "media_engine/framework/nbr_node.h"
#include "media_engine/video/nbr_video_timestamp_aligner.h"

namespace nbr {

class NBRGlobalContext;
class NBRSubPipelineStatistics;
class NBRVideoSendSubpipelineContext;

// Creation record of the source node.
struct NBRVideoExtStreamSourceNodeConfig {
  uint32_t pipeline_id = 0;
  std::shared_ptr<ExternalVideoSource> source;
  // The records' owner; null: the composite parent's context.
  NBRGlobalContext* global_context = nullptr;
};

class NBRVideoExtStreamSourceNode : public NBRNode,
                                    public NBRVideoEncodedPushInterface {
 public:
  // Refusal of a pushed unit.
  static constexpr int32_t kRefused = 2007;

  // `clock` may be null (steady clock); it is not owned.
  NBRVideoExtStreamSourceNode(NBRNodeFactory* factory,
                              const NBRVideoExtStreamSourceNodeConfig& config,
                              NbrClock* clock = nullptr);
  ~NBRVideoExtStreamSourceNode() override;

  int32_t on_state_change(int32_t from, int32_t to) override;
  // Types 6 (route tag), 3200 (key frame) and 3201 (bitrate); false (0)
  // for others and for messages without their fields.
  int32_t on_message(const NBRMessage& message) override;

  // NBRVideoEncodedPushInterface: 0 pushed on, 2007 refused.
  int32_t push_encoded_image(uint32_t index,
                             std::unique_ptr<NBRBuffer> unit) override;

  uint16_t route_tag() const { return route_tag_.load(); }

 private:
  void subscribe_logged(int32_t type);

  NbrSteadyClock steady_clock_;
  NbrClock* const clock_;
  const uint32_t pipeline_id_;
  std::shared_ptr<ExternalVideoSource> source_;
  NBRGlobalContext* global_context_;
  NBRVideoSendSubpipelineContext* send_context_ = nullptr;
  NBRSubPipelineStatistics* statistics_ = nullptr;
  std::atomic<int32_t> node_state_{kNull};
  std::atomic<uint16_t> route_tag_{0};
  bool push_notified_ = false;
  // Pushed times are the application's own: no alignment.
  std::atomic<bool> own_time_{false};
  // Guards the aligners, which the pushing thread uses.
  std::mutex aligner_mutex_;
  std::vector<TimestampAligner> aligners_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_EXT_STREAM_NBR_VIDEO_EXT_STREAM_SOURCE_NODE_H_
