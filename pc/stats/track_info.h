// The record the offer/answer handler keeps of each media-engine track a
// description announces; the peer connection and its statistics read them.
#ifndef PC_STATS_TRACK_INFO_H_
#define PC_STATS_TRACK_INFO_H_

#include <cstdint>
#include <string>

namespace vexo {

// Kinds of TrackInfo records.
enum TrackInfoKind : int32_t {
  kLocalAudioTrack = 0,
  kRemoteAudioTrack = 1,
  kLocalVideoTrack = 2,
  kRemoteVideoTrack = 3,
};

// One media-engine track announced by a description.
struct TrackInfo {
  // The media engine's track id; 0 until the engine accepted the track.
  uint32_t track_id = 0;
  std::string session_id;
  std::string stream_id;
  std::string sender_id;
  std::string mid;
  uint32_t ssrc = 0;
  bool is_screen = false;
  int64_t value1 = 0;
  int64_t value2 = 0;
  int32_t kind = kLocalAudioTrack;
};

}  // namespace vexo

#endif  // PC_STATS_TRACK_INFO_H_
