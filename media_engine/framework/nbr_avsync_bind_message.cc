#include "media_engine/framework/nbr_avsync_bind_message.h"

namespace nbr {

NBRAvsyncBindMessage::NBRAvsyncBindMessage(uint32_t audio_track_id,
                                           uint32_t video_track_id,
                                           bool bind)
    : NBRMessage(kType) {
  fields().set(kAudioTrackField, NbrMessageValue::FromUint32(audio_track_id));
  fields().set(kVideoTrackField, NbrMessageValue::FromUint32(video_track_id));
  fields().set(kBindField, NbrMessageValue::FromBool(bind));
}

NBRAvsyncBindMessage::Fields NBRAvsyncBindMessage::Read(
    const NBRMessage& message) {
  Fields out;
  out.audio_track_id = message.fields().get_uint32(kAudioTrackField);
  out.video_track_id = message.fields().get_uint32(kVideoTrackField);
  out.bind = message.fields().get_bool(kBindField);
  return out;
}

}  // namespace nbr
