// Records that event senders put into callback records on the engine's bus.
// Each owns copies of its texts; its public part (the record of the public
// API) points into them and is valid while the record lives.
#ifndef STATS_TRACES_CALLBACK_RECORDS_H_
#define STATS_TRACES_CALLBACK_RECORDS_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/engine/bus_param.h"
#include "vexortc/vexo_rtc_defines.h"

namespace vexo {

struct OwnedRemoteStreamKey {
  std::string room_id;
  std::string user_id;
  vexortc::StreamIndex stream_index = vexortc::kStreamIndexMain;

  const vexortc::RemoteStreamKey& get() const {
    key_.room_id = room_id.c_str();
    key_.user_id = user_id.c_str();
    key_.stream_index = stream_index;
    return key_;
  }

 private:
  mutable vexortc::RemoteStreamKey key_;
};

struct NetworkQualityRecord {
  std::string user_id;
  double fraction_lost = 0;
  int rtt = 0;
  int total_bandwidth = 0;
  int tx_quality = 0;
  int rx_quality = 0;
};

inline vexortc::NetworkQualityStats ToPublicNetworkQuality(
    const NetworkQualityRecord& record) {
  vexortc::NetworkQualityStats stats;
  stats.uid = record.user_id.c_str();
  stats.fraction_lost = record.fraction_lost;
  stats.rtt = record.rtt;
  stats.total_bandwidth = record.total_bandwidth;
  stats.tx_quality = static_cast<vexortc::NetworkQuality>(record.tx_quality);
  stats.rx_quality = static_cast<vexortc::NetworkQuality>(record.rx_quality);
  return stats;
}

struct UserInfoRecord {
  std::string user_id;
  std::string extra_info;

  vexortc::UserInfo Public() const {
    return vexortc::UserInfo{user_id.c_str(), extra_info.c_str()};
  }
};

struct StreamRecord {
  std::string user_id;
  bool is_screen = false;
  bool has_audio = false;
  bool has_video = false;
  std::vector<vexortc::VideoSolutionDescription> video_descriptions;
  vexortc::VideoSolutionDescription max_description;
};

inline vexortc::MediaStreamInfo ToPublicMediaStreamInfo(StreamRecord& record) {
  vexortc::MediaStreamInfo info;
  info.user_id = record.user_id.c_str();
  info.is_screen = record.is_screen;
  info.has_audio = record.has_audio;
  info.has_video = record.has_video;
  info.video_stream_descriptions = record.video_descriptions.empty()
                                       ? nullptr
                                       : record.video_descriptions.data();
  info.video_stream_description_count =
      static_cast<int>(record.video_descriptions.size());
  info.max_profile = record.max_description;
  return info;
}

struct OwnedRemoteStreamSwitch {
  std::string user_id;
  vexortc::RemoteStreamSwitch event;

  const vexortc::RemoteStreamSwitch& get() const {
    event_.uid = user_id.c_str();
    event_.is_screen = event.is_screen;
    event_.before_video_index = event.before_video_index;
    event_.after_video_index = event.after_video_index;
    event_.before_enable = event.before_enable;
    event_.after_enable = event.after_enable;
    event_.reason = event.reason;
    return event_;
  }

 private:
  mutable vexortc::RemoteStreamSwitch event_;
};

struct OwnedRtcUser {
  std::string user_id;
  std::string meta_data;

  const vexortc::RtcUser& get() const {
    user_.user_id = user_id.c_str();
    user_.meta_data = meta_data.c_str();
    return user_;
  }

