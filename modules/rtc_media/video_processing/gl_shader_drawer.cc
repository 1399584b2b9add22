#include "modules/rtc_media/video_processing/gl_shader_drawer.h"

#include <cstdlib>
#include <string>

#include "base/engine/engine_log.h"
#include "libyuv/planar_functions.h"
#include "modules/rtc_media/video_processing/effect_gl.h"
#include "modules/rtc_media/video_processing/ns_opengl_context.h"

namespace vexo {
namespace {

constexpr GLfloat kQuadPositions[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
constexpr GLfloat kQuadTexCoords[8] = {0, 0, 1, 0, 0, 1, 1, 1};
constexpr int32_t kMaxAttachedShaders = 32;

constexpr char kDrawerVertexShader[] =
    "attribute vec4 in_pos;\n"
    "attribute vec4 in_tc;\n"
    "uniform mat4 texMatrix;\n"
    "uniform mat4 projection;\n"
    "varying vec2 interp_tc;\n"
    "void main() {\n"
    "  gl_Position = projection * in_pos;\n"
    "  interp_tc = (texMatrix * in_tc).xy;\n"
    "}\n";

// Desktop OpenGL ignores the block; an ES context needs it.
constexpr char kPrecisionBlock[] =
    "#ifdef GL_ES\n"
    "precision mediump float;\n"
    "#endif\n";

constexpr char kRgbFragment[] =
    "varying vec2 interp_tc;\n"
    "uniform sampler2D rgb_tex;\n"
    "void main() {\n"
    "  gl_FragColor = texture2D(rgb_tex, interp_tc);\n"
    "}\n";

constexpr char kRectFragment[] =
    "varying vec2 interp_tc;\n"
    "uniform sampler2DRect rgb_tex;\n"
    "uniform float width;\n"
    "uniform float height;\n"
    "void main() {\n"
    "  gl_FragColor = texture2DRect(rgb_tex,\n"
    "      vec2(interp_tc.x * width, interp_tc.y * height));\n"
    "}\n";

constexpr char kSwappedFragment[] =
    "varying vec2 interp_tc;\n"
    "uniform sampler2D rgb_tex;\n"
    "void main() {\n"
    "  vec4 c = texture2D(rgb_tex, interp_tc);\n"
    "  gl_FragColor = vec4(c.b, c.g, c.r, 1.0);\n"
    "}\n";

constexpr char kExternalFragment[] =
    "#extension GL_OES_EGL_image_external : require\n"
    "varying vec2 interp_tc;\n"
    "uniform samplerExternalOES oes_tex;\n"
    "void main() {\n"
    "  gl_FragColor = texture2D(oes_tex, interp_tc);\n"
    "}\n";

// The colour conversion of kinds 4 and 5 after y, u and v are read.
const char* ConversionOf(int32_t variant) {
  switch (variant) {
    case 2:  // BT.601 full range
      return "  u = u - 0.5;\n"
             "  v = v - 0.5;\n"
             "  float r = y + 1.402 * v;\n"
             "  float g = y - 0.344136 * u - 0.714136 * v;\n"
             "  float b = y + 1.772 * u;\n";
    case 3:  // BT.709 limited range
      return "  y = (y - 0.0625) * 1.16438;\n"
             "  u = u - 0.5;\n"
             "  v = v - 0.5;\n"
             "  float r = y + 1.792741 * v;\n"
             "  float g = y - 0.213249 * u - 0.532909 * v;\n"
             "  float b = y + 2.112402 * u;\n";
    case 4:  // BT.709 full range
      return "  u = u - 0.5;\n"
             "  v = v - 0.5;\n"
             "  float r = y + 1.5748 * v;\n"
             "  float g = y - 0.187324 * u - 0.468124 * v;\n"
             "  float b = y + 1.8556 * u;\n";
    default:  // BT.601 limited range, offsets folded into the constants
      return "  y = y * 1.16438;\n"
             "  float r = y + 1.59603 * v - 0.874202;\n"
             "  float g = y - 0.391762 * u - 0.812968 * v + 0.531668;\n"
             "  float b = y + 2.01723 * u - 1.08563;\n";
  }
}

std::string YuvFragment(int32_t kind, int32_t variant) {
  std::string text = "varying vec2 interp_tc;\n";
  if (kind == 4) {
    text +=
        "uniform sampler2D y_tex;\n"
        "uniform sampler2D u_tex;\n"
        "uniform sampler2D v_tex;\n"
        "void main() {\n"
        "  float y = texture2D(y_tex, interp_tc).r;\n"
        "  float u = texture2D(u_tex, interp_tc).r;\n"
        "  float v = texture2D(v_tex, interp_tc).r;\n";
  } else {
    text +=
        "uniform sampler2D tex_y;\n"
        "uniform sampler2D tex_uv;\n"
        "void main() {\n"
        "  float y = texture2D(tex_y, interp_tc).r;\n"
        "  float u = texture2D(tex_uv, interp_tc).r;\n"
        "  float v = texture2D(tex_uv, interp_tc).a;\n";
  }
  text += ConversionOf(variant);
  text += "  gl_FragColor = vec4(r, g, b, 1.0);\n}\n";
  return text;
}

// The fragment shader of a kind; false for a kind outside 1..6.
bool FragmentOf(int32_t kind, int32_t variant, std::string* text) {
  *text = kPrecisionBlock;
  switch (kind) {
    case 1:
      *text += kRgbFragment;
      return true;
    case 2:
      *text += kRectFragment;
      return true;
    case 3:
      *text += kSwappedFragment;
      return true;
    case 4:
    case 5:
      *text += YuvFragment(kind, variant);
      return true;
    case 6:
      // The extension line must come first.
      *text = std::string(kExternalFragment);
      return true;
    default:
      return false;
  }
}

bool CompileShader(ShaderObject* shader, uint32_t type, const char* source) {
  if (shader->name == 0) {
    shader->type = type;
    shader->name = glCreateShader(type);
    if (shader->name == 0)
      return false;
  }
  glShaderSource(shader->name, 1, &source, nullptr);
  glCompileShader(shader->name);
  GLint compiled = GL_FALSE;
  glGetShaderiv(shader->name, GL_COMPILE_STATUS, &compiled);
  if (compiled == GL_TRUE)
    return true;
  // The log is read and dropped: failures reach the caller as false.
  GLint length = 0;
  glGetShaderiv(shader->name, GL_INFO_LOG_LENGTH, &length);
  std::string log(length > 0 ? static_cast<size_t>(length) : 1, '\0');
  glGetShaderInfoLog(shader->name, static_cast<GLsizei>(log.size()), nullptr,
                     &log[0]);
  return false;
}

void DeleteProgram(ShaderProgram* entry) {
  if (entry->program != 0)
    glDeleteProgram(entry->program);
  if (entry->vertex_shader.name != 0)
    glDeleteShader(entry->vertex_shader.name);
  if (entry->fragment_shader.name != 0)
    glDeleteShader(entry->fragment_shader.name);
  *entry = ShaderProgram();
}

void DropGlErrors() {
  for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
  }
}

}  // namespace

bool GLShaderDrawer::BuildProgram(int32_t kind,
                                  int32_t variant,
                                  ShaderProgram* entry) {
  std::string fragment;
  if (!FragmentOf(kind, variant, &fragment))
    return false;
  entry->program = glCreateProgram();
  if (entry->program == 0)
    return false;
  if (!CompileShader(&entry->vertex_shader, GL_VERTEX_SHADER,
                     kDrawerVertexShader) ||
      !CompileShader(&entry->fragment_shader, GL_FRAGMENT_SHADER,
                     fragment.c_str())) {
    DeleteProgram(entry);
    return false;
  }
  GLuint attached[kMaxAttachedShaders] = {};
  GLsizei count = 0;
  glGetAttachedShaders(entry->program, kMaxAttachedShaders, &count, attached);
  for (GLsizei i = 0; i < count; ++i)
    glDetachShader(entry->program, attached[i]);
  glAttachShader(entry->program, entry->vertex_shader.name);
  glAttachShader(entry->program, entry->fragment_shader.name);
  glLinkProgram(entry->program);
  GLint linked = GL_FALSE;
  glGetProgramiv(entry->program, GL_LINK_STATUS, &linked);
  if (linked != GL_TRUE) {
    GLint length = 0;
    glGetProgramiv(entry->program, GL_INFO_LOG_LENGTH, &length);
    std::string log(length > 0 ? static_cast<size_t>(length) : 1, '\0');
    glGetProgramInfoLog(entry->program, static_cast<GLsizei>(log.size()),
                        nullptr, &log[0]);
    DeleteProgram(entry);
    return false;
  }
  glUseProgram(entry->program);
  entry->projection_location =
      glGetUniformLocation(entry->program, "projection");
  entry->tex_matrix_location =
      glGetUniformLocation(entry->program, "texMatrix");
  if (entry->projection_location < 0 || entry->tex_matrix_location < 0) {
    glUseProgram(0);
    DeleteProgram(entry);
    return false;
  }
  const GLuint p = entry->program;
  if (kind == 4) {
    glUniform1i(glGetUniformLocation(p, "y_tex"), 0);
    glUniform1i(glGetUniformLocation(p, "u_tex"), 1);
    glUniform1i(glGetUniformLocation(p, "v_tex"), 2);
  } else if (kind == 5) {
    glUniform1i(glGetUniformLocation(p, "tex_y"), 0);
    glUniform1i(glGetUniformLocation(p, "tex_uv"), 1);
  } else if (kind == 6) {
    glUniform1i(glGetUniformLocation(p, "oes_tex"), 0);
  } else {
    glUniform1i(glGetUniformLocation(p, "rgb_tex"), 0);
    if (kind == 2) {
      glUniform1f(glGetUniformLocation(p, "width"),
                  static_cast<GLfloat>(sampler_size_[0]));
      glUniform1f(glGetUniformLocation(p, "height"),
                  static_cast<GLfloat>(sampler_size_[1]));
    }
  }
  SetQuadAttributes(p);
  if (glGetError() != GL_NO_ERROR) {
    DropGlErrors();
    glUseProgram(0);
    DeleteProgram(entry);
    return false;
  }
  return true;
}

void GLShaderDrawer::SetQuadAttributes(uint32_t program) {
  const GLint position = glGetAttribLocation(program, "in_pos");
  const GLint tex_coord = glGetAttribLocation(program, "in_tc");
  // Vertex data from client memory: no array buffer may be bound.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  if (position >= 0) {
    glVertexAttribPointer(static_cast<GLuint>(position), 2, GL_FLOAT, GL_FALSE,
                          0, kQuadPositions);
    glEnableVertexAttribArray(static_cast<GLuint>(position));
  }
  if (tex_coord >= 0) {
    glVertexAttribPointer(static_cast<GLuint>(tex_coord), 2, GL_FLOAT, GL_FALSE,
                          0, kQuadTexCoords);
    glEnableVertexAttribArray(static_cast<GLuint>(tex_coord));
  }
}

