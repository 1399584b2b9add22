// The description of a published or subscribed stream that the engine
// layer's tracks, streams and indexes share, and that the stream objects
// outside rooms (the stream manager's publishers and subscribers) share
// with the media side.
#ifndef ROOM_MEDIA_STREAM_DESCRIPTION_H_
#define ROOM_MEDIA_STREAM_DESCRIPTION_H_

#include <cstdint>
#include <string>

namespace vexo {
namespace audio_tracks {

// The published or subscribed stream a track belongs to, as the room layer
// or the stream manager describes it. Stream index 0 is the main stream, 1
// the screen stream.
//
// The stream objects outside rooms know the record as eight texts and a
// flag; by their entry numbers: 0 `stream_key`, 1 `stream_id`, 2
// `pc_session_id` (replaced at every start of such a stream and sent as
// "eventSessionId"), 3 `text_a`, 4 `user_id`, 5 `room_id`, 6 `session_id`
// (the room's session), 7 `stream_uuid` (a random id of a pushed stream);
// the flag is `stream_index`.
struct MediaStreamDescription {
  std::string stream_key;
  std::string text_a;
  std::string pc_session_id;
  std::string user_id;
  std::string room_id;
  std::string stream_id;
  std::string session_id;
  int32_t stream_index = 0;
  std::string stream_uuid;
};

}  // namespace audio_tracks

// The stream objects' name of the record.
using MediaStreamDescription = audio_tracks::MediaStreamDescription;

}  // namespace vexo

#endif  // ROOM_MEDIA_STREAM_DESCRIPTION_H_
