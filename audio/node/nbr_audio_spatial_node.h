/*
 * NBRAudioSpatialNode: the node of type "audio_spatial_render" between a
 * remote stream's decoder node and the playback mix. While spatial audio is
 * on for the stream and the playback side asks for stereo, it pulls the
 * stream as 48 kHz mono, renders it at the stream's direction through the
 * voice library's spatializer and converts the result into the requested
 * format; otherwise pulls pass through unchanged. The stream's record and
 * the two switches come from the spatial area of the engine's context,
 * read without a lock.
 *
 * Pulls (playback thread) and state changes (engine worker) take `mutex`.
 */
#ifndef AUDIO_NODE_NBR_AUDIO_SPATIAL_NODE_H_
#define AUDIO_NODE_NBR_AUDIO_SPATIAL_NODE_H_

#include <stdint.h>

#include <memory>
#include <mutex>

#include "audio/node/nbr_audio_node_context.h"
#include "media_engine/framework/nbr_composite_node.h"
#include "media_engine/framework/nbr_node.h"
#include "voice/base/nbr_audio_frame.h"
#include "voice/effects/audio_spatializer.h"
#include "voice/signal/multi_channel_resampler.h"

namespace nbr {

class NBRAudioSpatialNode : public NBRNode {
 public:
  explicit NBRAudioSpatialNode(int32_t stream_key,
                               NBRNodeFactory* factory = nullptr);
  ~NBRAudioSpatialNode() override;

  int32_t on_state_change(int32_t from, int32_t to) override;
  int32_t on_pull(NBROutputPort* port,
                  std::unique_ptr<NBRBuffer>& out,
                  const NBRPullRequest& request) override;

  int32_t stream_key() const { return stream_key_; }
  const AudioSpatializer* spatializer() const { return spatializer_.get(); }
  const vexo::VaeSpatialSettings* spatial_settings() const {
    return spatial_settings_;
  }
  const vexo::VaeSpatialArea* spatial_context() const {
    return spatial_context_;
  }
  const NBRAudioFrame& work_frame() const { return work_frame_; }
  // Whether the last rendered pull had to convert its frame.
  bool needs_conversion() const { return needs_conversion_; }

 private:
  void RefreshSettings();
  void LogSwitches() const;

  const int32_t stream_key_;
  std::unique_ptr<AudioSpatializer> spatializer_;
  MultiChannelResampler resampler_;
  NBRAudioFrame work_frame_;
  const vexo::VaeSpatialSettings* spatial_settings_ = nullptr;
  const vexo::VaeSpatialArea* spatial_context_ = nullptr;
  bool needs_conversion_ = false;
  std::mutex mutex_;
};

// The factory registered under "audio_spatial_render": it creates a node
// only when given the stream key (an int32_t*).
class NBRAudioSpatialNodeFactory : public NBRNodeFactory {
 public:
  static constexpr const char* kTypeName = "audio_spatial_render";
  std::unique_ptr<NBRNode> create(void* argument) override;
};

}  // namespace nbr

#endif  // AUDIO_NODE_NBR_AUDIO_SPATIAL_NODE_H_
