#include "engine/audio/nbr_room_profile_configure.h"

#include <memory>

#include "base/engine/engine_log.h"
#include "rtc/util/logsdk/engine_services.h"

namespace vexo {

void MergeJson(const Json::Value& src, Json::Value& dst) {
  if (src.type() != dst.type())
    return;
  if (src.isObject()) {
    for (const std::string& name : src.getMemberNames()) {
      if (dst.isMember(name))
        MergeJson(src[name], dst[name]);
      else
        dst[name] = src[name];
    }
    return;
  }
  if (src.isArray())
    return;
  dst = src;
}

bool ParseAudioConfigText(const std::string& text, Json::Value* out) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  Json::Value value;
  if (!reader->parse(text.data(), text.data() + text.size(), &value, &errors))
    return false;
  *out = value;
  return true;
}

Json::Value SceneConfigMember(const EngineContextRef& context,
                              const std::string& name) {
  std::shared_ptr<EngineVpaasConfig> vpaas = GetEngineVpaasConfig(context);
  Json::Value member;
  if (!vpaas || !vpaas->GetSceneConfig(name, &member))
    return Json::Value();
  return member;
}

NbrRoomProfileConfigure::NbrRoomProfileConfigure(
    const EngineContextRef& context)
    : context_(context) {}

void NbrRoomProfileConfigure::init() {
  const struct {
    int32_t room_profile;
    int32_t channel_profile;
    const char* scene;
  } kTable[] = {
      {0, 0, "#"},
      {1, 1, "#"},
      {2, 2, "#"},
      {3, 3, "#"},
      {4, 4, "#"},
      {5, 0, "#"},
      {6, 1, "Zar_chatroom"},
      {7, 0, "FeedShare"},
      {8, 2, "standard"},
      {9, 1, "Zar_PK"},
      {10, 1, "Zar_chatroom"},
      {11, 1, "Zar_KTV"},
      {12, 1, "Zar_KTV"},
      {13, 4, "#"},
      {14, 4, "#"},
      {15, 4, "#"},
      {16, 5, "#"},
      {17, 6, "#"},
      {18, 0, "#"},
  };
  for (const auto& row : kTable)
    profiles_[row.room_profile] = {row.channel_profile, row.scene};
}

void NbrRoomProfileConfigure::setRoomProfile(int32_t room_profile) {
  if (profiles_.count(room_profile) != 0)
    room_profile_ = room_profile;
}

NbrRoomProfileConfigure::Profile& NbrRoomProfileConfigure::Current() {
  // A profile without an entry gets channel profile 0 and no scene.
  return profiles_[room_profile_];
}

int32_t NbrRoomProfileConfigure::vpass_channel_profile() {
  return Current().vpass_channel_profile;
}

std::string NbrRoomProfileConfigure::room_scene() {
  return Current().room_scene;
}

void NbrRoomProfileConfigure::updateVpaasChannelProfileConfigure(
    int32_t channel_profile,
    const std::string& channel_config) {
  if (channel_profile == -1) {
    effective_config_ = Json::Value();
    room_profile_ = 0;
    return;
  }
  if (channel_profile != Current().vpass_channel_profile)
    return;
  effective_config_.clear();
  if (!ParseAudioConfigText(channel_config, &channel_config_)) {
    VEXO_ENGINE_LOG(kEngineLogWarning, "Media")
        << "Vpaas channel profile config parse failed: " << channel_config;
    return;
  }
  effective_config_ = channel_config_;
  Json::Value scene = SceneConfigMember(context_, Current().room_scene);
  if (!scene.isNull())
    MergeJson(scene, effective_config_);
}

void NbrRoomProfileConfigure::updateSceneConfigure() {
  std::shared_ptr<EngineVpaasConfig> vpaas = GetEngineVpaasConfig(context_);
  if (channel_config_.empty() && vpaas) {
    const std::string text = vpaas->GetConfigText();
    if (!ParseAudioConfigText(text, &channel_config_)) {
      VEXO_ENGINE_LOG(kEngineLogWarning, "Media")
          << "Vpaas channel profile config parse failed: " << text;
      return;
    }
  }
  Json::Value scene = SceneConfigMember(context_, Current().room_scene);
  if (scene.empty())
    return;
  effective_config_ = channel_config_;
  MergeJson(scene, effective_config_);
}

Json::Value NbrRoomProfileConfigure::getRoomProfileConfigure() {
  if (effective_config_.empty()) {
    if (std::shared_ptr<EngineVpaasConfig> vpaas =
            GetEngineVpaasConfig(context_)) {
      const std::string text = vpaas->GetConfigText();
      // No text yet is no configuration, not a fault worth a warning.
      if (text.empty())
        return Json::Value();
      if (!ParseAudioConfigText(text, &effective_config_)) {
        VEXO_ENGINE_LOG(kEngineLogWarning, "Media")
            << "scene configure parse failed: " << text;
        return Json::Value();
      }
    }
  }
  return effective_config_;
}

}  // namespace vexo
