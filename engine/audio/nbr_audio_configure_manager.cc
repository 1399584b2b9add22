#include "engine/audio/nbr_audio_configure_manager.h"

#include <memory>
#include <utility>

#include "base/engine/engine_log.h"
#include "pc/peer_connection/pc_factory_wrapper.h"
#include "rtc/util/logsdk/engine_services.h"
#include "stats/traces/room_telemetry.h"

namespace vexo {
namespace nbr_audio_configure {

std::string CompactJson(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, value);
}

}  // namespace nbr_audio_configure

void AudioProfileTable::init() {
  const struct {
    int32_t profile;
    AudioProfileCodec codec;
  } kTable[] = {
      {1, {16000, 1, 0, 16000, 16000, 60, 32000, 1, Json::Value()}},
      {2, {24000, 1, 5, 48000, 48000, 20, 48000, 1, Json::Value()}},
      {3, {48000, -1, 10, 48000, 48000, 20, 128000, 2, Json::Value()}},
      {4, {48000, -1, 5, 48000, 48000, 20, 80000, 2, Json::Value()}},
      {5, {48000, -1, 5, 48000, 48000, 20, 64000, 1, Json::Value()}},
  };
  entries_[0] = AudioProfileCodec();
  for (const auto& row : kTable) {
    AudioProfileCodec codec = row.codec;
    Json::Value codec_json(Json::objectValue);
    codec_json["enc_internal_sr"] = codec.enc_internal_sr;
    if (codec.low_comp_dtx == 1)
      codec_json["low_comp_dtx"] = true;
    Json::Value opus(Json::objectValue);
    opus["complexity"] = codec.complexity;
    opus["dec_fs"] = codec.dec_fs;
    opus["enc_fs"] = codec.enc_fs;
    opus["packet_size"] = codec.packet_size;
    codec_json["opus"] = opus;
    codec.config["engine_VAC"]["codec"] = codec_json;
    codec.config["engine_ANM"]["enc_param"]["bitrate"] = codec.bitrate;
    codec.config["engine_ANM"]["enc_param"]["chn"] = codec.chn;
    entries_[row.profile] = codec;
  }
}

Json::Value AudioProfileTable::getConfig() const {
  auto it = entries_.find(audio_profile_);
  return it == entries_.end() ? Json::Value() : it->second.config;
}

NbrAudioConfigureManager::NbrAudioConfigureManager(
    const EngineContextRef& context,
    ServerConfigure engine)
    : room_profiles_(context), context_(context), engine_(std::move(engine)) {}

void NbrAudioConfigureManager::init() {
  audio_profiles_.init();
  room_profiles_.init();
}

void NbrAudioConfigureManager::setRoomProfile(int32_t room_profile) {
  room_profiles_.setRoomProfile(room_profile);
}

bool NbrAudioConfigureManager::ComposeOnto(Json::Value config,
                                           std::string* text) {
  if (runtime_scene_ != "#") {
    Json::Value scene = SceneConfigMember(context_, runtime_scene_);
    if (!scene.isNull())
      MergeJson(scene, config);
  }
  Json::Value profile = audio_profiles_.getConfig();
  if (!profile.empty())
    MergeJson(profile, config);
  *text = nbr_audio_configure::CompactJson(config);
  return true;
}

bool NbrAudioConfigureManager::getConfigure(std::string* text) {
  Json::Value config = room_profiles_.getRoomProfileConfigure();
  if (config.empty())
    return false;
  return ComposeOnto(std::move(config), text);
}

bool NbrAudioConfigureManager::getOutRoomConfigure(std::string* text) {
  std::shared_ptr<EngineVpaasConfig> vpaas = GetEngineVpaasConfig(context_);
  const std::string source = vpaas ? vpaas->GetConfigText() : std::string();
  if (source.empty())
    return false;
  Json::Value config;
  if (!ParseAudioConfigText(source, &config)) {
    VEXO_ENGINE_LOG(kEngineLogWarning, "Media")
        << "Vpaas channel profile config parse failed: " << source;
    return false;
  }
  if (config.empty())
    return false;
  return ComposeOnto(std::move(config), text);
}

void NbrAudioConfigureManager::setAudioConfig(const std::string& reason,
                                              const std::string& config,
                                              bool from_join_room) {
  if (std::shared_ptr<PCFactoryWrapper> wrapper =
          GetPCFactoryWrapper(context_).lock()) {
    wrapper->UpdateAudioConfig(config, from_join_room);
  }
  const std::string description =
      "{\"room_profile\":" + std::to_string(room_profiles_.room_profile()) +
      ",\"vpass_channel_profile\":" +
      std::to_string(room_profiles_.vpass_channel_profile()) +
      ",\"audio_profile\":" + std::to_string(audio_profiles_.audio_profile()) +
      ",\"room_scene\":\"" + room_profiles_.room_scene() +
      "\",\"runtime_scene\":\"" + runtime_scene_ + "\",\"config\":" + config +
      ",\"reason\":\"" + reason +
      "\",\"from_join_room\":" + (from_join_room ? "1" : "0") + "}";
  VEXO_ENGINE_LOG(kEngineLogWarning, "Media")
      << "setAudioConfig: " << description;
  if (engine_)
    engine_(config);
  ReportRtcInvokeStatus(context_, std::string(), description, 0,
                        "setAudioConfig", std::string(), 0);
}

void NbrAudioConfigureManager::updateVpaasChannelProfile(
    int32_t channel_profile,
    const std::string& channel_config) {
  room_profiles_.updateVpaasChannelProfileConfigure(channel_profile,
                                                    channel_config);
  std::string text;
  const bool ok =
      channel_profile == -1 ? getOutRoomConfigure(&text) : getConfigure(&text);
  if (ok)
    setAudioConfig("join_room", text, true);
}

void NbrAudioConfigureManager::onSceneConfigUpdated() {
  if (runtime_scene_ == "#" && room_profiles_.room_scene() == "#")
    return;
  room_profiles_.updateSceneConfigure();
  std::string text;
  if (getConfigure(&text))
    setAudioConfig("scene_config", text, false);
}

void NbrAudioConfigureManager::setAudioProfile(int32_t audio_profile) {
  if (audio_profile == audio_profiles_.audio_profile())
    return;
  audio_profiles_.set_audio_profile(audio_profile);
  std::string text;
  if (getConfigure(&text))
    setAudioConfig("audio_profile", text, false);
}

void NbrAudioConfigureManager::applyRuntimeSceneConfigure(
    const std::string& scene) {
  if (scene == runtime_scene_) {
    Json::Value warning(Json::objectValue);
    warning["scene"] = scene;
    warning["warning"] = "Same Scene";
    VEXO_ENGINE_LOG(kEngineLogWarning, "Media")
        << "applyRuntimeSceneConfigure:"
        << nbr_audio_configure::CompactJson(warning);
    return;
  }
  runtime_scene_ = scene;
  std::string text;
  if (getConfigure(&text))
    setAudioConfig("runtime_scene", text, false);
}

}  // namespace vexo
