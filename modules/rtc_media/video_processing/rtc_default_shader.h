// RTCDefaultShader: the GL video view's default shading. It draws a
// full-view quad from I420 (three one-channel textures), NV12 (a Y and a
// two-channel UV texture) or RGB textures, with the frame's rotation in the
// quad's texture coordinates and a horizontal flip in the matrix. Programs
// and the quad's buffers are made on first use; failures are logged and
// nothing is drawn. Every call expects the view's 3.2 core context to be
// current.
#ifndef MODULES_RTC_MEDIA_VIDEO_PROCESSING_RTC_DEFAULT_SHADER_H_
#define MODULES_RTC_MEDIA_VIDEO_PROCESSING_RTC_DEFAULT_SHADER_H_

#include <cstdint>
#include <optional>

#include "media_engine/video/platform_frame_objects.h"

namespace vexo {

// What a GL video view draws its frames with.
class DAREvuroViewShading {
 public:
  virtual ~DAREvuroViewShading() = default;
  virtual void applyShadingForFrameWithWidth(int width,
                                             int height,
                                             DAREvuroRotation rotation,
                                             bool flip,
                                             uint32_t y_plane,
                                             uint32_t u_plane,
                                             uint32_t v_plane) = 0;
  virtual void applyShadingForFrameWithWidth(int width,
                                             int height,
                                             DAREvuroRotation rotation,
                                             bool flip,
                                             uint32_t y_plane,
                                             uint32_t uv_plane) = 0;
  virtual void applyShadingForFrameWithWidth(int width,
                                             int height,
                                             DAREvuroRotation rotation,
                                             bool flip,
                                             uint32_t plane) = 0;
};

class RTCDefaultShader : public DAREvuroViewShading {
 public:
  RTCDefaultShader() = default;
  ~RTCDefaultShader() override;
  RTCDefaultShader(const RTCDefaultShader&) = delete;
  RTCDefaultShader& operator=(const RTCDefaultShader&) = delete;

  bool createAndSetupI420Program();
  bool createAndSetupNV12Program();
  bool createAndSetupRGBProgram();
  bool prepareVertexBufferWithRotation(DAREvuroRotation rotation);

  void applyShadingForFrameWithWidth(int width,
                                     int height,
                                     DAREvuroRotation rotation,
                                     bool flip,
                                     uint32_t y_plane,
                                     uint32_t u_plane,
                                     uint32_t v_plane) override;
  // The UV texture may be two-channel (GL_RG): its alpha is read from green.
  void applyShadingForFrameWithWidth(int width,
                                     int height,
                                     DAREvuroRotation rotation,
                                     bool flip,
                                     uint32_t y_plane,
                                     uint32_t uv_plane) override;
  void applyShadingForFrameWithWidth(int width,
                                     int height,
                                     DAREvuroRotation rotation,
                                     bool flip,
                                     uint32_t plane) override;

  // For tests.
  int quadUploadCount() const { return quad_uploads_; }
  float mvpElement0() const { return mvp_matrix_[0]; }

 private:
  // Common part of the three programs' set-up.
  bool SetUpProgram(uint32_t* program,
                    const char* fragment_source,
                    const char* const* samplers,
                    int sampler_count,
                    const char* exists_text,
                    const char* missing_text);
  // Uses `program` with the flip in the matrix.
  void UseWithFlip(uint32_t program, bool flip);

  uint32_t vertex_buffer_ = 0;
  uint32_t vertex_array_ = 0;
  std::optional<DAREvuroRotation> current_rotation_;
  uint32_t i420_program_ = 0;
  uint32_t nv12_program_ = 0;
  uint32_t rgb_program_ = 0;
  float mvp_matrix_[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  int quad_uploads_ = 0;
};

}  // namespace vexo

#endif  // MODULES_RTC_MEDIA_VIDEO_PROCESSING_RTC_DEFAULT_SHADER_H_
