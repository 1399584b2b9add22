#include "engine/video_track/media_control_profiles.h"

#include <algorithm>
#include <utility>

#include "engine/engine_service_components.h"

namespace vexo {
namespace video_tracks {

VideoProfile MediaControlProfiles::FromSolution(const VideoEncodeProfile& p) {
  return {
      p.width,      p.height, p.fps,       p.max_send_kbps, p.encode_preference,
      p.codec_name, 0,        p.codec_mode};
}

std::vector<VideoProfile> MediaControlProfiles::GetScreenSubVideoProfile() {
  std::vector<VideoProfile> profiles;
  if (!configer_)
    return profiles;
  for (const VideoEncodeProfile& p : configer_->GetScreenSubVideoProfile())
    profiles.push_back(FromSolution(p));
  return profiles;
}

bool MediaControlProfiles::GetFlag7() {
  return configer_ && configer_->IsSimulcastMode();
}

std::vector<std::vector<VideoProfile>>
MediaControlProfiles::GetCameraSubVideoProfiles() {
  if (!configer_)
    return {{FromSolution(MediaControlConfiger::DefaultCameraProfile())}};
  std::vector<std::vector<VideoProfile>> groups;
  for (const auto& group : configer_->GetSimulcastLayerGroups()) {
    std::vector<VideoProfile> layers;
    for (const VideoEncodeProfile& p : group)
      layers.push_back(FromSolution(p));
    groups.push_back(std::move(layers));
  }
  return groups;
}

VideoProfile MediaControlProfiles::GetMaxPublishProfile() {
  VideoProfile profile;
  if (!configer_)
    return profile;
  const VideoEncodeProfile limit = configer_->GetMaxPublishProfile();
  profile.width = std::max(limit.width, limit.height);
  profile.height = std::min(limit.width, limit.height);
  profile.fps = limit.fps;
  profile.kbps = limit.max_send_kbps;
  return profile;
}

std::vector<VideoProfile> MediaControlProfiles::GetVideoEncodeProfiles() {
  std::vector<VideoProfile> profiles;
  if (!configer_)
    return profiles;
  for (const VideoEncodeProfile& p : configer_->GetVideoEncodeProfiles())
    profiles.push_back(FromSolution(p));
  return profiles;
}

int32_t MediaControlProfiles::GetCapturePreference() {
  return configer_ ? configer_->GetVideoCaptureConfig().capture_preference : 0;
}

}  // namespace video_tracks
}  // namespace vexo