 private:
  mutable vexortc::RtcUser user_;
};

// Copies of the texts of a public record, taken before the record is posted
// to another queue; a null text becomes an empty one.
inline std::string OwnedText(const char* text) {
  return text ? std::string(text) : std::string();
}

inline OwnedRemoteStreamKey MakeOwnedRemoteStreamKey(
    const vexortc::RemoteStreamKey& key) {
  OwnedRemoteStreamKey owned;
  owned.room_id = OwnedText(key.room_id);
  owned.user_id = OwnedText(key.user_id);
  owned.stream_index = key.stream_index;
  return owned;
}

inline OwnedRtcUser MakeOwnedRtcUser(const vexortc::RtcUser& user) {
  OwnedRtcUser owned;
  owned.user_id = OwnedText(user.user_id);
  owned.meta_data = OwnedText(user.meta_data);
  return owned;
}

inline OwnedRemoteStreamSwitch MakeOwnedRemoteStreamSwitch(
    const vexortc::RemoteStreamSwitch& event) {
  OwnedRemoteStreamSwitch owned;
  owned.user_id = OwnedText(event.uid);
  owned.event = event;
  owned.event.uid = nullptr;
  return owned;
}

struct RemoteStreamStatsRecord {
  std::string user_id;
  vexortc::RemoteStreamStats stats;

  const vexortc::RemoteStreamStats& PublicStats() const {
    public_ = stats;
    public_.uid = user_id.c_str();
    return public_;
  }

 private:
  mutable vexortc::RemoteStreamStats public_;
};

struct SpeakerRecord {
  std::string user_id;
  int linear_volume = 0;
  int nonlinear_volume = 0;
};

inline vexortc::AudioVolumeInfo ToPublicAudioVolumeInfo(
    const SpeakerRecord& record) {
  vexortc::AudioVolumeInfo info;
  info.linear_volume = record.linear_volume;
  info.nonlinear_volume = record.nonlinear_volume;
  info.uid = record.user_id.c_str();
  return info;
}

struct ForwardStreamStateRecord {
  std::string room_id;
  int state = 0;
  int error = 0;

  vexortc::ForwardStreamStateInfo Public() const {
    vexortc::ForwardStreamStateInfo info;
    info.room_id = room_id.c_str();
    info.state = static_cast<vexortc::ForwardStreamState>(state);
    info.error = static_cast<vexortc::ForwardStreamError>(error);
    return info;
  }
};

struct ForwardStreamEventRecord {
  std::string room_id;
  int event = 0;

  vexortc::ForwardStreamEventInfo Public() const {
    vexortc::ForwardStreamEventInfo info;
    info.room_id = room_id.c_str();
    info.event = static_cast<vexortc::ForwardStreamEvent>(event);
    return info;
  }
};

// The owned forms of the forwarding state and event entries that the room
// event sender posts.
using OwnedForwardStreamStateInfo = ForwardStreamStateRecord;
using OwnedForwardStreamEventInfo = ForwardStreamEventRecord;

struct RecordingInfoRecord {
  std::string file_path;
  vexortc::RecordingInfo info;

  vexortc::RecordingInfo Public() const {
    vexortc::RecordingInfo result = info;
    result.file_path = file_path.c_str();
    return result;
  }
};

// The recording information value of the recording state and progress
// records ("RecordingInfoMsgData"): the file path, the codec (1 H.264, 2
// H.265 family, others unknown), width and height, with the text
// "unknow_conversion".
std::shared_ptr<BusParam> MakeRecordingInfoMessageValue(
    const std::string& file_path,
    int32_t video_codec,
    int32_t width,
    int32_t height);

// The progress value of the recording progress record ("RecordingProgress"):
// the elapsed ms and the octets written, with the text "unknow_conversion".
std::shared_ptr<BusParam> MakeRecordingProgressMessageValue(
    uint64_t duration_ms,
    uint64_t file_size);

struct RemoteAudioPropertyRecord {
  std::string room_id;
  std::string user_id;
  vexortc::StreamIndex stream_index = vexortc::kStreamIndexMain;
  vexortc::AudioPropertiesInfo properties;

  vexortc::RemoteAudioPropertiesInfo Public() const {
    vexortc::RemoteAudioPropertiesInfo info;
    info.stream_key.room_id = room_id.c_str();
    info.stream_key.user_id = user_id.c_str();
    info.stream_key.stream_index = stream_index;
    info.audio_properties_info = properties;
    return info;
  }
};

}  // namespace vexo

#endif  // STATS_TRACES_CALLBACK_RECORDS_H_
