// The room's memory of what the application and the server said about what
// to receive: per-stream subscription requests, per-user audio and video
// switches and priorities, per-user and default video sizes, and the
// room-wide automatic subscription and pause settings. From it the storage
// computes the effective SubscribeConfig of one remote stream, with the
// choice of the video layer by size and the limit for screen streams.
//
// Threads: used on the worker queue only; the storage has no lock.
#ifndef ROOM_SUBSCRIPTION_SUBSCRIBE_CONFIG_STORAGE_H_
#define ROOM_SUBSCRIPTION_SUBSCRIBE_CONFIG_STORAGE_H_

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/engine/vexo_basic_engine_context.h"
#include "room/streams/remote_stream_info.h"

namespace vexo {

// The bounds of the media control configuration on subscribed video sizes:
// the largest camera and screen profiles as (width, height). A storage
// without them behaves as without a configuration: no layer is chosen by
// profile and screen streams are not limited.
struct SubscribeProfileLimits {
  std::function<std::pair<int32_t, int32_t>()> max_camera_profile;
  std::function<std::pair<int32_t, int32_t>()> max_screen_profile;
};

class SubscribeConfigStorage {
 public:
  struct VideoConfig {
    int32_t framerate = 0;
    int32_t width = 0;
    int32_t height = 0;
  };
  struct StreamSubscribeEntry {
    bool audio_opted_out = false;
    bool video_opted_out = false;
    SubscribeConfig config;
  };
  struct UserSubscribeEntry {
    bool audio_off = false;
    bool video_off = false;
    int32_t priority = 0;
  };

  explicit SubscribeConfigStorage(const EngineContextRef& engine);

  void SetProfileLimits(const SubscribeProfileLimits& limits) {
    limits_ = limits;
  }

  // Takes the application's configuration of a stream: the audio part when
  // audio is not subscribed automatically, the video part when video is
  // not; writes the remote stream's decisions accordingly.
  void StoreUserConfig(const std::string& user_id,
                       bool is_screen,
                       const SubscribeConfig& config,
                       RemoteStreamInfo* stream);
  void StoreUnsubscribe(const std::string& user_id,
                        bool is_screen,
                        RemoteStreamInfo* stream);
  // Media type 1 audio, 2 video, 3 both. Returns whether video is wanted.
  bool StoreSubscribeRequest(const std::string& user_id,
                             bool is_screen,
                             int32_t media_type,
                             int32_t video_index,
                             RemoteStreamInfo* stream);
  // Mask bit 0 audio, bit 1 video.
  void StoreSubscribeState(const std::string& user_id,
                           bool is_screen,
                           int32_t media_mask,
                           bool subscribe,
                           RemoteStreamInfo* stream);
  SubscribeConfig GetSubscribeOption(const std::string& user_id,
                                     bool is_screen,
                                     const RemoteStreamInfo* stream) const;

  bool AudioAutoSubscribe(const std::string& user_id,
                          bool is_screen,
                          bool is_local) const;
  bool VideoAutoSubscribe(const std::string& user_id,
                          bool is_screen,
                          bool is_local) const;
  bool AudioDecisionForKind(const std::string& user_id,
                            bool is_screen,
                            bool is_local,
                            int32_t stream_kind) const;
  bool VideoDecisionForKind(const std::string& user_id,
                            bool is_screen,
                            bool is_local,
                            int32_t stream_kind) const;

  void SetDefaultVideoConfig(int32_t framerate, int32_t width, int32_t height);
  void SetUserVideoConfig(const std::string& user_id, const VideoConfig& c);
  // Each returns whether the stored value changed.
  bool SetUserAudioOff(const std::string& user_id, bool off);
  bool SetUserVideoOff(const std::string& user_id, bool off);
  bool SetUserPriority(const std::string& user_id, int32_t priority);
  void SetAllUsersAudioOff(bool off);
  void SetAllUsersVideoOff(bool off);
  void SetAllAudioPaused(bool paused) { all_audio_paused_ = paused; }
  void SetAllVideoPaused(bool paused) { all_video_paused_ = paused; }
  void SetAutoSubscribe(bool audio, bool video) {
    auto_subscribe_audio_ = audio;
    auto_subscribe_video_ = video;
  }
  bool IsAutoSubscribeAll() const {
    return auto_subscribe_audio_ && auto_subscribe_video_;
  }
  void SetMuteReplacesUnsubscribe(bool flag) {
    mute_replaces_unsubscribe_ = flag;
  }
  void SetAutoSubscribeAffectsScreen(bool flag) {
    auto_subscribe_affects_screen_ = flag;
  }
  void SetDocShareSubscribe(bool flag, std::vector<RemoteStreamInfo*>* streams);
  void SetSubscribeLocalStream(bool flag,
                               std::vector<RemoteStreamInfo*>* streams);
  void ForgetUser(const std::string& user_id, bool is_screen);
  void Reset();

  // Read access for the room.
  bool auto_subscribe_audio() const { return auto_subscribe_audio_; }
  bool auto_subscribe_video() const { return auto_subscribe_video_; }
  bool doc_share_subscribe() const { return doc_share_subscribe_; }
  bool subscribe_local_stream() const { return subscribe_local_stream_; }
  bool mute_replaces_unsubscribe() const { return mute_replaces_unsubscribe_; }
  bool auto_subscribe_affects_screen() const {
    return auto_subscribe_affects_screen_;
  }
  bool all_audio_paused() const { return all_audio_paused_; }
  bool all_video_paused() const { return all_video_paused_; }
  const StreamSubscribeEntry* FindStreamEntry(const std::string& user_id,
                                              bool is_screen) const;
  const UserSubscribeEntry* FindUserEntry(const std::string& user_id) const;
  const VideoConfig& default_video_config() const {
    return default_video_config_;
  }

  // "<user>_of_SCR" or "<user>_of_CAM".
  static std::string StreamKey(const std::string& user_id, bool is_screen);

 private:
  bool AutomaticAudio(bool is_screen) const;
  bool AutomaticVideo(bool is_screen) const;
  StreamSubscribeEntry& EntryFor(const std::string& user_id, bool is_screen);
  UserSubscribeEntry& UserEntryFor(const std::string& user_id);
  void ApplyAudioWish(StreamSubscribeEntry* entry,
                      bool wanted,
                      RemoteStreamInfo* stream);
  void ApplyVideoWish(StreamSubscribeEntry* entry,
                      bool wanted,
                      RemoteStreamInfo* stream);
  void SelectVideoIndex(SubscribeConfig* c,
                        const RemoteStreamInfo* stream) const;
  void AdaptScreenSubscribeConfig(SubscribeConfig* c,
                                  const RemoteStreamInfo* stream) const;

  std::map<std::string, StreamSubscribeEntry> stream_entries_;
  std::map<std::string, UserSubscribeEntry> user_entries_;
  std::map<std::string, VideoConfig> user_video_configs_;
  VideoConfig default_video_config_;
  bool default_user_audio_off_ = false;
  bool default_user_video_off_ = false;
  bool all_video_paused_ = false;
  bool all_audio_paused_ = false;
  bool auto_subscribe_video_ = true;
  bool auto_subscribe_audio_ = true;
  bool doc_share_subscribe_ = false;
  bool subscribe_local_stream_ = false;
  bool mute_replaces_unsubscribe_ = false;
  bool auto_subscribe_affects_screen_ = false;
  EngineContextRef engine_;
  SubscribeProfileLimits limits_;
};

}  // namespace vexo

#endif  // ROOM_SUBSCRIPTION_SUBSCRIBE_CONFIG_STORAGE_H_