bool GLShaderDrawer::Prepare(int32_t kind,
                             const float projection[16],
                             const float tex_matrix[16],
                             int32_t variant) {
  ShaderProgram& entry = programs_[kind];
  current_kind_ = kind;
  last_variant_ = variant;
  if (entry.program == 0) {
    if (!BuildProgram(kind, variant, &entry)) {
      programs_.erase(kind);
      return false;
    }
  } else {
    // Used again also for the same kind: the owner may have unbound it.
    glUseProgram(entry.program);
  }
  SetQuadAttributes(entry.program);
  glUniformMatrix4fv(entry.tex_matrix_location, 1, GL_FALSE, tex_matrix);
  glUniformMatrix4fv(entry.projection_location, 1, GL_FALSE, projection);
  return true;
}

uint32_t GLShaderDrawer::ProgramOf(int32_t kind) const {
  auto it = programs_.find(kind);
  return it == programs_.end() ? 0 : it->second.program;
}

bool GLShaderDrawer::DrawExternal(uint32_t texture,
                                  const float projection[16],
                                  const float tex_matrix[16],
                                  int32_t x,
                                  int32_t y,
                                  int32_t width,
                                  int32_t height) {
  (void)texture;
  (void)projection;
  (void)tex_matrix;
  (void)x;
  (void)y;
  (void)width;
  (void)height;
  return false;
}

