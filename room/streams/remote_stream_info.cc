#include "room/streams/remote_stream_info.h"

#include "room/signaling/signaling_message.h"

namespace vexo {

RemoteStreamInfo::RemoteStreamInfo(const SignalingStream& s)
    : user_id(s.clientId),
      stream_id(s.streamId),
      channel_name(s.media.channelName),
      is_screen(s.screen),
      has_data(s.data),
      has_audio(s.audio),
      has_video(s.video),
      audio_stream(s.media.audiostream),
      video_stream(s.media.videostream),
      local_audio(s.media.localaudio),
      local_video(s.media.localvideo),
      ext_audio(s.media.extaudio),
      ext_video(s.media.extvideo),
      remote_session_id(s.remoteSessionId),
      elapse(s.elapse),
      first_frame_session_id(s.media.firstFrameSessionId),
      audio_sync_client_id(s.media.audioSyncClientId),
      video_type(s.media.videoType) {
  const int32_t flag = s.media.streamFlag;
  stream_kind = (flag == 2 || flag == 4 || flag == 8) ? flag : 1;
  video_descriptions.reserve(s.media.videoDescriptions.size());
  for (const VideoDescription& d : s.media.videoDescriptions) {
    RemoteVideoDescription v;
    v.width = d.width;
    v.height = d.height;
    v.frame_rate = d.framerate;
    v.max_kbps = d.maxkbps;
    video_descriptions.push_back(v);
  }
  sub_video_descriptions.reserve(s.media.subVideoDescriptions.size());
  for (const SubVideoDescription& d : s.media.subVideoDescriptions) {
    RemoteSubVideoDescription v;
    v.video_index = d.video_index;
    v.sub_index = d.sub_index;
    v.width = d.width;
    v.height = d.height;
    v.frame_rate = d.framerate;
    v.max_kbps = d.maxkbps;
    sub_video_descriptions.push_back(v);
  }
}

}  // namespace vexo
