#include "modules/rtc_media/video_processing/texture_helper.h"

#include <chrono>

#include "modules/rtc_media/video_processing/effect_core_logger.h"
#include "modules/rtc_media/video_processing/effect_gl.h"
#include "modules/rtc_media/video_processing/egl_context_helper.h"

namespace vexo {
namespace {

constexpr char kTextureModule[] = "textureHelper";

}  // namespace

int32_t BytesPerPixel(uint32_t gl_format) {
  switch (gl_format) {
    case GL_RGBA:
      return 4;
    case GL_RGB:
      return 3;
    case GL_RG:
      return 2;
    case GL_RED:
      return 1;
    default:
      EFFECT_LOG(kTextureModule, 0, "bad color format! default to RGBA");
      return 4;
  }
}

EffectTexture::EffectTexture(int32_t width,
                             int32_t height,
                             uint32_t gl_format,
                             uint32_t frame_buffer,
                             int32_t filter)
    : width_(width),
      height_(height),
      format_(gl_format),
      frame_buffer_(frame_buffer) {
  GLuint name = 0;
  glGenTextures(1, &name);
  CheckGLError(__FILE__, __LINE__);
  texture_ = name;
  glBindTexture(GL_TEXTURE_2D, name);
  CheckGLError(__FILE__, __LINE__);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  CheckGLError(__FILE__, __LINE__);
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  CheckGLError(__FILE__, __LINE__);
  glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(gl_format), width, height,
               0, gl_format, GL_UNSIGNED_BYTE, nullptr);
  CheckGLError(__FILE__, __LINE__);
  glBindTexture(GL_TEXTURE_2D, 0);
  CheckGLError(__FILE__, __LINE__);
}

EffectTexture::~EffectTexture() {
  glBindTexture(GL_TEXTURE_2D, 0);
  if (texture_ != 0) {
    GLuint name = texture_;
    glDeleteTextures(1, &name);
  }
}

bool EffectTexture::Acquire(int64_t timeout_ms) {
  std::unique_lock<std::mutex> lock(guard_mutex_);
  if (timeout_ms > 0) {
    if (!guard_condition_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                   [this] { return guard_count_ > 0; })) {
      return false;
    }
  } else {
    guard_condition_.wait(lock, [this] { return guard_count_ > 0; });
  }
  --guard_count_;
  return true;
}

void EffectTexture::Signal() {
  std::lock_guard<std::mutex> lock(guard_mutex_);
  if (guard_count_++ == 0)
    guard_condition_.notify_one();
}

int64_t EffectTexture::GetByteSize() const {
  return static_cast<int64_t>(width_) * height_ * BytesPerPixel(format_);
}

int32_t EffectTexture::ReadPixels(void* destination) {
  glBindFramebuffer(GL_FRAMEBUFFER, frame_buffer_);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                         GL_TEXTURE_2D, texture_, 0);
  glViewport(0, 0, width_, height_);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width_, height_, format_, GL_UNSIGNED_BYTE, destination);
  CheckGLError(__FILE__, __LINE__);
  return 0;
}

int32_t EffectTexture::WritePixels(const void* source) {
  glBindTexture(GL_TEXTURE_2D, texture_);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width_, height_, format_,
                  GL_UNSIGNED_BYTE, source);
  CheckGLError(__FILE__, __LINE__);
  glBindTexture(GL_TEXTURE_2D, 0);
  return 0;
}

EffectTextureFactory::EffectTextureFactory() {
  GLuint name = 0;
  glGenFramebuffers(1, &name);
  CheckGLError(__FILE__, __LINE__);
  frame_buffer_ = name;
}

EffectTextureFactory::~EffectTextureFactory() {
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (frame_buffer_ != 0) {
    GLuint name = frame_buffer_;
    glDeleteFramebuffers(1, &name);
  }
}

EffectTexture* EffectTextureFactory::Create(int32_t width,
                                            int32_t height,
                                            uint32_t gl_format,
                                            int32_t filter) {
  return new EffectTexture(width, height, gl_format, frame_buffer_, filter);
}

void EffectTextureFactory::Release(EffectTexture** texture) {
  if (!texture || !*texture)
    return;
  (*texture)->Acquire(0);
  delete *texture;
  *texture = nullptr;
}

void NowMs(int64_t* out) {
  if (!out)
    return;
  *out = std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
             .count();
}

void LogPerf(int64_t /*start_ms*/, const char* /*tag*/, const char* /*text*/) {}

}  // namespace vexo
