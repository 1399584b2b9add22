/*
 * NBRVideoRenderNode: the last node of a video output pipeline. It counts
 * the decoded frames the decode node pushes into the stream's render
 * statistics and hands them to the track's frame sink. Streams with
 * reordered frames (reorder mode 2), whose pictures leave the decoder in
 * decoding order, pass through a small cache sorted by presentation RTP
 * timestamp whose depth the node derives from the first delta frame after
 * each key frame.
 *
 * Threads: everything runs on the thread of the node that pushes (the
 * decode node's output); the sink is called there, outside any lock of this
 * node.
 */
#ifndef VIDEO_NODES_NBR_VIDEO_RENDER_NODE_H_
#define VIDEO_NODES_NBR_VIDEO_RENDER_NODE_H_

#include <stdint.h>

#include <deque>
#include <functional>
#include <memory>

#include "media_engine/framework/nbr_node.h"
#include "media_engine/framework/nbr_node_interfaces.h"
#include "media_engine/pipelines/nbr_pipeline_node_settings.h"

namespace nbr {

class NBRGlobalContext;
class NBRVideoFrame;
class NBRVideoSinkHolder;
class NBRVideoRecvSubpipelineContext;
class NBRVideoReceiveTrackStatisticsGroup;

class NBRVideoRenderNode : public NBRNode {
 public:
  // Depth used when the stream's timing makes no sense.
  static constexpr uint32_t kFallbackDepth = 5;
  // Without output for longer than this the cache is flushed.
  static constexpr int64_t kFlushAfterMs = 10000;
  // Screen content counts render stalls from this gap.
  static constexpr int32_t kScreenStallMs = 1500;

  NBRVideoRenderNode(NBRNodeFactory* factory,
                     const NBRVideoRenderNodeSettings& settings);
  ~NBRVideoRenderNode() override;

  int32_t on_state_change(int32_t from, int32_t to) override;
  int32_t on_push(NBRInputPort* port,
                  std::unique_ptr<NBRBuffer>& buffer) override;

  // The presentation-order cache: takes the frame, releases every frame
  // beyond the depth to the sink. Answers whether the cache held more
  // frames than the depth once late frames were dropped.
  bool ReorderAndOutput(std::unique_ptr<NBRVideoFrame> frame, int64_t now_ms);

  uint32_t pipeline_id() const { return pipeline_id_; }
  uint32_t cache_depth() const { return cache_depth_; }
  size_t cached_frames() const { return cache_.size(); }
  NBRVideoSinkHolder* sink() const { return sink_; }

  // Steady clock in ms (tests install their own).
  void set_clock_for_testing(std::function<int64_t()> now_ms) {
    now_ms_ = std::move(now_ms);
  }

  // True when a comes before b in 32-bit wrap-around order.
  static bool TimestampBefore(uint32_t a, uint32_t b);

 private:
  void DeriveDepth(const NBRVideoFrame& frame);
  void CountFrame();

  uint32_t pipeline_id_ = 0;
  NBRVideoReceiveTrackStatisticsGroup* statistics_ = nullptr;
  NBRVideoRecvSubpipelineContext* receive_context_ = nullptr;
  NBRGlobalContext* global_context_ = nullptr;
  std::deque<std::unique_ptr<NBRVideoFrame>> cache_;
  bool has_output_ = false;
  uint32_t last_output_timestamp_ = 0;
  int64_t last_output_time_ms_ = 0;
  uint32_t key_frame_timestamp_ = 0;
  int32_t key_frame_offset_ms_ = 0;
  bool depth_known_ = false;
  uint32_t cache_depth_ = 0;
  NBRVideoSinkHolder* const sink_;
  std::function<int64_t()> now_ms_;
};

class NBRVideoRenderNodeFactory : public NBRNodeFactory {
 public:
  // The argument is an NBRVideoRenderNodeSettings record (or null).
  std::unique_ptr<NBRNode> create(void* argument) override;
};

}  // namespace nbr

#endif  // VIDEO_NODES_NBR_VIDEO_RENDER_NODE_H_