bool GLShaderDrawer::DrawTexture(uint32_t texture,
                                 const float projection[16],
                                 const float tex_matrix[16],
                                 int32_t x,
                                 int32_t y,
                                 int32_t width,
                                 int32_t height) {
  if (!Prepare(1, projection, tex_matrix, last_variant_))
    return false;
  glClearColor(clear_color_[0], clear_color_[1], clear_color_[2], 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture);
  DrawQuad(x, y, width, height);
  glBindTexture(GL_TEXTURE_2D, 0);
  return true;
}

bool GLShaderDrawer::DrawTextureSwapped(uint32_t texture,
                                        const float projection[16],
                                        const float tex_matrix[16],
                                        int32_t x,
                                        int32_t y,
                                        int32_t width,
                                        int32_t height) {
  if (!Prepare(3, projection, tex_matrix, last_variant_))
    return false;
  glClearColor(clear_color_[0], clear_color_[1], clear_color_[2], 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture);
  DrawQuad(x, y, width, height);
  glBindTexture(GL_TEXTURE_2D, 0);
  return true;
}

bool GLShaderDrawer::DrawI420Textures(const uint32_t textures[3],
                                      const float projection[16],
                                      const float tex_matrix[16],
                                      int32_t x,
                                      int32_t y,
                                      int32_t width,
                                      int32_t height,
                                      int32_t variant) {
  if (!Prepare(4, projection, tex_matrix, variant))
    return false;
  glClearColor(clear_color_[0], clear_color_[1], clear_color_[2], 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  for (int i = 0; i < 3; ++i) {
    glActiveTexture(GL_TEXTURE0 + i);
    glBindTexture(GL_TEXTURE_2D, textures[i]);
  }
  DrawQuad(x, y, width, height);
  for (int i = 2; i >= 0; --i) {
    glActiveTexture(GL_TEXTURE0 + i);
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  return true;
}

bool GLShaderDrawer::DrawNV12Textures(const uint32_t textures[2],
                                      const uint32_t targets[2],
                                      const float projection[16],
                                      const float tex_matrix[16],
                                      int32_t x,
                                      int32_t y,
                                      int32_t width,
                                      int32_t height,
                                      int32_t variant) {
  if (!Prepare(5, projection, tex_matrix, variant))
    return false;
  glClearColor(clear_color_[0], clear_color_[1], clear_color_[2], 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  for (int i = 0; i < 2; ++i) {
    glActiveTexture(GL_TEXTURE0 + i);
    glBindTexture(targets[i], textures[i]);
  }
  DrawQuad(x, y, width, height);
  for (int i = 1; i >= 0; --i) {
    glActiveTexture(GL_TEXTURE0 + i);
    glBindTexture(targets[i], 0);
  }
  return true;
}

bool GLShaderDrawer::DrawRectTexture(uint32_t texture,
                                     const float projection[16],
                                     const float tex_matrix[16],
                                     int32_t x,
                                     int32_t y,
                                     int32_t width,
                                     int32_t height,
                                     int32_t sampler_width,
                                     int32_t sampler_height) {
  // Recorded for a program still to be built; a cached one keeps its size.
  sampler_size_[0] = sampler_width;
  sampler_size_[1] = sampler_height;
  if (!Prepare(2, projection, tex_matrix, last_variant_))
    return false;
  glClearColor(clear_color_[0], clear_color_[1], clear_color_[2], 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_RECTANGLE, texture);
  DrawQuad(x, y, width, height);
  glBindTexture(GL_TEXTURE_RECTANGLE, 0);
  return true;
}

bool GLShaderDrawer::DrawQuad(int32_t x,
                              int32_t y,
                              int32_t width,
                              int32_t height) {
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glViewport(x, y, width, height);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  return true;
}

void GLShaderDrawer::SetClearColor(float r, float g, float b) {
  clear_color_[0] = r;
  clear_color_[1] = g;
  clear_color_[2] = b;
}

void GLShaderDrawer::ReleasePrograms() {
  // A program still in use would only be flagged for deletion.
  if (!programs_.empty())
    glUseProgram(0);
  for (auto& kind_and_program : programs_)
    DeleteProgram(&kind_and_program.second);
  programs_.clear();
}

GLShaderDrawer::~GLShaderDrawer() {
  ReleasePrograms();
}

PlaneTextureUploader::PlaneTextureUploader() {
  for (int i = 0; i < 3; ++i) {
    repack_[i] = static_cast<uint8_t*>(std::malloc(1));
    capacity_[i] = repack_[i] ? 1 : 0;
  }
}

PlaneTextureUploader::~PlaneTextureUploader() {
  for (int i = 0; i < 3; ++i)
    std::free(repack_[i]);
  for (int i = 0; i < 3; ++i) {
    if (textures_[i] != 0)
      glDeleteTextures(1, &textures_[i]);
  }
}

uint32_t PlaneTextureUploader::TextureAt(int32_t index) {
  if (textures_[index] == 0)
    glGenTextures(1, &textures_[index]);
  return textures_[index];
}

const uint8_t* PlaneTextureUploader::Repack(int32_t index,
                                            const uint8_t* plane,
                                            int32_t stride,
                                            int32_t row_bytes,
                                            int32_t rows) {
  if (stride == row_bytes)
    return plane;
  const size_t needed =
      static_cast<size_t>(row_bytes) * static_cast<size_t>(rows);
  if (capacity_[index] < needed) {
    void* grown = std::realloc(repack_[index], needed);
    if (!grown)
      return nullptr;
    repack_[index] = static_cast<uint8_t*>(grown);
    capacity_[index] = needed;
  }
  libyuv::CopyPlane(plane, stride, repack_[index], row_bytes, row_bytes, rows);
  return repack_[index];
}

void PlaneTextureUploader::Upload(int32_t index,
                                  uint32_t format,
                                  const uint8_t* pixels,
                                  int32_t width,
                                  int32_t height) {
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, TextureAt(index));
  glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), width, height, 0,
               format, GL_UNSIGNED_BYTE, pixels);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

bool PlaneTextureUploader::UploadI420(const uint8_t* y,
                                      int32_t y_stride,
                                      const uint8_t* u,
                                      int32_t u_stride,
                                      const uint8_t* v,
                                      int32_t v_stride,
                                      int32_t width,
                                      int32_t height,
                                      uint32_t out[3]) {
  const int32_t chroma_width = width / 2;
  const int32_t chroma_height = height / 2;
  const int32_t luma_width = chroma_width * 2;
  const int32_t luma_height = chroma_height * 2;
  if (!y || !u || !v || chroma_width < 1 || chroma_height < 1 ||
      y_stride < luma_width || u_stride < chroma_width ||
      v_stride < chroma_width) {
    EngineLogMessage(kEngineLogError, SourceLocation(__FILE__, __LINE__),
                     "UploadI420", "Media")
        << "refused I420 planes of " << width << "x" << height;
    return false;
  }
  const uint8_t* planes[3] = {
      Repack(0, y, y_stride, luma_width, luma_height),
      Repack(1, u, u_stride, chroma_width, chroma_height),
      Repack(2, v, v_stride, chroma_width, chroma_height)};
  if (!planes[0] || !planes[1] || !planes[2])
    return false;
  Upload(0, GL_LUMINANCE, planes[0], luma_width, luma_height);
  Upload(1, GL_LUMINANCE, planes[1], chroma_width, chroma_height);
  Upload(2, GL_LUMINANCE, planes[2], chroma_width, chroma_height);
  glBindTexture(GL_TEXTURE_2D, 0);
  for (int i = 0; i < 3; ++i)
    out[i] = textures_[i];
  return true;
}

bool PlaneTextureUploader::UploadNV12(const uint8_t* y,
                                      int32_t y_stride,
                                      const uint8_t* uv,
                                      int32_t uv_stride,
                                      int32_t width,
                                      int32_t height,
                                      uint32_t out[2]) {
  const int32_t chroma_width = width / 2;
  const int32_t chroma_height = height / 2;
  const int32_t luma_width = chroma_width * 2;
  const int32_t luma_height = chroma_height * 2;
  if (!y || !uv || chroma_width < 1 || chroma_height < 1 ||
      y_stride < luma_width || uv_stride < luma_width) {
    EngineLogMessage(kEngineLogError, SourceLocation(__FILE__, __LINE__),
                     "UploadNV12", "Media")
        << "refused NV12 planes of " << width << "x" << height;
    return false;
  }
  const uint8_t* luma = Repack(0, y, y_stride, luma_width, luma_height);
  const uint8_t* chroma = Repack(1, uv, uv_stride, luma_width, chroma_height);
  if (!luma || !chroma)
    return false;
  Upload(0, GL_LUMINANCE, luma, luma_width, luma_height);
  Upload(1, GL_LUMINANCE_ALPHA, chroma, chroma_width, chroma_height);
  glBindTexture(GL_TEXTURE_2D, 0);
  out[0] = textures_[0];
  out[1] = textures_[1];
  return true;
}

bool BindIOSurfaceTextures(PlaneTextureUploader* uploader,
                           NSOpenGLContext* context,
                           nbr::CVPixelBufferRef pixel_buffer,
                           uint32_t out[2]) {
  const nbr::OSType format =
      pixel_buffer ? nbr::CVPixelBufferGetPixelFormatType(pixel_buffer) : 0;
  const int32_t width =
      pixel_buffer
          ? static_cast<int32_t>(nbr::CVPixelBufferGetWidth(pixel_buffer))
          : 0;
  const int32_t height =
      pixel_buffer
          ? static_cast<int32_t>(nbr::CVPixelBufferGetHeight(pixel_buffer))
          : 0;
  if (!uploader || !context || !context->cglContextObj() ||
      (format != nbr::kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange &&
       format != nbr::kCVPixelFormatType_420YpCbCr8BiPlanarFullRange) ||
      width < 2 || height < 2) {
    EngineLogMessage(kEngineLogError, SourceLocation(__FILE__, __LINE__),
                     "BindIOSurfaceTextures", "Media")
        << "no bi-planar 4:2:0 pixel buffer to bind (format 0x" << std::hex
        << format << std::dec << ", " << width << "x" << height << ")";
    return false;
  }
  const uint32_t luma = uploader->TextureAt(0);
  const uint32_t chroma = uploader->TextureAt(1);
  nbr::CVPixelBufferLockBaseAddress(pixel_buffer,
                                    nbr::kCVPixelBufferLock_ReadOnly);
  const auto* y_plane = static_cast<const uint8_t*>(
      nbr::CVPixelBufferGetBaseAddressOfPlane(pixel_buffer, 0));
  const auto* uv_plane = static_cast<const uint8_t*>(
      nbr::CVPixelBufferGetBaseAddressOfPlane(pixel_buffer, 1));
  const auto y_stride = static_cast<GLint>(
      nbr::CVPixelBufferGetBytesPerRowOfPlane(pixel_buffer, 0));
  const auto uv_stride = static_cast<GLint>(
      nbr::CVPixelBufferGetBytesPerRowOfPlane(pixel_buffer, 1));
  // The platform attaches the surface's planes to the textures; here the
  // planes are process memory and are copied, row length from the strides.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glActiveTexture(GL_TEXTURE0);
  const uint32_t names[2] = {luma, chroma};
  for (int plane = 0; plane < 2; ++plane) {
    glBindTexture(GL_TEXTURE_2D, names[plane]);
    if (plane == 0) {
      glPixelStorei(GL_UNPACK_ROW_LENGTH, y_stride);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED,
                   GL_UNSIGNED_BYTE, y_plane);
    } else {
      glPixelStorei(GL_UNPACK_ROW_LENGTH, uv_stride / 2);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE8_ALPHA8, width / 2,
                   height / 2, 0, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE,
                   uv_plane);
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glBindTexture(GL_TEXTURE_2D, 0);
  nbr::CVPixelBufferUnlockBaseAddress(pixel_buffer,
                                      nbr::kCVPixelBufferLock_ReadOnly);
  out[0] = luma;
  out[1] = chroma;
  return true;
}

}  // namespace vexo
