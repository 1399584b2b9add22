#include "room/subscribe_config_storage.h"

namespace vexo {

SubscribeConfigStorage::SubscribeConfigStorage(const EngineContextRef& engine)
    : engine_(engine) {}

void SubscribeConfigStorage::Reset() {
  default_mute_audio = false;
  default_mute_video = false;
  user_mutes.clear();
  audio_paused = false;
  video_paused = false;
  auto_subscribe_audio = true;
  auto_subscribe_video = true;
  doc_share = false;
  subscribe_local_stream = false;
  auto_sub_affects_screen = true;
  replace_mute_by_unsubscribe = false;
  configs.clear();
  remote_video_configs.clear();
}

SubscribeConfigStorage::UserMute& SubscribeConfigStorage::UserEntry(
    const std::string& user_id) {
  auto it = user_mutes.find(user_id);
  if (it == user_mutes.end()) {
    UserMute mute;
    mute.audio = default_mute_audio;
    mute.video = default_mute_video;
    it = user_mutes.emplace(user_id, mute).first;
  }
  return it->second;
}

vexortc::SubscribeConfig SubscribeConfigStorage::GetSubscribeOption(
    const std::string& user_id,
    bool is_screen) const {
  auto it = configs.find({user_id, is_screen});
  if (it != configs.end())
    return it->second;
  vexortc::SubscribeConfig config;
  config.is_screen = is_screen;
  config.sub_audio = auto_subscribe_audio;
  config.sub_video = auto_subscribe_video;
  return config;
}

}  // namespace vexo
