#include "engine/video_manager/media_control_video_encode_profile_store.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "engine/engine_service_components.h"
#include "engine/video_manager/dar_evuro_manager.h"

namespace vexo {
namespace media_control_video_encode_profile_store {

std::mutex& OwnerMutex() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}

// The stores by engine id; the room layer's registry holds them weakly.
std::map<int64_t, std::shared_ptr<MediaControlVideoEncodeProfileStore>>&
Owners() {
  static auto* owners =
      new std::map<int64_t,
                   std::shared_ptr<MediaControlVideoEncodeProfileStore>>;
  return *owners;
}

}  // namespace media_control_video_encode_profile_store

std::vector<ServerVideoEncodeProfile>
MediaControlVideoEncodeProfileStore::GetVideoEncodeProfiles() {
  std::vector<ServerVideoEncodeProfile> out;
  std::shared_ptr<MediaControlConfiger> media_control =
      GetMediaControlConfigerComponent(engine_);
  if (!media_control)
    return out;
  for (const VideoEncodeProfile& p : media_control->GetVideoEncodeProfiles()) {
    ServerVideoEncodeProfile s;
    s.width = p.width;
    s.height = p.height;
    s.fps = p.fps;
    s.max_send_kbps = p.max_send_kbps;
    s.scale_mode = p.scale_mode;
    s.encode_preference = p.encode_preference;
    out.push_back(s);
  }
  return out;
}

void MediaControlVideoEncodeProfileStore::SetVideoEncodeProfiles(
    const std::vector<ServerVideoEncodeProfile>& profiles) {
  std::shared_ptr<MediaControlConfiger> media_control =
      GetMediaControlConfigerComponent(engine_);
  if (!media_control)
    return;
  std::string api_version;
  const std::vector<VideoEncodeProfile> current =
      media_control->GetVideoEncodeProfiles(&api_version);
  std::vector<VideoEncodeProfile> updated;
  for (size_t i = 0; i < profiles.size(); ++i) {
    VideoEncodeProfile p;
    if (i < current.size()) {
      p = current[i];
    } else if (!current.empty()) {
      p.codec_name = current.back().codec_name;
      p.codec_mode = current.back().codec_mode;
    }
    p.width = profiles[i].width;
    p.height = profiles[i].height;
    p.fps = profiles[i].fps;
    p.max_send_kbps = profiles[i].max_send_kbps;
    p.scale_mode = profiles[i].scale_mode;
    p.encode_preference = profiles[i].encode_preference;
    updated.push_back(p);
  }
  media_control->SetVideoEncodeProfiles(updated, api_version == "v2");
  std::shared_ptr<RtcMediaManager> media_manager =
      GetMediaManagerComponent(engine_);
  if (!media_manager)
    return;
  if (std::shared_ptr<DarEvuroManager> video =
          media_manager->GetVideoManager().lock()) {
    video->SetVideoEncoderConfig(media_control->GetVideoEncodeProfiles());
  }
}

void CreateVideoEncodeProfileStore(const EngineContextRef& engine) {
  auto store = std::make_shared<MediaControlVideoEncodeProfileStore>(engine);
  {
    std::lock_guard<std::mutex> lock(
        media_control_video_encode_profile_store::OwnerMutex());
    media_control_video_encode_profile_store::Owners()[engine.engine_id()] =
        store;
  }
  SetVideoEncodeProfileStore(engine, store);
}

void DestroyVideoEncodeProfileStore(const EngineContextRef& engine) {
  SetVideoEncodeProfileStore(engine, nullptr);
  std::lock_guard<std::mutex> lock(
      media_control_video_encode_profile_store::OwnerMutex());
  media_control_video_encode_profile_store::Owners().erase(engine.engine_id());
}

}  // namespace vexo
