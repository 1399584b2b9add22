// Callback argument records: owning copies of the public records that the
// application's handlers receive. An event sender makes one on its own thread
// (every text copied into a string of the record), moves it into the shared
// holder of a bus parameter and posts the message; the event handler manager
// reads it back on "rtc_callback_queue" and hands the record's public view to
// the handler. A record is read-only once it is in a parameter, so any number
// of dispatchers may read it at once; a view is valid while its record lives.
//
// Two layouts exist. An embedded-view record keeps a complete public record
// whose text pointers aim at the record's own strings at all times: every
// constructor, copy and move re-aims them before it returns (a short text
// lives inside the string object, so a pointer taken from the source would
// point into the source record). Its strings are set by its constructor; a
// record changed afterwards must be re-made. A computed-view record builds a
// fresh public record on request.
#ifndef STATS_TRACES_CALLBACK_RECORDS_H_
#define STATS_TRACES_CALLBACK_RECORDS_H_

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/engine/bus_param.h"
#include "vexortc/vexo_rtc_defines.h"

namespace vexo {

// The owned copy of a public text; a null text becomes an empty one.
inline std::string OwnedText(const char* text) {
  return text ? std::string(text) : std::string();
}

// The copy and move operations of an embedded-view record `T`: members are
// copied or moved by `T::Take`, then `T::Aim` re-aims the view.
#define VEXO_EMBEDDED_VIEW_RECORD(T) \
  T(const T& other) {                \
    Take(other);                     \
  }                                  \
  T(T&& other) noexcept {            \
    Take(std::move(other));          \
  }                                  \
  T& operator=(const T& other) {     \
    if (this != &other)              \
      Take(other);                   \
    return *this;                    \
  }                                  \
  T& operator=(T&& other) noexcept { \
    if (this != &other)              \
      Take(std::move(other));        \
    return *this;                    \
  }

// The key of a remote stream (embedded; the record reads as its key).
struct OwnedRemoteStreamKey {
  OwnedRemoteStreamKey() { Aim(); }
  OwnedRemoteStreamKey(std::string room, std::string user, int32_t index)
      : room_id(std::move(room)), user_id(std::move(user)) {
    key_.stream_index = static_cast<vexortc::StreamIndex>(index);
    Aim();
  }
  VEXO_EMBEDDED_VIEW_RECORD(OwnedRemoteStreamKey)

  const vexortc::RemoteStreamKey& get() const { return key_; }
  vexortc::StreamIndex stream_index() const { return key_.stream_index; }

  std::string room_id;
  std::string user_id;

 private:
  template <typename R>
  void Take(R&& other) {
    key_ = other.key_;
    room_id = std::forward<R>(other).room_id;
    user_id = std::forward<R>(other).user_id;
    Aim();
  }
  void Aim() {
    key_.room_id = room_id.c_str();
    key_.user_id = user_id.c_str();
  }
  vexortc::RemoteStreamKey key_;
};

OwnedRemoteStreamKey MakeOwnedRemoteStreamKey(
    const vexortc::RemoteStreamKey& key);

// The quality of one user's network (computed view).
struct NetworkQualityRecord {
  std::string user_id;
  int rtt = 0;
  double fraction_lost = 0;
  int total_bandwidth = 0;
  int tx_quality = 0;
  // Kept for the room's own use; no public place.
  int room_value = 0;
  int rx_quality = 0;
  int tx_estimate_bandwidth = 0;
  int tx_bandwidth_status = 0;
  int rx_estimate_bandwidth = 0;
  int rx_bandwidth_status = 0;
  // Kept for the room's own use; no public place.
  int room_value2 = 0;

  // Fills `stats` with the user id, loss, round-trip time, total bandwidth
  // and both qualities; the text points into this record.
  void ToPublicNetworkQualityStats(vexortc::NetworkQualityStats* stats) const;
};

vexortc::NetworkQualityStats ToPublicNetworkQuality(
    const NetworkQualityRecord& record);

// One user's information of the user-joined callback (computed view).
struct UserInfoRecord {
  UserInfoRecord() = default;
  explicit UserInfoRecord(const vexortc::UserInfo& info)
      : user_id(OwnedText(info.uid)), extra_info(OwnedText(info.extra_info)) {}
  UserInfoRecord(std::string uid, std::string extra)
      : user_id(std::move(uid)), extra_info(std::move(extra)) {}

