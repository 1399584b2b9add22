// EglRenderer: the GPU side of the effect path. It converts an input frame of
// any supported pixel format into an RGBA texture (and an RGBA texture into
// packed NV12 or I420), composites the matted person over a background
// colour or picture, draws a background picture to fit an output size, and
// moves pixels between memory and textures.
//
// One instance lives in each effect engine; every call runs on the owner's
// worker thread with the effect context current. Results are returned, never
// thrown; GL errors after steps are read and dropped. A format pair without a
// conversion program keeps the current program; a program that failed to
// compile (0) or link (-1) makes later draws fail with -1 at the attribute
// lookup.
#ifndef MODULES_RTC_MEDIA_VIDEO_PROCESSING_EGL_RENDERER_H_
#define MODULES_RTC_MEDIA_VIDEO_PROCESSING_EGL_RENDERER_H_

#include <array>
#include <cstdint>
#include <map>

namespace vexo {

class EffectTextureFactory;

// Pixel formats of the effect path.
enum EffectPixelFormat : int32_t {
  kEffectFormatRgba = 1,
  kEffectFormatRgb = 2,
  kEffectFormatBgra = 3,
  kEffectFormatBgr = 4,
  kEffectFormatYuyv = 5,      // packed 4:2:2, Y0 U Y1 V
  kEffectFormatI420 = 6,      // one RED texture of height x 3 / 2
  kEffectFormatNv12 = 7,      // one RED texture of height x 3 / 2
  kEffectFormatExternal = 8,  // external-image texture (none on this GL)
  kEffectFormatTexture2D = 9,
  kEffectFormatPlane8 = 10,   // one 8-bit channel
  kEffectFormatPlane88 = 11,  // two interleaved 8-bit channels
};

class EglRenderer {
 public:
  EglRenderer() = default;
  ~EglRenderer() = default;  // GL names go in Release (on the GL thread)

  EglRenderer(const EglRenderer&) = delete;
  EglRenderer& operator=(const EglRenderer&) = delete;

  // Creates the frame buffer, the vertex array and the quad's buffer.
  void Init(int32_t version);
  // Deletes the frame buffer, the programs, the vertex array and buffer.
  void Release();

  // Makes the conversion program of (input, output) current, compiling it
  // when the pair changed.
  void SelectProgram(int32_t input, int32_t output);
  // The program, 0 when a shader did not compile, -1 when linking failed.
  int32_t CompileProgram(const char* vertex, const char* fragment);

  void SetTransform(bool flip_x, bool flip_y, int32_t rotation, int32_t mode);
  void SetColorSpace(int32_t range, int32_t matrix);
  void SetTexMatrix(const float* matrix);
  void SetPackedViewport(bool packed) { packed_viewport_ = packed; }
  void SetAlpha(float value);

  // 0, or -1 when tex1, a size or the program's attributes are missing.
  // Target 0 draws into the bound frame buffer and leaves it bound.
  int32_t DrawConversion(uint32_t tex1,
                         uint32_t tex2,
                         uint32_t tex3,
                         int32_t source_width,
                         int32_t source_height,
                         uint32_t target,
                         int32_t target_width,
                         int32_t target_height,
                         bool flip_v);

  void UseSolidBackground(float r, float g, float b);
  void UseImageBackground();
  void SetBackgroundMatrix(int32_t image_width,
                           int32_t image_height,
                           int32_t output_width,
                           int32_t output_height,
                           int32_t rotation);
  // 0, or -1 without staging, mask, target or blend program.
  int32_t DrawMatting(uint32_t staging,
                      uint32_t mask,
                      uint32_t background,
                      uint32_t target);
  int32_t DrawBackgroundImage(uint32_t image,
                              uint32_t target,
                              int32_t image_width,
                              int32_t image_height,
                              int32_t output_width,
                              int32_t output_height,
                              int32_t rotation);

  int32_t BindOutput(uint32_t texture);
  int32_t RestoreFramebuffer();

  uint32_t CreateTexture(int32_t min_filter,
                         int32_t mag_filter,
                         int32_t wrap_s,
                         int32_t wrap_t);
  // Allocates storage when the size or format changed, then uploads
  // `pixels` when given. 0, or -1 for an unknown format or a bad size.
  int32_t UpdateTexture(uint32_t texture,
                        const void* pixels,
                        int32_t width,
                        int32_t height,
                        int32_t format);
  int32_t DeleteTexture(uint32_t* texture);
  // 0 when no GL step reported an error.
  int32_t ReadTexture(uint32_t texture,
                      void* destination,
                      int32_t width,
                      int32_t height,
                      int32_t format);

  void set_texture_factory(EffectTextureFactory* factory) {
    texture_factory_ = factory;
  }
  EffectTextureFactory* texture_factory() const { return texture_factory_; }

  // For tests: programs compiled by SelectProgram so far.
  int32_t program_compile_count() const { return compile_count_; }
  // For tests: storage allocations made by UpdateTexture so far.
  int32_t storage_allocations() const { return storage_allocations_; }
  int32_t conversion_program() const { return conversion_program_; }
  const std::array<float, 16>& background_matrix() const {
    return background_matrix_;
  }
  // The vertex scale (sx, sy) the next draw uploads.
  std::array<float, 2> VertexScale() const;

 private:
  struct TextureStorage {
    int32_t width;
    int32_t height;
    uint32_t format;
  };

  void UploadMatrices(uint32_t program);
  void SetYuvUniforms(uint32_t program);
  void BindQuad(uint32_t program, bool plain, bool flip_v);
  void DeleteProgram(int32_t* program);

  int32_t input_format_ = 0;
  int32_t output_format_ = 0;
  bool is_yuv_ = false;
  int32_t source_width_ = 0;
  int32_t source_height_ = 0;
  int32_t target_width_ = 0;
  int32_t target_height_ = 0;
  std::array<float, 16> tex_matrix_ = {1, 0, 0, 0, 0, 1, 0, 0,
                                       0, 0, 1, 0, 0, 0, 0, 1};
  bool flip_x_ = false;
  bool flip_y_ = false;
  int32_t rotation_ = 0;
  int32_t scale_mode_ = 1;
  int32_t color_range_ = 1;
  int32_t color_matrix_ = 2;
  uint32_t frame_buffer_ = 0;
  int32_t conversion_program_ = 0;
  int32_t saved_frame_buffer_ = 0;
  int32_t blend_program_ = 0;
  int32_t copy_program_ = 0;
  std::array<float, 3> clear_color_ = {0, 0, 0};
  std::array<float, 16> background_matrix_ = {1, 0, 0, 0, 0, 1, 0, 0,
                                              0, 0, 1, 0, 0, 0, 0, 1};
  uint32_t vertex_array_ = 0;
  uint32_t vertex_buffer_ = 0;
  bool packed_viewport_ = false;
  std::map<uint32_t, TextureStorage> storage_;
  int32_t version_ = 2;
  EffectTextureFactory* texture_factory_ = nullptr;
  int32_t compile_count_ = 0;
  int32_t storage_allocations_ = 0;
};

}  // namespace vexo

#endif  // MODULES_RTC_MEDIA_VIDEO_PROCESSING_EGL_RENDERER_H_
