// One video layer of a local stream: size, frame rate, bitrate and the
// encoder settings that travel with it.
#ifndef ENGINE_VIDEO_TRACK_VIDEO_PROFILE_H_
#define ENGINE_VIDEO_TRACK_VIDEO_PROFILE_H_

#include <cstdint>

namespace vexo {

struct VideoProfile {
  int32_t width = 0;
  int32_t height = 0;
  int32_t fps = 0;
  // -1: the default bitrate of the size and rate; 0: from earlier profiles.
  int32_t kbps = 0;
  int32_t encode_preference = 0;
  int32_t codec = 0;
  int32_t hint = 0;
  int32_t mode = 0;

  bool operator==(const VideoProfile& o) const {
    return width == o.width && height == o.height && fps == o.fps &&
           kbps == o.kbps && encode_preference == o.encode_preference &&
           codec == o.codec && hint == o.hint && mode == o.mode;
  }
};

}  // namespace vexo

#endif  // ENGINE_VIDEO_TRACK_VIDEO_PROFILE_H_