  vexortc::UserInfo ToPublicUserInfo() const {
    return vexortc::UserInfo{user_id.c_str(), extra_info.c_str()};
  }
  vexortc::UserInfo Public() const { return ToPublicUserInfo(); }

  std::string user_id;
  std::string extra_info;
};

// A stream of the stream add and remove callbacks (computed view).
struct MediaStreamInfoRecord {
  MediaStreamInfoRecord() = default;
  // Takes the first `video_stream_description_count` profiles (none when
  // the count is 0 or less or the array is missing).
  explicit MediaStreamInfoRecord(const vexortc::MediaStreamInfo& info);

  // Fills `info`; its profile pointer is the start of this record's list.
  void ToPublicMediaStreamInfo(vexortc::MediaStreamInfo* info) const;

  std::string user_id;
  bool is_screen = false;
  bool has_video = false;
  bool has_audio = false;
  std::vector<vexortc::VideoSolutionDescription> video_descriptions;
  vexortc::VideoSolutionDescription max_description;
};
using StreamRecord = MediaStreamInfoRecord;

vexortc::MediaStreamInfo ToPublicMediaStreamInfo(
    const MediaStreamInfoRecord& record);

// A simulcast stream switch (embedded).
struct RemoteStreamSwitchRecord {
  RemoteStreamSwitchRecord() { Aim(); }
  explicit RemoteStreamSwitchRecord(const vexortc::RemoteStreamSwitch& event)
      : user_id(OwnedText(event.uid)), event(event) {
    Aim();
  }
  VEXO_EMBEDDED_VIEW_RECORD(RemoteStreamSwitchRecord)

  const vexortc::RemoteStreamSwitch& ToPublicRemoteStreamSwitch() const {
    return event;
  }
  const vexortc::RemoteStreamSwitch& get() const { return event; }

  std::string user_id;
  // The public record; its `uid` aims at `user_id`.
  vexortc::RemoteStreamSwitch event;

 private:
  template <typename R>
  void Take(R&& other) {
    user_id = std::forward<R>(other).user_id;
    event = other.event;
    Aim();
  }
  void Aim() { event.uid = user_id.c_str(); }
};
using OwnedRemoteStreamSwitch = RemoteStreamSwitchRecord;

inline RemoteStreamSwitchRecord MakeOwnedRemoteStreamSwitch(
    const vexortc::RemoteStreamSwitch& event) {
  return RemoteStreamSwitchRecord(event);
}

// The statistics of one remote stream (embedded).
struct RemoteStreamStatsRecord {
  RemoteStreamStatsRecord() { Aim(); }
  explicit RemoteStreamStatsRecord(const vexortc::RemoteStreamStats& stats)
      : user_id(OwnedText(stats.uid)), stats(stats) {
    Aim();
  }
  VEXO_EMBEDDED_VIEW_RECORD(RemoteStreamStatsRecord)

  const vexortc::RemoteStreamStats& PublicStats() const { return stats; }

  std::string user_id;
  // The public record; its `uid` aims at `user_id`.
  vexortc::RemoteStreamStats stats;

 private:
  template <typename R>
  void Take(R&& other) {
    user_id = std::forward<R>(other).user_id;
    stats = other.stats;
    Aim();
  }
  void Aim() { stats.uid = user_id.c_str(); }
};

// The user of the frame send and play state callbacks (embedded).
struct RtcUserRecord {
  RtcUserRecord() { Aim(); }
  explicit RtcUserRecord(const vexortc::RtcUser& user)
      : user_id(OwnedText(user.user_id)), meta_data(OwnedText(user.meta_data)) {
    Aim();
  }
  VEXO_EMBEDDED_VIEW_RECORD(RtcUserRecord)

  const vexortc::RtcUser& ToPublicRtcUser() const { return user_; }
  const vexortc::RtcUser& get() const { return user_; }

  std::string user_id;
  std::string meta_data;

 private:
  template <typename R>
  void Take(R&& other) {
    user_id = std::forward<R>(other).user_id;
    meta_data = std::forward<R>(other).meta_data;
    Aim();
  }
  void Aim() {
    user_.user_id = user_id.c_str();
    user_.meta_data = meta_data.c_str();
  }
  vexortc::RtcUser user_;
};
using OwnedRtcUser = RtcUserRecord;

inline RtcUserRecord MakeOwnedRtcUser(const vexortc::RtcUser& user) {
  return RtcUserRecord(user);
}

// One entry of the audio volume indication (computed view); the smooth
// volume has no public place.
struct AudioVolumeRecord {
  std::string user_id;
  int linear_volume = 0;
  int nonlinear_volume = 0;
  int smooth_volume = 0;

