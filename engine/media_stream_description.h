// The description of a published or subscribed stream that the engine
// layer's tracks, streams and indexes share.
#ifndef ENGINE_MEDIA_STREAM_DESCRIPTION_H_
#define ENGINE_MEDIA_STREAM_DESCRIPTION_H_

#include <cstdint>
#include <string>

namespace vexo {
namespace audio_tracks {

// The published or subscribed stream a track belongs to, as the room layer
// describes it. Stream index 0 is the main stream, 1 the screen stream.
struct MediaStreamDescription {
  std::string stream_key;
  std::string text_a;
  std::string text_b;
  std::string user_id;
  std::string room_id;
  std::string stream_id;
  std::string session_id;
  int32_t stream_index = 0;
};

}  // namespace audio_tracks
}  // namespace vexo

#endif  // ENGINE_MEDIA_STREAM_DESCRIPTION_H_
