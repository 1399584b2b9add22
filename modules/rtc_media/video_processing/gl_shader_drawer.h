// The drawing half of the view renderer: GLShaderDrawer keeps one linked
// program per shader kind and draws a full-view quad with it;
// PlaneTextureUploader turns YUV planes in memory into luminance textures;
// BindIOSurfaceTextures puts the two planes of a bi-planar pixel buffer into
// the uploader's first two textures.
//
// Everything runs on the render thread with a legacy-profile (compatibility)
// view context current: luminance textures, unversioned shaders, the
// rectangle sampler and vertex data from client memory.
//
// Shader kinds: 1 RGB texture, 2 rectangle RGB texture (sampled in texels),
// 3 BGR texture (red and blue swapped), 4 I420 (three planes), 5 NV12 (luma
// and a luminance-alpha chroma plane), 6 external image (needs the external
// image extension, which desktop OpenGL lacks: preparation fails there).
// Kinds 4 and 5 convert with one of four colour variants fixed when their
// program is built: 2 BT.601 full range, 3 BT.709 limited range, 4 BT.709
// full range, any other BT.601 limited range. A cached program keeps the
// variant (and, for kind 2, the sampler size) it was built with.
#ifndef MODULES_RTC_MEDIA_VIDEO_PROCESSING_GL_SHADER_DRAWER_H_
#define MODULES_RTC_MEDIA_VIDEO_PROCESSING_GL_SHADER_DRAWER_H_

#include <cstddef>
#include <cstdint>
#include <map>

#include "media_engine/video_frame/cv_pixel_buffer.h"

namespace vexo {

class NSOpenGLContext;

struct ShaderObject {
  uint32_t type = 0;
  uint32_t name = 0;
};

struct ShaderProgram {
  uint32_t program = 0;
  ShaderObject vertex_shader;
  ShaderObject fragment_shader;
  int32_t tex_matrix_location = -1;
  int32_t projection_location = -1;
};

class GLShaderDrawer {
 public:
  GLShaderDrawer() = default;
  GLShaderDrawer(const GLShaderDrawer&) = delete;
  GLShaderDrawer& operator=(const GLShaderDrawer&) = delete;

  // External images need the external image extension: false here.
  virtual bool DrawExternal(uint32_t texture,
                            const float projection[16],
                            const float tex_matrix[16],
                            int32_t x,
                            int32_t y,
                            int32_t width,
                            int32_t height);
  // Each draw prepares its kind, clears to the clear colour (alpha 1), binds
  // the textures to units 0, 1, 2, draws the quad, unbinds and answers
  // whether preparation succeeded.
  virtual bool DrawTexture(uint32_t texture,
                           const float projection[16],
                           const float tex_matrix[16],
                           int32_t x,
                           int32_t y,
                           int32_t width,
                           int32_t height);
  virtual bool DrawTextureSwapped(uint32_t texture,
                                  const float projection[16],
                                  const float tex_matrix[16],
                                  int32_t x,
                                  int32_t y,
                                  int32_t width,
                                  int32_t height);
  virtual bool DrawI420Textures(const uint32_t textures[3],
                                const float projection[16],
                                const float tex_matrix[16],
                                int32_t x,
                                int32_t y,
                                int32_t width,
                                int32_t height,
                                int32_t variant);
  virtual bool DrawNV12Textures(const uint32_t textures[2],
                                const uint32_t targets[2],
                                const float projection[16],
                                const float tex_matrix[16],
                                int32_t x,
                                int32_t y,
                                int32_t width,
                                int32_t height,
                                int32_t variant);
  virtual bool DrawRectTexture(uint32_t texture,
                               const float projection[16],
                               const float tex_matrix[16],
                               int32_t x,
                               int32_t y,
                               int32_t width,
                               int32_t height,
                               int32_t sampler_width,
                               int32_t sampler_height);
  // Unpack alignment 1, the viewport, a four-vertex strip. True.
  virtual bool DrawQuad(int32_t x, int32_t y, int32_t width, int32_t height);
  virtual void SetClearColor(float r, float g, float b);
  // Deletes every cached program with its shaders and empties the cache.
  virtual void ReleasePrograms();
  virtual ~GLShaderDrawer();

  // For the owner and tests.
  int32_t current_kind() const { return current_kind_; }
  int32_t last_variant() const { return last_variant_; }
  // The cached program of `kind`, or 0.
  uint32_t ProgramOf(int32_t kind) const;

 private:
  bool Prepare(int32_t kind,
               const float projection[16],
               const float tex_matrix[16],
               int32_t variant);
  bool BuildProgram(int32_t kind, int32_t variant, ShaderProgram* entry);
  void SetQuadAttributes(uint32_t program);

  std::map<int32_t, ShaderProgram> programs_;
  int32_t sampler_size_[2] = {1, 1};
  int32_t current_kind_ = 0;
  float clear_color_[3] = {0.0f, 0.0f, 0.0f};
  int32_t last_variant_ = 0;
};

class PlaneTextureUploader {
 public:
  PlaneTextureUploader();
  ~PlaneTextureUploader();
  PlaneTextureUploader(const PlaneTextureUploader&) = delete;
  PlaneTextureUploader& operator=(const PlaneTextureUploader&) = delete;

  // Luma of the even size (width & ~1) x (height & ~1), chroma half of it,
  // each as GL_LUMINANCE. A plane whose stride differs from its width is
  // repacked first. False (nothing uploaded) for missing planes, sizes
  // below 2 or strides below the plane widths.
  bool UploadI420(const uint8_t* y,
                  int32_t y_stride,
                  const uint8_t* u,
                  int32_t u_stride,
                  const uint8_t* v,
                  int32_t v_stride,
                  int32_t width,
                  int32_t height,
                  uint32_t out[3]);
  // Luma as above, the interleaved chroma as GL_LUMINANCE_ALPHA of half the
  // size (U in .r, V in .a).
  bool UploadNV12(const uint8_t* y,
                  int32_t y_stride,
                  const uint8_t* uv,
                  int32_t uv_stride,
                  int32_t width,
                  int32_t height,
                  uint32_t out[2]);

  // Creates texture `index` (0..2) on first use and answers its name.
  uint32_t TextureAt(int32_t index);
  size_t repack_capacity(int32_t index) const { return capacity_[index]; }

 private:
  const uint8_t* Repack(int32_t index,
                        const uint8_t* plane,
                        int32_t stride,
                        int32_t row_bytes,
                        int32_t rows);
  void Upload(int32_t index,
              uint32_t format,
              const uint8_t* pixels,
              int32_t width,
              int32_t height);

  uint8_t* repack_[3] = {nullptr, nullptr, nullptr};
  size_t capacity_[3] = {0, 0, 0};
  uint32_t textures_[3] = {0, 0, 0};
};

// Uploads plane 0 of a bi-planar 4:2:0 pixel buffer ('420v', '420f') as
// GL_R8 (width x height) into the uploader's first texture and plane 1 as
// GL_LUMINANCE8_ALPHA8 (half size) into its second, and answers both names.
// The platform maps the buffer's surface into the textures; here the planes
// are copied (the surface is process memory). `context` must be current.
// False, with a log line, for a null buffer or context, another format or a
// size below 2.
bool BindIOSurfaceTextures(PlaneTextureUploader* uploader,
                           NSOpenGLContext* context,
                           nbr::CVPixelBufferRef pixel_buffer,
                           uint32_t out[2]);

}  // namespace vexo

#endif  // MODULES_RTC_MEDIA_VIDEO_PROCESSING_GL_SHADER_DRAWER_H_
