#include "modules/rtc_media/video_processing/rtc_i420_texture_cache.h"

#include <cstring>

#include "base/engine/engine_log.h"
#include "base/engine/source_location.h"
#include "modules/rtc_media/video_processing/effect_gl.h"

namespace vexo {

std::shared_ptr<RTCI420TextureCache> RTCI420TextureCache::initWithContext(
    NSOpenGLContext* context) {
  (void)context;
  std::shared_ptr<RTCI420TextureCache> cache(new RTCI420TextureCache());
  cache->has_unpack_row_length_ = true;
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  cache->setupTextures();
  return cache;
}

RTCI420TextureCache::~RTCI420TextureCache() {
  glDeleteTextures(6, textures_);
}

void RTCI420TextureCache::setupTextures() {
  glGenTextures(6, textures_);
  for (uint32_t texture : textures_) {
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
}

void RTCI420TextureCache::uploadPlane(const uint8_t* plane,
                                      uint32_t texture,
                                      int width,
                                      int height,
                                      int stride) {
  glBindTexture(GL_TEXTURE_2D, texture);
  const uint8_t* data = plane;
  if (stride != width) {
    if (has_unpack_row_length_) {
      glPixelStorei(GL_UNPACK_ROW_LENGTH, stride);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED,
                   GL_UNSIGNED_BYTE, plane);
      glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
      return;
    }
    const size_t needed = static_cast<size_t>(width) * height;
    if (plane_buffer_.size() < needed)
      plane_buffer_.resize(needed);
    for (int row = 0; row < height; ++row) {
      std::memcpy(plane_buffer_.data() + static_cast<size_t>(row) * width,
                  plane + static_cast<size_t>(row) * stride, width);
    }
    data = plane_buffer_.data();
  }
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED,
               GL_UNSIGNED_BYTE, data);
}

void RTCI420TextureCache::uploadFrameToTextures(const DAREvuroFrame& frame) {
  current_texture_set_ = (current_texture_set_ + 1) % 2;
  std::shared_ptr<RTCI420Buffer> i420 = frame.buffer()->toI420();
  if (!i420) {
    EngineLogMessage(kEngineLogError, SourceLocation(__FILE__, __LINE__),
                     "uploadFrameToTextures", "Media")
        << "a frame without I420 form is not uploaded";
    return;
  }
  const int width = frame.width();
  const int height = frame.height();
  const int chroma_width = i420->chromaWidth();
  const int chroma_height = i420->chromaHeight();
  if (i420->strideY() != width || i420->strideU() != chroma_width ||
      i420->strideV() != chroma_width) {
    plane_buffer_.resize(static_cast<size_t>(width) * height);
  }
  uploadPlane(i420->dataY(), yTexture(), width, height, i420->strideY());
  uploadPlane(i420->dataU(), uTexture(), chroma_width, chroma_height,
              i420->strideU());
  uploadPlane(i420->dataV(), vTexture(), chroma_width, chroma_height,
              i420->strideV());
}

}  // namespace vexo
