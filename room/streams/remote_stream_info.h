// The room's record of one remote stream as the subscription code reads it:
// who publishes it, its kind, the video layers it offers and the room's two
// decisions whether its audio and its video are subscribed. It is built from
// the server's stream entry of a join acknowledgement, a stream push or a
// multi-chat subscription.
#ifndef ROOM_STREAMS_REMOTE_STREAM_INFO_H_
#define ROOM_STREAMS_REMOTE_STREAM_INFO_H_

#include <cstdint>
#include <string>
#include <vector>

namespace vexo {

struct SignalingStream;

// The subscription of one remote stream: which media, which video layer and
// size, and the priority. `sub_video_index` -1 means no sub-layer.
struct SubscribeConfig {
  bool is_screen = false;
  bool sub_video = true;
  bool sub_audio = true;
  int32_t video_index = 0;
  int32_t priority = 0;
  int32_t svc_layer = 0;
  int32_t framerate = 0;
  int32_t sub_width = 0;
  int32_t sub_height = 0;
  int32_t sub_video_index = -1;
};

inline bool operator==(const SubscribeConfig& a, const SubscribeConfig& b) {
  return a.is_screen == b.is_screen && a.sub_video == b.sub_video &&
         a.sub_audio == b.sub_audio && a.video_index == b.video_index &&
         a.priority == b.priority && a.svc_layer == b.svc_layer &&
         a.framerate == b.framerate && a.sub_width == b.sub_width &&
         a.sub_height == b.sub_height && a.sub_video_index == b.sub_video_index;
}
inline bool operator!=(const SubscribeConfig& a, const SubscribeConfig& b) {
  return !(a == b);
}

// One video layer a remote stream offers.
struct RemoteVideoDescription {
  int32_t width = 0;
  int32_t height = 0;
  int32_t frame_rate = 0;
  int32_t max_kbps = 0;
  // Not sent by the server: zero, zero, zero and one for every new entry.
  int32_t reserved0 = 0;
  int32_t reserved1 = 0;
  int32_t reserved2 = 0;
  int32_t reserved3 = 1;
};

// One sub-layer of a video layer.
struct RemoteSubVideoDescription {
  int32_t video_index = 0;
  int32_t sub_index = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t frame_rate = 0;
  int32_t max_kbps = 0;
  // Not sent by the server: zero, zero, zero and one for every new entry.
  int32_t reserved0 = 0;
  int32_t reserved1 = 0;
  int32_t reserved2 = 0;
  int32_t reserved3 = 1;
};

struct RemoteStreamInfo {
  RemoteStreamInfo() = default;
  // Copies the server's entry; "streamFlag" is kept only when it is 2, 4 or
  // 8, any other value reads as a normal stream (1). The channel name is
  // taken as it is: the signaling reader already put "main" for a missing
  // one.
  explicit RemoteStreamInfo(const SignalingStream& stream);

  std::string user_id;
  std::string stream_id;
  std::string channel_name;
  bool is_screen = false;
  bool has_data = false;
  bool has_audio = false;
  bool has_video = false;
  // "audiostream", "videostream", "localaudio", "localvideo".
  bool audio_stream = false;
  bool video_stream = false;
  bool local_audio = false;
  bool local_video = false;
  // "extaudio", "extvideo": the media comes from an external source.
  bool ext_audio = false;
  bool ext_video = false;
  // The stream flag: 1 a normal stream, 2 a document-sharing stream; 4 and 8
  // are further kinds the server may announce.
  int32_t stream_kind = 1;
  std::string remote_session_id;
  int32_t elapse = 0;
  int64_t first_frame_session_id = 0;
  std::string audio_sync_client_id;
  int32_t video_type = 0;
  bool is_local = false;
  std::vector<RemoteVideoDescription> video_descriptions;
  std::vector<RemoteSubVideoDescription> sub_video_descriptions;
  bool auto_subscribe_audio = false;
  bool auto_subscribe_video = false;
};

}  // namespace vexo

#endif  // ROOM_STREAMS_REMOTE_STREAM_INFO_H_
