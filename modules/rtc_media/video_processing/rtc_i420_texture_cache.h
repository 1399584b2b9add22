// RTCI420TextureCache uploads the planes of a frame's I420 form into one of
// two alternating sets of three one-channel (red) textures, so the set the
// GPU may still read is not overwritten by the next frame. Padded planes are
// uploaded with an unpack row length, or repacked row by row into a plane
// buffer when the context has none. Every call expects the view's 3.2 core
// context to be current.
#ifndef MODULES_RTC_MEDIA_VIDEO_PROCESSING_RTC_I420_TEXTURE_CACHE_H_
#define MODULES_RTC_MEDIA_VIDEO_PROCESSING_RTC_I420_TEXTURE_CACHE_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "media_engine/video/platform_frame_objects.h"

namespace vexo {

class NSOpenGLContext;

class RTCI420TextureCache {
 public:
  // `context` is not used: the current context gets the textures.
  static std::shared_ptr<RTCI420TextureCache> initWithContext(
      NSOpenGLContext* context);
  ~RTCI420TextureCache();
  RTCI420TextureCache(const RTCI420TextureCache&) = delete;
  RTCI420TextureCache& operator=(const RTCI420TextureCache&) = delete;

  void setupTextures();
  void uploadPlane(const uint8_t* plane,
                   uint32_t texture,
                   int width,
                   int height,
                   int stride);
  // Switches to the other set and uploads the frame's I420 planes; a frame
  // without I420 form is logged and leaves the textures as they were.
  void uploadFrameToTextures(const DAREvuroFrame& frame);

  uint32_t yTexture() const { return textures_[current_texture_set_ * 3]; }
  uint32_t uTexture() const { return textures_[current_texture_set_ * 3 + 1]; }
  uint32_t vTexture() const { return textures_[current_texture_set_ * 3 + 2]; }

  // For tests.
  int currentTextureSet() const { return current_texture_set_; }
  size_t planeBufferSize() const { return plane_buffer_.size(); }
  void setHasUnpackRowLengthForTesting(bool has) {
    has_unpack_row_length_ = has;
  }

 private:
  RTCI420TextureCache() = default;

  bool has_unpack_row_length_ = false;
  int current_texture_set_ = 0;
  uint32_t textures_[6] = {0, 0, 0, 0, 0, 0};
  std::vector<uint8_t> plane_buffer_;
};

}  // namespace vexo

#endif  // MODULES_RTC_MEDIA_VIDEO_PROCESSING_RTC_I420_TEXTURE_CACHE_H_
