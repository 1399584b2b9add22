// The profile queries of the engine's media control configurator in the
// form the local video track reads them.
#ifndef ENGINE_VIDEO_TRACK_MEDIA_CONTROL_PROFILES_H_
#define ENGINE_VIDEO_TRACK_MEDIA_CONTROL_PROFILES_H_

#include <memory>
#include <vector>

#include "engine/video_track/local_video_track.h"

namespace vexo {

class MediaControlConfiger;
struct VideoEncodeProfile;

namespace video_tracks {

class MediaControlProfiles : public LocalVideoTrackConfigurator {
 public:
  explicit MediaControlProfiles(std::shared_ptr<MediaControlConfiger> c)
      : configer_(std::move(c)) {}

  // The screen sub-stream profiles (key 10); empty without a configer.
  std::vector<VideoProfile> GetScreenSubVideoProfile() override;
  // Key 7, false when never set.
  bool GetFlag7() override;
  // The configer's simulcast layer groups; without a configer one group
  // with the default camera profile.
  std::vector<std::vector<VideoProfile>> GetCameraSubVideoProfiles() override;
  // The maximum camera publish profile with width >= height.
  VideoProfile GetMaxPublishProfile() override;
  std::vector<VideoProfile> GetVideoEncodeProfiles() override;
  int32_t GetCapturePreference() override;

 private:
  static VideoProfile FromSolution(const VideoEncodeProfile& p);

  std::shared_ptr<MediaControlConfiger> configer_;
};

}  // namespace video_tracks
}  // namespace vexo

#endif  // ENGINE_VIDEO_TRACK_MEDIA_CONTROL_PROFILES_H_