  vexortc::AudioVolumeInfo ToPublicAudioVolumeInfo() const {
    vexortc::AudioVolumeInfo info;
    info.linear_volume = linear_volume;
    info.nonlinear_volume = nonlinear_volume;
    info.uid = user_id.c_str();
    return info;
  }
};
using SpeakerRecord = AudioVolumeRecord;

inline vexortc::AudioVolumeInfo ToPublicAudioVolumeInfo(
    const AudioVolumeRecord& record) {
  return record.ToPublicAudioVolumeInfo();
}

// One state of the forward-stream state callback (computed view).
struct ForwardStreamStateRecord {
  std::string room_id;
  int state = 0;
  int error = 0;

  vexortc::ForwardStreamStateInfo ToPublicForwardStreamStateInfo() const {
    vexortc::ForwardStreamStateInfo info;
    info.room_id = room_id.c_str();
    info.state = static_cast<vexortc::ForwardStreamState>(state);
    info.error = static_cast<vexortc::ForwardStreamError>(error);
    return info;
  }
  vexortc::ForwardStreamStateInfo Public() const {
    return ToPublicForwardStreamStateInfo();
  }
};

// One event of the forward-stream event callback (computed view).
struct ForwardStreamEventRecord {
  std::string room_id;
  int event = 0;

  vexortc::ForwardStreamEventInfo ToPublicForwardStreamEventInfo() const {
    vexortc::ForwardStreamEventInfo info;
    info.room_id = room_id.c_str();
    info.event = static_cast<vexortc::ForwardStreamEvent>(event);
    return info;
  }
  vexortc::ForwardStreamEventInfo Public() const {
    return ToPublicForwardStreamEventInfo();
  }
};

// The owned forms of the forwarding state and event entries that the room
// event sender posts.
using OwnedForwardStreamStateInfo = ForwardStreamStateRecord;
using OwnedForwardStreamEventInfo = ForwardStreamEventRecord;

// One destination of a forward-stream call, carried into the room's task.
struct ForwardDestinationRecord {
  std::string token;
  std::string room_id;
};

// The destinations of a forward-stream call in public order, skipping every
// one whose token or room id is missing. Empty when `destinations` is null
// or `count` is 0 or less (the caller refuses the call then).
std::vector<ForwardDestinationRecord> MakeForwardDestinationRecords(
    const vexortc::ForwardStreamInfo* destinations,
    int count);

// The recorder's information of the recording callbacks (embedded; copies).
struct RecordingInfoRecord {
  RecordingInfoRecord() { Aim(); }
  RecordingInfoRecord(std::string path,
                      vexortc::VideoCodecType codec,
                      int width,
                      int height)
      : file_path(std::move(path)) {
    info.video_codec_type = codec;
    info.width = width;
    info.height = height;
    Aim();
  }
  VEXO_EMBEDDED_VIEW_RECORD(RecordingInfoRecord)

  const vexortc::RecordingInfo& ToPublicRecordingInfo() const { return info; }
  vexortc::RecordingInfo Public() const { return info; }

  // The public record; its `file_path` aims at `file_path`.
  vexortc::RecordingInfo info;
  std::string file_path;

 private:
  template <typename R>
  void Take(R&& other) {
    info = other.info;
    file_path = std::forward<R>(other).file_path;
    Aim();
  }
  void Aim() { info.file_path = file_path.c_str(); }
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

// The audio properties of one remote stream (computed view).
struct RemoteAudioPropertiesRecord {
  std::string room_id;
  std::string user_id;
  vexortc::StreamIndex stream_index = vexortc::kStreamIndexMain;
  vexortc::AudioPropertiesInfo properties;

  vexortc::RemoteAudioPropertiesInfo ToPublicRemoteAudioPropertiesInfo() const {
    vexortc::RemoteAudioPropertiesInfo info;
    info.stream_key.room_id = room_id.c_str();
    info.stream_key.user_id = user_id.c_str();
    info.stream_key.stream_index = stream_index;
    info.audio_properties_info = properties;
    return info;
  }
  vexortc::RemoteAudioPropertiesInfo Public() const {
    return ToPublicRemoteAudioPropertiesInfo();
  }
};
using RemoteAudioPropertyRecord = RemoteAudioPropertiesRecord;

#undef VEXO_EMBEDDED_VIEW_RECORD

}  // namespace vexo

#endif  // STATS_TRACES_CALLBACK_RECORDS_H_
