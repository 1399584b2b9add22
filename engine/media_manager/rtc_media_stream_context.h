// The media manager's table of local and remote streams, as the frame and
// data observer registry and the room's stream table name it: the one
// stream index of the media manager (stream ids to shared records, numeric
// handles bound to stream ids).
#ifndef ENGINE_MEDIA_MANAGER_RTC_MEDIA_STREAM_CONTEXT_H_
#define ENGINE_MEDIA_MANAGER_RTC_MEDIA_STREAM_CONTEXT_H_

#include <string>

#include "engine/media_manager/rtc_media_stream_context_manager.h"
#include "room/media_stream_description.h"

namespace vexo {

using RtcMediaStreamContext = RTCMediaSteramContextManager;
// A stream's record: its description (stream id, user id, room id and
// stream index are what the registry reads).
using MediaStreamRecord = audio_tracks::MediaStreamDescription;

inline MediaStreamRecord MakeStreamRecord(const std::string& stream_id,
                                          const std::string& room_id,
                                          const std::string& user_id,
                                          int32_t stream_index) {
  MediaStreamRecord record;
  record.stream_id = stream_id;
  record.room_id = room_id;
  record.user_id = user_id;
  record.stream_index = stream_index;
  return record;
}

}  // namespace vexo

#endif  // ENGINE_MEDIA_MANAGER_RTC_MEDIA_STREAM_CONTEXT_H_
