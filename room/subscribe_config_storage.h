// The subscription settings of one room: default and per-user mutes, the
// pause flags, the automatic subscription flags, document sharing, the
// subscription of the local stream and the per-stream subscribe
// configurations. Used on the worker queue only.
#ifndef ROOM_SUBSCRIBE_CONFIG_STORAGE_H_
#define ROOM_SUBSCRIBE_CONFIG_STORAGE_H_

#include <map>
#include <string>
#include <utility>

#include "base/engine/vexo_basic_engine_context.h"
#include "vexortc/vexo_rtc_defines.h"

namespace vexo {

class SubscribeConfigStorage {
 public:
  struct UserMute {
    bool audio = false;
    bool video = false;
  };

  explicit SubscribeConfigStorage(const EngineContextRef& engine);

  // Back to the defaults: nothing muted or paused, both automatic
  // subscriptions on, no stored configurations.
  void Reset();

  bool default_mute_audio = false;
  bool default_mute_video = false;
  std::map<std::string, UserMute> user_mutes;
  bool audio_paused = false;
  bool video_paused = false;
  bool auto_subscribe_audio = true;
  bool auto_subscribe_video = true;
  bool doc_share = false;
  bool subscribe_local_stream = false;
  bool auto_sub_affects_screen = true;
  bool replace_mute_by_unsubscribe = false;
  // Keyed by (user id, is screen).
  std::map<std::pair<std::string, bool>, vexortc::SubscribeConfig> configs;
  std::map<std::string, vexortc::RemoteVideoConfig> remote_video_configs;

  // The user's entry, made with the default flags when absent.
  UserMute& UserEntry(const std::string& user_id);
  // The stored option of a stream; defaults when none is stored.
  vexortc::SubscribeConfig GetSubscribeOption(const std::string& user_id,
                                              bool is_screen) const;

 private:
  EngineContextRef engine_;
};

}  // namespace vexo

#endif  // ROOM_SUBSCRIBE_CONFIG_STORAGE_H_
