// Composes the audio engine's server configuration text from the room
// profile's channel configuration, the room and runtime scenes and the audio
// profile's codec parameters, and applies it (audio engine, signaling server,
// log and telemetry) whenever one of them changes. Runs on the worker queue.
#ifndef ENGINE_AUDIO_NBR_AUDIO_CONFIGURE_MANAGER_H_
#define ENGINE_AUDIO_NBR_AUDIO_CONFIGURE_MANAGER_H_

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include <json/json.h>

#include "base/engine/vexo_basic_engine_context.h"
#include "engine/audio/nbr_room_profile_configure.h"

namespace vexo {

struct AudioProfileCodec {
  int32_t enc_internal_sr = 0;
  int32_t low_comp_dtx = -1;  // 1 true, -1 not given
  int32_t complexity = 0;
  int32_t dec_fs = 0;
  int32_t enc_fs = 0;
  int32_t packet_size = 0;
  int32_t bitrate = 0;
  int32_t chn = 0;
  Json::Value config;
};

class AudioProfileTable {
 public:
  void init();
  // A copy of the current profile's configuration; null when it has none.
  Json::Value getConfig() const;
  int32_t audio_profile() const { return audio_profile_; }
  void set_audio_profile(int32_t profile) { audio_profile_ = profile; }

 private:
  int32_t audio_profile_ = 0;
  std::map<int32_t, AudioProfileCodec> entries_;
};

class NbrAudioConfigureManager {
 public:
  // Hands a configuration text to the audio engine.
  using ServerConfigure = std::function<void(const std::string& json)>;

  NbrAudioConfigureManager(const EngineContextRef& context,
                           ServerConfigure engine);

  void init();
  void setRoomProfile(int32_t room_profile);
  // -1: no room is joined.
  void updateVpaasChannelProfile(int32_t channel_profile,
                                 const std::string& channel_config);
  void onSceneConfigUpdated();
  void setAudioProfile(int32_t audio_profile);
  void applyRuntimeSceneConfigure(const std::string& scene);

  // The composed text of the room; false when there is none.
  bool getConfigure(std::string* text);
  // The composed text from the engine's own configuration, outside rooms.
  bool getOutRoomConfigure(std::string* text);

  const std::string& runtime_scene() const { return runtime_scene_; }
  NbrRoomProfileConfigure& room_profiles() { return room_profiles_; }

 private:
  bool ComposeOnto(Json::Value config, std::string* text);
  void setAudioConfig(const std::string& reason,
                      const std::string& config,
                      bool from_join_room);

  AudioProfileTable audio_profiles_;
  NbrRoomProfileConfigure room_profiles_;
  std::string runtime_scene_ = "#";
  EngineContextRef context_;
  ServerConfigure engine_;
};

}  // namespace vexo

#endif  // ENGINE_AUDIO_NBR_AUDIO_CONFIGURE_MANAGER_H_
