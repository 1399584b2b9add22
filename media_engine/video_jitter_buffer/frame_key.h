/*
 * FrameKey: the key of a video frame in the frame buffer and the decoded
 * frames history: an unwrapped picture id and a spatial layer, ordered by
 * picture id, then by layer.
 */
#ifndef MEDIA_ENGINE_VIDEO_JITTER_BUFFER_FRAME_KEY_H_
#define MEDIA_ENGINE_VIDEO_JITTER_BUFFER_FRAME_KEY_H_

#include <stdint.h>

namespace nbr {

struct FrameKey {
  FrameKey() = default;
  FrameKey(int64_t picture_id, uint8_t spatial_layer)
      : picture_id(picture_id), spatial_layer(spatial_layer) {}

  bool operator==(const FrameKey& o) const {
    return picture_id == o.picture_id && spatial_layer == o.spatial_layer;
  }
  bool operator!=(const FrameKey& o) const { return !(*this == o); }
  bool operator<(const FrameKey& o) const {
    if (picture_id != o.picture_id)
      return picture_id < o.picture_id;
    return spatial_layer < o.spatial_layer;
  }
  bool operator<=(const FrameKey& o) const { return !(o < *this); }
  bool operator>(const FrameKey& o) const { return o < *this; }
  bool operator>=(const FrameKey& o) const { return !(*this < o); }

  int64_t picture_id = 0;
  uint8_t spatial_layer = 0;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_VIDEO_JITTER_BUFFER_FRAME_KEY_H_
