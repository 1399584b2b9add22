#include "modules/rtc_media/video_processing/rtc_default_shader.h"

#include "base/engine/engine_log.h"
#include "base/engine/source_location.h"
#include "modules/rtc_media/video_processing/effect_gl.h"
#include "modules/rtc_media/video_processing/rtc_shader.h"

namespace vexo {

namespace {

void LogShader(int32_t severity, const char* text) {
  EngineLogMessage(severity, SourceLocation(__FILE__, __LINE__),
                   "RTCDefaultShader", "Media")
      << text;
}

constexpr float kShaderIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0,
                                       0, 0, 1, 0, 0, 0, 0, 1};

}  // namespace

RTCDefaultShader::~RTCDefaultShader() {
  if (i420_program_)
    glDeleteProgram(i420_program_);
  if (nv12_program_)
    glDeleteProgram(nv12_program_);
  if (rgb_program_)
    glDeleteProgram(rgb_program_);
  if (vertex_buffer_)
    glDeleteBuffers(1, &vertex_buffer_);
  if (vertex_array_)
    glDeleteVertexArrays(1, &vertex_array_);
}

bool RTCDefaultShader::SetUpProgram(uint32_t* program,
                                    const char* fragment_source,
                                    const char* const* samplers,
                                    int sampler_count,
                                    const char* exists_text,
                                    const char* missing_text) {
  if (*program) {
    LogShader(kEngineLogError, exists_text);
    return false;
  }
  *program = BuildVideoProgramWithDefaultVertexShader(fragment_source);
  if (!*program)
    return false;
  GLint locations[3] = {-1, -1, -1};
  for (int i = 0; i < sampler_count; ++i) {
    locations[i] = glGetUniformLocation(*program, samplers[i]);
    if (locations[i] < 0) {
      LogShader(kEngineLogInfo, missing_text);
      glDeleteProgram(*program);
      *program = 0;
      return false;
    }
  }
  glUseProgram(*program);
  for (int i = 0; i < sampler_count; ++i)
    glUniform1i(locations[i], i);
  for (int i = 0; i < 16; ++i)
    mvp_matrix_[i] = kShaderIdentity[i];
  return true;
}

bool RTCDefaultShader::createAndSetupI420Program() {
  static const char* const kSamplers[] = {"s_textureY", "s_textureU",
                                          "s_textureV"};
  return SetUpProgram(
      &i420_program_, kRTCI420FragmentShaderSource, kSamplers, 3,
      "I420 program already created",
      "Failed to get uniform variable locations in I420 shader");
}

bool RTCDefaultShader::createAndSetupNV12Program() {
  static const char* const kSamplers[] = {"s_textureY", "s_textureUV"};
  return SetUpProgram(
      &nv12_program_, kRTCNV12FragmentShaderSource, kSamplers, 2,
      "NV12 program already created",
      "Failed to get uniform variable locations in NV12 shader");
}

bool RTCDefaultShader::createAndSetupRGBProgram() {
  static const char* const kSamplers[] = {"s_textureY"};
  return SetUpProgram(&rgb_program_, kRTCRGBFragmentShaderSource, kSamplers, 1,
                      "RGB program already created",
                      "Failed to get uniform variable locations in RGB shader");
}

bool RTCDefaultShader::prepareVertexBufferWithRotation(
    DAREvuroRotation rotation) {
  if (!vertex_buffer_ &&
      !CreateQuadVertexBuffer(&vertex_buffer_, &vertex_array_)) {
    LogShader(kEngineLogInfo, "Failed to setup vertex buffer");
    return false;
  }
  glBindVertexArray(vertex_array_);
  glBindBuffer(GL_ARRAY_BUFFER, vertex_buffer_);
  if (current_rotation_ && *current_rotation_ == rotation)
    return true;
  current_rotation_ = rotation;
  UploadQuadVertices(rotation);
  ++quad_uploads_;
  return true;
}

void RTCDefaultShader::UseWithFlip(uint32_t program, bool flip) {
  glUseProgram(program);
  mvp_matrix_[0] = flip ? -1.0f : 1.0f;
  const GLint mvp = glGetUniformLocation(program, "mvp");
  glUniformMatrix4fv(mvp, 1, GL_FALSE, mvp_matrix_);
}

void RTCDefaultShader::applyShadingForFrameWithWidth(int width,
                                                     int height,
                                                     DAREvuroRotation rotation,
                                                     bool flip,
                                                     uint32_t y_plane,
                                                     uint32_t u_plane,
                                                     uint32_t v_plane) {
  (void)width;
  (void)height;
  if (!prepareVertexBufferWithRotation(rotation))
    return;
  if (!i420_program_ && !createAndSetupI420Program()) {
    LogShader(kEngineLogInfo, "Failed to setup I420 program");
    return;
  }
  UseWithFlip(i420_program_, flip);
  const uint32_t planes[3] = {y_plane, u_plane, v_plane};
  for (int i = 0; i < 3; ++i) {
    glActiveTexture(GL_TEXTURE0 + i);
    glBindTexture(GL_TEXTURE_2D, planes[i]);
  }
  glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
  glActiveTexture(GL_TEXTURE0);
}

void RTCDefaultShader::applyShadingForFrameWithWidth(int width,
                                                     int height,
                                                     DAREvuroRotation rotation,
                                                     bool flip,
                                                     uint32_t y_plane,
                                                     uint32_t uv_plane) {
  (void)width;
  (void)height;
  if (!prepareVertexBufferWithRotation(rotation))
    return;
  if (!nv12_program_ && !createAndSetupNV12Program()) {
    LogShader(kEngineLogInfo, "Failed to setup NV12 shader");
    return;
  }
  UseWithFlip(nv12_program_, flip);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, y_plane);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, uv_plane);
  // The shader reads chroma as .ra; a two-channel texture keeps V in green.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_GREEN);
  glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
  glActiveTexture(GL_TEXTURE0);
}

void RTCDefaultShader::applyShadingForFrameWithWidth(int width,
                                                     int height,
                                                     DAREvuroRotation rotation,
                                                     bool flip,
                                                     uint32_t plane) {
  (void)width;
  (void)height;
  if (!prepareVertexBufferWithRotation(rotation))
    return;
  if (!rgb_program_ && !createAndSetupRGBProgram()) {
    LogShader(kEngineLogInfo, "Failed to setup RGB shader");
    return;
  }
  UseWithFlip(rgb_program_, flip);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, plane);
  glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
}

}  // namespace vexo
