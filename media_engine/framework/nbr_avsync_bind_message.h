/*
 * NBRAvsyncBindMessage: the media engine's A/V sync bind message (type
 * 1028), sent without a source node to the video jitter buffer nodes. Field
 * 3 holds the audio track id (the pipeline id of the audio receive
 * pipeline), field 3005 the video track id (or 0, see NBRMediaEngine::
 * AvsyncBind), field 3011 true to bind and false to unbind.
 */
#ifndef MEDIA_ENGINE_FRAMEWORK_NBR_AVSYNC_BIND_MESSAGE_H_
#define MEDIA_ENGINE_FRAMEWORK_NBR_AVSYNC_BIND_MESSAGE_H_

#include <stdint.h>

#include <optional>

#include "media_engine/framework/nbr_message.h"

namespace nbr {

class NBRAvsyncBindMessage : public NBRMessage {
 public:
  static constexpr int32_t kType = 1028;
  static constexpr int32_t kAudioTrackField = kFieldPipelineId;
  static constexpr int32_t kVideoTrackField = 3005;
  static constexpr int32_t kBindField = 3011;

  NBRAvsyncBindMessage(uint32_t audio_track_id,
                       uint32_t video_track_id,
                       bool bind);

  // The three fields of a received message of type 1028; each one is empty
  // when the message lacks it or holds another kind of value.
  struct Fields {
    std::optional<uint32_t> audio_track_id;
    std::optional<uint32_t> video_track_id;
    std::optional<bool> bind;
  };
  static Fields Read(const NBRMessage& message);
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_FRAMEWORK_NBR_AVSYNC_BIND_MESSAGE_H_
