/*
 * NBRNetVideoJitterBufferNode ("video_jitterbuffer"): receives a video
 * stream's packets and answers pulls of its downstream node. It keeps the
 * payload types registered by the video decode pipeline. Assembling packets
 * into frames is not available in this build: the node keeps at most
 * kMaxQueued pushed buffers in arrival order (dropping the oldest) and hands
 * them on unchanged, one per pull.
 *
 * Audio/video sync: from setup (kNull to kReady) the node follows the
 * pipeline manager's messages that move its audio binding: 2 (an audio
 * receive pipeline was removed), 4 (an audio receive track was added for a
 * video sync pipeline) and 1028 (the media engine's A/V sync bind message),
 * and keeps the binding in a VideoAvSync of its own pipeline id, first
 * bound to the settings' av_sync_audio_pipeline_id.
 */
#ifndef MEDIA_ENGINE_VIDEO_JITTER_BUFFER_NBR_NET_VIDEO_JITTER_BUFFER_NODE_H_
#define MEDIA_ENGINE_VIDEO_JITTER_BUFFER_NBR_NET_VIDEO_JITTER_BUFFER_NODE_H_

#include <stdint.h>

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "base/media/nbr_clock.h"
#include "media_engine/nbr_node.h"
#include "media_engine/nbr_node_settings.h"
#include "media_engine/video_jitter_buffer/nbr_net_video_av_sync.h"

namespace nbr {

struct NBRNetVideoJitterBufferSettings : NBRNodeSettings {
  int32_t av_sync_audio_pipeline_id = 0;  // 0: no audio/video sync
  int32_t delays[4] = {0, 2000, 15, 3000};
  bool encryption_on = false;
  int16_t value = 0;
};

struct NBRVideoPayloadRegistration {
  int32_t codec_type = 0;  // 3 H.264, 4 VexoVC1 or H.265, 0 other
  std::map<std::string, std::string> parameters;
};

class NBRNetVideoJitterBufferNode : public NBRNode {
 public:
  static constexpr size_t kMaxQueued = 256;

  NBRNetVideoJitterBufferNode(NBRNodeFactory* factory,
                              const NBRNetVideoJitterBufferSettings& settings,
                              std::shared_ptr<NbrClock> clock);
  // Ends the message subscriptions before the A/V sync goes away.
  ~NBRNetVideoJitterBufferNode() override;

  void register_payload_type(uint8_t payload_type,
                             int32_t codec_type,
                             const std::map<std::string, std::string>& params);
  std::map<uint8_t, NBRVideoPayloadRegistration> payload_types() const;
  const NBRNetVideoJitterBufferSettings& settings() const { return settings_; }

  int32_t on_state_change(int32_t from, int32_t to) override;
  // 1 when the message was consumed, else 0.
  int32_t on_message(const NBRMessage& message) override;
  // The node's A/V sync; null before setup.
  VideoAvSync* av_sync() const { return av_sync_.get(); }

  int32_t on_push(NBRInputPort* port,
                  std::unique_ptr<NBRBuffer>& buffer) override;
  // Answers the oldest buffer (1000 when none is queued).
  int32_t on_pull(NBROutputPort* port,
                  std::unique_ptr<NBRBuffer>& out,
                  const NBRPullRequest& request) override;

 private:
  const NBRNetVideoJitterBufferSettings settings_;
  std::shared_ptr<NbrClock> clock_;
  mutable std::mutex mutex_;
  std::map<uint8_t, NBRVideoPayloadRegistration> payload_types_;
  std::deque<std::unique_ptr<NBRBuffer>> queue_;
  std::unique_ptr<VideoAvSync> av_sync_;
};

// Each node gets a new steady clock.
class NBRNetVideoJitterBufferNodeFactory : public NBRNodeFactory {
 public:
  std::unique_ptr<NBRNode> create(void* argument) override;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_VIDEO_JITTER_BUFFER_NBR_NET_VIDEO_JITTER_BUFFER_NODE_H_
