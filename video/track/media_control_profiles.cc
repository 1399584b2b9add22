#include "video/track/media_control_profiles.h"

#include <algorithm>

#include "engine/engine_service_components.h"

namespace vexo {
namespace video_tracks {

std::vector<VideoProfile> MediaControlProfiles::GetScreenSubVideoProfile() {
  return {};
}

bool MediaControlProfiles::GetFlag7() {
  return configer_ && configer_->IsSimulcastMode();
}

std::vector<std::vector<VideoProfile>>
MediaControlProfiles::GetCameraSubVideoProfiles() {
  return {{{640, 360, 15, 600, 0, 0, 0, 1}}};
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
  for (const VideoEncodeProfile& p : configer_->GetVideoEncodeProfiles()) {
    profiles.push_back({p.width, p.height, p.fps, p.max_send_kbps,
                        p.encode_preference, p.codec_name, 0, p.codec_mode});
  }
  return profiles;
}

int32_t MediaControlProfiles::GetCapturePreference() {
  return configer_ ? configer_->GetVideoCaptureConfig().capture_preference : 0;
}

}  // namespace video_tracks
}  // namespace vexo
