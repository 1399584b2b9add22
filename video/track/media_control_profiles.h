// The profile queries of the engine's media control configurator in the
// form the local video track reads them.
#ifndef VIDEO_TRACK_MEDIA_CONTROL_PROFILES_H_
#define VIDEO_TRACK_MEDIA_CONTROL_PROFILES_H_

#include <memory>
#include <vector>

#include "video/track/local_video_track.h"

namespace vexo {

class MediaControlConfiger;

namespace video_tracks {

class MediaControlProfiles : public LocalVideoTrackConfigurator {
 public:
  explicit MediaControlProfiles(std::shared_ptr<MediaControlConfiger> c)
      : configer_(std::move(c)) {}

  // The configurator keeps no screen sub-stream profile: empty.
  std::vector<VideoProfile> GetScreenSubVideoProfile() override;
  // Key 7, false when never set.
  bool GetFlag7() override;
  // Key 12 is not kept: one list with {640, 360, 15, 600, 0, 0, 0, 1}.
  std::vector<std::vector<VideoProfile>> GetCameraSubVideoProfiles() override;
  // The maximum camera publish profile with width >= height.
  VideoProfile GetMaxPublishProfile() override;
  std::vector<VideoProfile> GetVideoEncodeProfiles() override;
  int32_t GetCapturePreference() override;

 private:
  std::shared_ptr<MediaControlConfiger> configer_;
};

}  // namespace video_tracks
}  // namespace vexo

#endif  // VIDEO_TRACK_MEDIA_CONTROL_PROFILES_H_
