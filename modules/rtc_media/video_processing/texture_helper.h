// RGBA (or RGB, RG, RED) textures of the effect path with their size and
// format, a one-slot guard and pixel read and write through a frame buffer
// that their factory owns. Everything but the guard runs on the effect
// worker thread with the effect context current; Acquire and Signal may be
// called from any thread. The factory must outlive its textures.
#ifndef MODULES_RTC_MEDIA_VIDEO_PROCESSING_TEXTURE_HELPER_H_
#define MODULES_RTC_MEDIA_VIDEO_PROCESSING_TEXTURE_HELPER_H_

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace vexo {

// Octets per pixel of a GL format: GL_RGBA 4, GL_RGB 3, GL_RG 2, GL_RED 1;
// any other logs "bad color format! default to RGBA" and answers 4.
int32_t BytesPerPixel(uint32_t gl_format);

class EffectTexture {
 public:
  // With a time-out above 0: false when the guard stays taken that long.
  // With 0: waits without limit. True once the guard is taken.
  virtual bool Acquire(int64_t timeout_ms);
  // Gives the guard back and wakes a waiter.
  virtual void Signal();
  virtual uint32_t GetTextureId() const { return texture_; }
  virtual int32_t GetWidth() const { return width_; }
  virtual int32_t GetHeight() const { return height_; }
  virtual uint32_t GetFormat() const { return format_; }
  // width x height x BytesPerPixel(format), in 64 bits.
  virtual int64_t GetByteSize() const;
  virtual void* GetPlatformBuffer() const { return nullptr; }
  virtual int32_t GetUserValue() const { return user_value_; }
  // Reads the whole texture into `destination` (GetByteSize octets); the
  // frame buffer stays bound. 0.
  virtual int32_t ReadPixels(void* destination);
  // Replaces the whole image from `source`. 0.
  virtual int32_t WritePixels(const void* source);

 protected:
  friend class EffectTextureFactory;
  EffectTexture(int32_t width,
                int32_t height,
                uint32_t gl_format,
                uint32_t frame_buffer,
                int32_t filter);
  // Only the factory destroys textures.
  virtual ~EffectTexture();

 private:
  int32_t guard_count_ = 1;
  std::mutex guard_mutex_;
  std::condition_variable guard_condition_;
  uint32_t texture_ = 0;
  int32_t width_ = 0;
  int32_t height_ = 0;
  uint32_t format_ = 0;
  uint32_t frame_buffer_ = 0;
  int32_t user_value_ = 0;
};

class EffectTextureFactory {
 public:
  EffectTextureFactory();   // creates the shared frame buffer
  ~EffectTextureFactory();  // binds frame buffer 0 and deletes it

  EffectTextureFactory(const EffectTextureFactory&) = delete;
  EffectTextureFactory& operator=(const EffectTextureFactory&) = delete;

  // `filter` is the GL minification and magnification filter. The caller
  // owns the result until it hands it to Release.
  EffectTexture* Create(int32_t width,
                        int32_t height,
                        uint32_t gl_format,
                        int32_t filter);
  // Waits for the texture's guard, destroys it and nulls the pointer;
  // nothing for null.
  void Release(EffectTexture** texture);

  uint32_t frame_buffer() const { return frame_buffer_; }

 private:
  uint32_t frame_buffer_ = 0;
};

// Steady clock in milliseconds.
void NowMs(int64_t* out);
// Performance hook of the effect path ("EFFPERF"); writes nothing.
void LogPerf(int64_t start_ms, const char* tag, const char* text);

}  // namespace vexo

#endif  // MODULES_RTC_MEDIA_VIDEO_PROCESSING_TEXTURE_HELPER_H_
