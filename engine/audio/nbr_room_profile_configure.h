// The room profile the application chose and the room's audio configuration
// that follows from it: the Vpaas channel profile and room scene of each
// room profile, and the channel-profile configuration merged with the room
// scene's configuration. Runs on the worker queue; no lock of its own.
#ifndef ENGINE_AUDIO_NBR_ROOM_PROFILE_CONFIGURE_H_
#define ENGINE_AUDIO_NBR_ROOM_PROFILE_CONFIGURE_H_

#include <cstdint>
#include <map>
#include <string>

#include <json/json.h>

#include "base/engine/vexo_basic_engine_context.h"

namespace vexo {

// Merges `src` into `dst`: objects member by member (recursively), other
// values replace when both have the same type; arrays and values of another
// type are left alone.
void MergeJson(const Json::Value& src, Json::Value& dst);

// Parses a JSON text; false on a syntax error.
bool ParseAudioConfigText(const std::string& text, Json::Value* out);

// The member `name` of the engine's scene configuration document; null when
// there is none or the document does not parse.
Json::Value SceneConfigMember(const EngineContextRef& context,
                              const std::string& name);

class NbrRoomProfileConfigure {
 public:
  struct Profile {
    int32_t vpass_channel_profile = 0;
    std::string room_scene;
  };

  explicit NbrRoomProfileConfigure(const EngineContextRef& context);

  void init();
  // Selects `room_profile` when the table has it.
  void setRoomProfile(int32_t room_profile);
  // The room's channel profile and its configuration text; -1: no room.
  void updateVpaasChannelProfileConfigure(int32_t channel_profile,
                                          const std::string& channel_config);
  void updateSceneConfigure();
  // A copy of the configuration in force; null when there is none.
  Json::Value getRoomProfileConfigure();

  int32_t room_profile() const { return room_profile_; }
  int32_t vpass_channel_profile();
  std::string room_scene();

 private:
  Profile& Current();

  int32_t room_profile_ = 0;
  std::map<int32_t, Profile> profiles_;
  Json::Value effective_config_;
  Json::Value channel_config_;
  EngineContextRef context_;
};

}  // namespace vexo

#endif  // ENGINE_AUDIO_NBR_ROOM_PROFILE_CONFIGURE_H_
