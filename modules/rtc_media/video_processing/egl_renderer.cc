#include "modules/rtc_media/video_processing/egl_renderer.h"

#include <cmath>
#include <string>
#include <vector>

#include "modules/rtc_media/video_processing/effect_core_logger.h"
#include "modules/rtc_media/video_processing/effect_gl.h"
#include "modules/rtc_media/video_processing/egl_context_helper.h"

namespace vexo {
namespace {

constexpr char kRendererModule[] = "eglRenderer";

constexpr char kMatrixVertexShader[] =
    "attribute vec4 attPosition;\n"
    "attribute vec4 attUV;\n"
    "uniform mat4 u_texMatrix;\n"
    "uniform mat4 u_vertMatrix;\n"
    "varying vec2 textureCoordinate;\n"
    "void main() {\n"
    "  gl_Position = u_vertMatrix * attPosition;\n"
    "  textureCoordinate = (u_texMatrix * vec4(attUV.xy, 0.0, 1.0)).xy;\n"
    "}\n";

constexpr char kPlainVertexShader[] =
    "attribute vec4 attPosition;\n"
    "attribute vec4 attUV;\n"
    "varying vec2 textureCoordinate;\n"
    "void main() {\n"
    "  gl_Position = attPosition;\n"
    "  textureCoordinate = attUV.xy;\n"
    "}\n";

constexpr char kSwapFragmentShader[] =
    "varying vec2 textureCoordinate;\n"
    "uniform sampler2D u_inputTexture1;\n"
    "void main() {\n"
    "  gl_FragColor = texture2D(u_inputTexture1, textureCoordinate).bgra;\n"
    "}\n";

constexpr char kCopyFragmentShader[] =
    "varying vec2 textureCoordinate;\n"
    "uniform sampler2D u_inputTexture1;\n"
    "void main() {\n"
    "  gl_FragColor = texture2D(u_inputTexture1, textureCoordinate);\n"
    "}\n";

constexpr char kExternalFragmentShader[] =
    "#extension GL_OES_EGL_image_external : require\n"
    "varying vec2 textureCoordinate;\n"
    "uniform samplerExternalOES u_inputTexture1;\n"
    "void main() {\n"
    "  gl_FragColor = texture2D(u_inputTexture1, textureCoordinate);\n"
    "}\n";

#define EFFECT_YUV_UNIFORMS              \
  "varying vec2 textureCoordinate;\n"    \
  "uniform sampler2D u_inputTexture1;\n" \
  "uniform sampler2D u_inputTexture2;\n" \
  "uniform sampler2D u_inputTexture3;\n" \
  "uniform vec4 u_rangeMin;\n"           \
  "uniform vec4 u_rangeMax;\n"           \
  "uniform mat4 u_yuvMat;\n"             \
  "uniform vec2 u_outputSize;\n"

constexpr char kYuyvFragmentShader[] = EFFECT_YUV_UNIFORMS
    "void main() {\n"
    "  float cx = 1.0 / u_outputSize.x;\n"
    "  float odd = floor(mod(textureCoordinate.x * u_outputSize.x, 2.0));\n"
    "  vec4 t = texture2D(u_inputTexture1,\n"
    "      vec2(textureCoordinate.x + 0.5 * cx - odd * cx,\n"
    "           textureCoordinate.y));\n"
    "  float y = odd < 0.5 ? t.r : t.b;\n"
    "  vec4 yuv = clamp(vec4(y, t.g, t.a, 1.0), u_rangeMin, u_rangeMax);\n"
    "  gl_FragColor = yuv * u_yuvMat;\n"
    "}\n";

constexpr char kI420FragmentShader[] = EFFECT_YUV_UNIFORMS
    "void main() {\n"
    "  vec4 yuv = vec4(texture2D(u_inputTexture1, textureCoordinate).r,\n"
    "                  texture2D(u_inputTexture2, textureCoordinate).r,\n"
    "                  texture2D(u_inputTexture3, textureCoordinate).r, 1.0);\n"
    "  gl_FragColor = clamp(yuv, u_rangeMin, u_rangeMax) * u_yuvMat;\n"
    "}\n";

constexpr char kNv12FragmentShader[] = EFFECT_YUV_UNIFORMS
    "void main() {\n"
    "  vec4 uv = texture2D(u_inputTexture2, textureCoordinate);\n"
    "  vec4 yuv = vec4(texture2D(u_inputTexture1, textureCoordinate).r,\n"
    "                  uv.r, uv.g, 1.0);\n"
    "  gl_FragColor = clamp(yuv, u_rangeMin, u_rangeMax) * u_yuvMat;\n"
    "}\n";

// Target: one channel, height x 3 / 2 rows; Y in the top two thirds, then
// the interleaved chroma rows.
constexpr char kToNv12FragmentShader[] = EFFECT_YUV_UNIFORMS
    "void main() {\n"
    "  float x = textureCoordinate.x;\n"
    "  float y = textureCoordinate.y;\n"
    "  if (y < 2.0 / 3.0) {\n"
    "    vec4 c = texture2D(u_inputTexture1, vec2(x, y * 1.5));\n"
    "    gl_FragColor = vec4((vec4(c.rgb, 1.0) * u_yuvMat).x, 0.0, 0.0, "
    "1.0);\n"
    "  } else {\n"
    "    float cx = 1.0 / u_outputSize.x;\n"
    "    float odd = floor(mod(x * u_outputSize.x, 2.0));\n"
    "    vec4 c = texture2D(u_inputTexture1,\n"
    "        vec2(x - odd * cx, (y - 2.0 / 3.0) * 3.0));\n"
    "    vec4 o = vec4(c.rgb, 1.0) * u_yuvMat;\n"
    "    gl_FragColor = vec4(odd < 0.5 ? o.y : o.z, 0.0, 0.0, 1.0);\n"
    "  }\n"
    "}\n";

// Target as above; each full-width chroma row holds two chroma rows of half
// width (U band, then V band).
constexpr char kToI420FragmentShader[] = EFFECT_YUV_UNIFORMS
    "void main() {\n"
    "  float x = textureCoordinate.x;\n"
    "  float y = textureCoordinate.y;\n"
    "  if (y < 2.0 / 3.0) {\n"
    "    vec4 c = texture2D(u_inputTexture1, vec2(x, y * 1.5));\n"
    "    gl_FragColor = vec4((vec4(c.rgb, 1.0) * u_yuvMat).x, 0.0, 0.0, "
    "1.0);\n"
    "  } else {\n"
    "    float odd = x < 0.5 ? 0.0 : 1.0;\n"
    "    float band = y < 5.0 / 6.0 ? 2.0 / 3.0 : 5.0 / 6.0;\n"
    "    vec4 c = texture2D(u_inputTexture1,\n"
    "        vec2((x - odd * 0.5) * 2.0,\n"
    "             (y - band) * 6.0 + odd / u_outputSize.y));\n"
    "    vec4 o = vec4(c.rgb, 1.0) * u_yuvMat;\n"
    "    gl_FragColor = vec4(y < 5.0 / 6.0 ? o.y : o.z, 0.0, 0.0, 1.0);\n"
    "  }\n"
    "}\n";

constexpr char kSolidMatteFragmentShader[] =
    "varying vec2 textureCoordinate;\n"
    "uniform sampler2D u_stagingTexture;\n"
    "uniform sampler2D u_maskTexture;\n"
    "void main() {\n"
    "  vec4 fg = texture2D(u_stagingTexture, textureCoordinate);\n"
    "  float m = texture2D(u_maskTexture, textureCoordinate).r;\n"
    "  gl_FragColor = vec4(fg.rgb, m);\n"
    "}\n";

constexpr char kImageMatteFragmentShader[] =
    "varying vec2 textureCoordinate;\n"
    "uniform sampler2D u_stagingTexture;\n"
    "uniform sampler2D u_maskTexture;\n"
    "uniform sampler2D u_backgroundTexture;\n"
    "uniform mat4 u_backgroundMat;\n"
    "void main() {\n"
    "  vec4 fg = texture2D(u_stagingTexture, textureCoordinate);\n"
    "  float m = texture2D(u_maskTexture, textureCoordinate).r;\n"
    "  vec2 b = (u_backgroundMat * vec4(textureCoordinate, 1.0, 1.0)).xy;\n"
    "  vec4 bg = texture2D(u_backgroundTexture, b);\n"
    "  gl_FragColor = fg * m + bg * (1.0 - m);\n"
    "}\n";

struct ConversionRow {
  int32_t input;
  int32_t output;
  const char* fragment;
  bool is_yuv;
};

const ConversionRow kConversionProgramTable[] = {
    {3, 1, kSwapFragmentShader, false},
    {4, 1, kSwapFragmentShader, false},
    // RGB input has a row of its own: without it a frame of format 2 was
    // drawn with whatever program the previous frame left.
    {2, 1, kCopyFragmentShader, false},
    {5, 1, kYuyvFragmentShader, true},
    {6, 1, kI420FragmentShader, true},
    {7, 1, kNv12FragmentShader, true},
    {1, 1, kCopyFragmentShader, false},
    {8, 1, kExternalFragmentShader, false},
    {9, 1, kCopyFragmentShader, false},
    {1, 7, kToNv12FragmentShader, true},
    {1, 6, kToI420FragmentShader, true},
};

// Positions, texture coordinates, flipped texture coordinates.
const float kQuad[24] = {-1, -1, 1, -1, -1, 1, 1, 1, 0, 0, 1, 0,
                         0,  1,  1, 1,  0,  1, 1, 1, 0, 0, 1, 0};

// (GL format, width, height) of the storage of a format code; false for
// codes without one.
bool StorageOf(int32_t format,
               int32_t width,
               int32_t height,
               GLenum* gl_format,
               int32_t* storage_width,
               int32_t* storage_height) {
  *storage_width = width;
  *storage_height = height;
  switch (format) {
    case kEffectFormatRgba:
    case kEffectFormatBgra:
    case kEffectFormatTexture2D:
      *gl_format = GL_RGBA;
      return true;
    case kEffectFormatRgb:
    case kEffectFormatBgr:
      *gl_format = GL_RGB;
      return true;
    case kEffectFormatYuyv:
      *gl_format = GL_RGBA;
      *storage_width = width / 2;
      return true;
    case kEffectFormatI420:
    case kEffectFormatNv12:
      *gl_format = GL_RED;
      *storage_height = static_cast<int32_t>(int64_t{height} * 3 / 2);
      return true;
    case kEffectFormatPlane8:
      *gl_format = GL_RED;
      return true;
    case kEffectFormatPlane88:
      *gl_format = GL_RG;
      return true;
    default:
      return false;
  }
}

// Row-major a x b.
std::array<float, 16> Multiply(const std::array<float, 16>& a,
                               const std::array<float, 16>& b) {
  std::array<float, 16> out{};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      float sum = 0;
      for (int k = 0; k < 4; ++k)
        sum += a[r * 4 + k] * b[k * 4 + c];
      out[r * 4 + c] = sum;
    }
  }
  return out;
}

std::array<float, 16> RotationMatrix(int32_t degrees) {
  const double radians = degrees * M_PI / 180.0;
  const float c = static_cast<float>(std::cos(radians));
  const float s = static_cast<float>(std::sin(radians));
  return {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

GLint Uniform(uint32_t program, const char* name) {
  return glGetUniformLocation(program, name);
}

}  // namespace

void EglRenderer::Init(int32_t version) {
  version_ = version;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &saved_frame_buffer_);
  GLuint name = 0;
  glGenFramebuffers(1, &name);
  frame_buffer_ = name;
  glGenVertexArrays(1, &name);
  vertex_array_ = name;
  glGenBuffers(1, &name);
  vertex_buffer_ = name;
  glBindVertexArray(vertex_array_);
  glBindBuffer(GL_ARRAY_BUFFER, vertex_buffer_);
  glBufferData(GL_ARRAY_BUFFER, sizeof(kQuad), kQuad, GL_STATIC_DRAW);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindVertexArray(0);
  CheckGLError(__FILE__, __LINE__);
}

void EglRenderer::DeleteProgram(int32_t* program) {
  if (*program > 0) {
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    if (current == *program)
      glUseProgram(0);
    glDeleteProgram(static_cast<GLuint>(*program));
  }
  *program = 0;
}

void EglRenderer::Release() {
  if (frame_buffer_) {
    GLuint name = frame_buffer_;
    glDeleteFramebuffers(1, &name);
    frame_buffer_ = 0;
  }
  DeleteProgram(&conversion_program_);
  DeleteProgram(&blend_program_);
  DeleteProgram(&copy_program_);
  if (vertex_array_) {
    GLuint name = vertex_array_;
    glDeleteVertexArrays(1, &name);
    vertex_array_ = 0;
  }
  if (vertex_buffer_) {
    GLuint name = vertex_buffer_;
    glDeleteBuffers(1, &name);
    vertex_buffer_ = 0;
  }
  input_format_ = 0;
  output_format_ = 0;
  CheckGLError(__FILE__, __LINE__);
}

int32_t EglRenderer::CompileProgram(const char* vertex, const char* fragment) {
  const std::string vertex_text = std::string("#version 100\n") + vertex;
  const std::string fragment_text =
      std::string("#version 100\nprecision highp float;\n") + fragment;
  const std::string* texts[2] = {&vertex_text, &fragment_text};
  const GLenum kinds[2] = {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER};
  GLuint shaders[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    shaders[i] = glCreateShader(kinds[i]);
    const char* source = texts[i]->c_str();
    glShaderSource(shaders[i], 1, &source, nullptr);
    glCompileShader(shaders[i]);
    GLint compiled = 0;
    glGetShaderiv(shaders[i], GL_COMPILE_STATUS, &compiled);
    if (!compiled) {
      GLint length = 0;
      glGetShaderiv(shaders[i], GL_INFO_LOG_LENGTH, &length);
      if (length > 1) {
        std::vector<char> info(static_cast<size_t>(length));
        glGetShaderInfoLog(shaders[i], length, nullptr, info.data());
        EFFECT_LOG(kRendererModule, 4, "Shader %d compile failed: \n%s\n",
                   static_cast<int>(shaders[i]), info.data());
      }
      for (int j = 0; j <= i; ++j)
        glDeleteShader(shaders[j]);
      return 0;
    }
  }
  GLuint program = glCreateProgram();
  glAttachShader(program, shaders[0]);
  glAttachShader(program, shaders[1]);
  glLinkProgram(program);
  GLint linked = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  glDeleteShader(shaders[0]);
  glDeleteShader(shaders[1]);
  if (!linked) {
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    if (length > 1) {
      std::vector<char> info(static_cast<size_t>(length));
      glGetProgramInfoLog(program, length, nullptr, info.data());
      EFFECT_LOG(kRendererModule, 4, "Program %d link faild: \n%s\n",
                 static_cast<int>(program), info.data());
    }
    glDeleteProgram(program);
    return -1;
  }
  return static_cast<int32_t>(program);
}

void EglRenderer::SelectProgram(int32_t input, int32_t output) {
  if (conversion_program_ != 0 && input == input_format_ &&
      output == output_format_) {
    if (conversion_program_ > 0)
      glUseProgram(static_cast<GLuint>(conversion_program_));
    return;
  }
  input_format_ = input;
  output_format_ = output;
  const char* fragment = nullptr;
  for (const ConversionRow& row : kConversionProgramTable) {
    if (row.input == input && row.output == output) {
      fragment = row.fragment;
      is_yuv_ = row.is_yuv;
    }
  }
  if (!fragment)
    return;
  DeleteProgram(&conversion_program_);
  conversion_program_ = CompileProgram(kMatrixVertexShader, fragment);
  ++compile_count_;
  if (conversion_program_ > 0)
    glUseProgram(static_cast<GLuint>(conversion_program_));
}

void EglRenderer::SetTransform(bool flip_x,
                               bool flip_y,
                               int32_t rotation,
                               int32_t mode) {
  flip_x_ = flip_x;
  flip_y_ = flip_y;
  rotation_ = rotation;
  scale_mode_ = mode;
}

void EglRenderer::SetColorSpace(int32_t range, int32_t matrix) {
  color_range_ = range;
  color_matrix_ = matrix;
}

void EglRenderer::SetTexMatrix(const float* matrix) {
  if (!matrix)
    return;
  for (int i = 0; i < 16; ++i)
    tex_matrix_[i] = matrix[i];
}

void EglRenderer::SetAlpha(float value) {
  if (conversion_program_ <= 0)
    return;
  GLint location = Uniform(conversion_program_, "u_alpha");
  if (location != 0 && location != -1)
    glUniform1f(location, value);
}

std::array<float, 2> EglRenderer::VertexScale() const {
  float sx = 1;
  float sy = 1;
  if (source_width_ > 0 && source_height_ > 0 && target_width_ > 0 &&
      target_height_ > 0) {
    float a = static_cast<float>(source_width_) / source_height_;
    if (rotation_ == 90 || rotation_ == 270)
      a = 1 / a;
    const float r = a / (static_cast<float>(target_width_) / target_height_);
    if (r > 1) {
      if (scale_mode_ == 2) {
      } else if (scale_mode_ == 1) {
        sy = 1 / r;
      } else {
        sx = r;
      }
    } else {
      if (scale_mode_ == 1) {
        sx = r;
      } else if (scale_mode_ == 2) {
      } else {
        sy = 1 / r;
      }
    }
  }
  if (flip_x_)
    sx = -sx;
  if (flip_y_)
    sy = -sy;
  return {sx, sy};
}

void EglRenderer::UploadMatrices(uint32_t program) {
  GLint tex_location = Uniform(program, "u_texMatrix");
  if (tex_location >= 0)
    glUniformMatrix4fv(tex_location, 1, GL_FALSE, tex_matrix_.data());
  std::array<float, 2> scale = VertexScale();
  std::array<float, 16> s = {scale[0], 0, 0, 0, 0, scale[1], 0, 0,
                             0,        0, 1, 0, 0, 0,        0, 1};
  std::array<float, 16> m = Multiply(s, RotationMatrix(rotation_));
  GLint vert_location = Uniform(program, "u_vertMatrix");
  if (vert_location >= 0)
    glUniformMatrix4fv(vert_location, 1, GL_TRUE, m.data());
}

void EglRenderer::SetYuvUniforms(uint32_t program) {
  const bool limited = color_range_ == 1;
  const float range_min[4] = {limited ? 16.f / 255 : 0.f,
                              limited ? 16.f / 255 : 0.f,
                              limited ? 16.f / 255 : 0.f, 1.f};
  const float range_max[4] = {limited ? 235.f / 255 : 1.f,
                              limited ? 240.f / 255 : 1.f,
                              limited ? 240.f / 255 : 1.f, 1.f};
  // Four output rows of coefficients of (Y, U, V, 1), or of (R, G, B, 1).
  std::array<float, 16> mat = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const bool to_rgb = output_format_ == 1;
  if (color_matrix_ == 1 && to_rgb) {
    mat = {1.164384f,  0,         1.792741f, -0.972945f, 1.164384f, -0.213249f,
           -0.532909f, 0.301483f, 1.164384f, 2.112402f,  0,         -1.133402f,
           0,          0,         0,         1};
  } else if (color_matrix_ == 2 && to_rgb) {
    mat = {1.164384f,  0,         1.596027f, -0.874202f, 1.164384f, -0.391762f,
           -0.812968f, 0.531668f, 1.164384f, 2.017232f,  0,         -1.085631f,
           0,          0,         0,         1};
  } else if (color_matrix_ == 1) {
    mat = {0.183f, 0.614f,  0.062f,  0.0625f, -0.101f, -0.339f, 0.439f, 0.5f,
           0.439f, -0.399f, -0.040f, 0.5f,    0,       0,       0,      1};
  } else if (color_matrix_ == 2) {
    mat = {0.257f, 0.504f,  0.098f,  0.0625f, -0.148f, -0.291f, 0.439f, 0.5f,
           0.439f, -0.368f, -0.071f, 0.5f,    0,       0,       0,      1};
  }
  GLint location = Uniform(program, "u_rangeMin");
  if (location >= 0)
    glUniform4fv(location, 1, range_min);
  location = Uniform(program, "u_rangeMax");
  if (location >= 0)
    glUniform4fv(location, 1, range_max);
  location = Uniform(program, "u_yuvMat");
  if (location >= 0)
    glUniformMatrix4fv(location, 1, GL_FALSE, mat.data());
  location = Uniform(program, "u_outputSize");
  if (location >= 0) {
    glUniform2f(location, static_cast<float>(target_width_),
                static_cast<float>(target_height_));
  }
}

void EglRenderer::BindQuad(uint32_t program, bool plain, bool flip_v) {
  (void)plain;
  glBindVertexArray(vertex_array_);
  glBindBuffer(GL_ARRAY_BUFFER, vertex_buffer_);
  GLint position = glGetAttribLocation(program, "attPosition");
  GLint uv = glGetAttribLocation(program, "attUV");
  if (position >= 0) {
    glEnableVertexAttribArray(static_cast<GLuint>(position));
    glVertexAttribPointer(static_cast<GLuint>(position), 2, GL_FLOAT, GL_FALSE,
                          0, nullptr);
  }
  if (uv >= 0) {
    glEnableVertexAttribArray(static_cast<GLuint>(uv));
    glVertexAttribPointer(
        static_cast<GLuint>(uv), 2, GL_FLOAT, GL_FALSE, 0,
        reinterpret_cast<const void*>((flip_v ? 16 : 8) * sizeof(float)));
  }
}

int32_t EglRenderer::DrawConversion(uint32_t tex1,
                                    uint32_t tex2,
                                    uint32_t tex3,
                                    int32_t source_width,
                                    int32_t source_height,
                                    uint32_t target,
                                    int32_t target_width,
                                    int32_t target_height,
                                    bool flip_v) {
  if (tex1 == 0 || source_width <= 0 || source_height <= 0 ||
      target_width <= 0 || target_height <= 0) {
    return -1;
  }
  source_width_ = source_width;
  source_height_ = source_height;
  target_width_ = target_width;
  target_height_ = target_height;
  GLint saved = 0;
  if (target != 0) {
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &saved);
    glBindFramebuffer(GL_FRAMEBUFFER, frame_buffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                           target, 0);
  }
  auto restore = [&] {
    if (target != 0)
      glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(saved));
  };
  if (conversion_program_ <= 0) {
    restore();
    return -1;
  }
  const GLuint program = static_cast<GLuint>(conversion_program_);
  glUseProgram(program);
  if (glGetAttribLocation(program, "attPosition") < 0 ||
      glGetAttribLocation(program, "attUV") < 0 ||
      Uniform(program, "u_inputTexture1") < 0) {
    restore();
    return -1;
  }
  UploadMatrices(program);
  const GLenum target1 = input_format_ == kEffectFormatExternal
                             ? 0x8D65 /* GL_TEXTURE_EXTERNAL_OES */
                             : GL_TEXTURE_2D;
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(target1, tex1);
  glUniform1i(Uniform(program, "u_inputTexture1"), 0);
  GLint location = Uniform(program, "u_inputTexture2");
  if (tex2 != 0 && location >= 0) {
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, tex2);
    glUniform1i(location, 1);
  }
  location = Uniform(program, "u_inputTexture3");
  if (tex3 != 0 && location >= 0) {
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, tex3);
    glUniform1i(location, 2);
  }
  BindQuad(program, false, flip_v);
  if (is_yuv_)
    SetYuvUniforms(program);
  if (packed_viewport_) {
    const int32_t height =
        output_format_ == kEffectFormatI420 ||
                output_format_ == kEffectFormatNv12
            ? static_cast<int32_t>(int64_t{target_height} * 3 / 2)
            : target_height;
    glViewport(0, 0, target_width, height);
  }
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  glActiveTexture(GL_TEXTURE0);
  glBindVertexArray(0);
  CheckGLError(__FILE__, __LINE__);
  restore();
  return 0;
}

void EglRenderer::UseSolidBackground(float r, float g, float b) {
  DeleteProgram(&blend_program_);
  clear_color_ = {r, g, b};
  blend_program_ =
      CompileProgram(kPlainVertexShader, kSolidMatteFragmentShader);
}

void EglRenderer::UseImageBackground() {
  DeleteProgram(&blend_program_);
  clear_color_ = {1, 1, 1};
  blend_program_ =
      CompileProgram(kPlainVertexShader, kImageMatteFragmentShader);
}

void EglRenderer::SetBackgroundMatrix(int32_t image_width,
                                      int32_t image_height,
                                      int32_t output_width,
                                      int32_t output_height,
                                      int32_t rotation) {
  const double radians = -rotation * M_PI / 180.0;
  const float c = static_cast<float>(std::cos(radians));
  const float s = static_cast<float>(std::sin(radians));
  const std::array<float, 16> t = {c,
                                   s,
                                   0.5f - c / 2 - s / 2,
                                   0,
                                   -s,
                                   c,
                                   0.5f + s / 2 - c / 2,
                                   0,
                                   0,
                                   0,
                                   1,
                                   0,
                                   0,
                                   0,
                                   0,
                                   1};
  std::array<float, 16> scale = {1, 0, 0, 0, 0, 1, 0, 0,
                                 0, 0, 1, 0, 0, 0, 0, 1};
  if (image_width > 0 && image_height > 0 && output_width > 0 &&
      output_height > 0) {
    float output_aspect = static_cast<float>(output_width) / output_height;
    if (((rotation % 180) + 180) % 180 == 90)
      output_aspect = static_cast<float>(output_height) / output_width;
    const float image_aspect = static_cast<float>(image_width) / image_height;
    if (output_aspect > image_aspect) {
      const float f = image_aspect / output_aspect;
      scale[5] = f;
      scale[6] = (1 - f) / 2;
    } else {
      const float f = output_aspect / image_aspect;
      scale[0] = f;
      scale[2] = (1 - f) / 2;
    }
  }
  background_matrix_ = Multiply(scale, t);
}

int32_t EglRenderer::DrawMatting(uint32_t staging,
                                 uint32_t mask,
                                 uint32_t background,
                                 uint32_t target) {
  if (staging == 0 || mask == 0 || target == 0)
    return -1;
  BindOutput(target);
  if (blend_program_ <= 0) {
    RestoreFramebuffer();
    return -1;
  }
  const GLuint program = static_cast<GLuint>(blend_program_);
  glUseProgram(program);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glClearColor(clear_color_[0], clear_color_[1], clear_color_[2], 1);
  glClear(GL_COLOR_BUFFER_BIT);
  const struct {
    const char* name;
    uint32_t texture;
  } units[3] = {{"u_stagingTexture", staging},
                {"u_maskTexture", mask},
                {"u_backgroundTexture", background}};
  for (int i = 0; i < 3; ++i) {
    GLint location = Uniform(program, units[i].name);
    if (location < 0)
      continue;
    glActiveTexture(GL_TEXTURE0 + i);
    glBindTexture(GL_TEXTURE_2D, units[i].texture);
    glUniform1i(location, i);
  }
  GLint location = Uniform(program, "u_backgroundMat");
  if (location >= 0)
    glUniformMatrix4fv(location, 1, GL_TRUE, background_matrix_.data());
  BindQuad(program, true, false);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  glDisable(GL_BLEND);
  glActiveTexture(GL_TEXTURE0);
  glBindVertexArray(0);
  CheckGLError(__FILE__, __LINE__);
  RestoreFramebuffer();
  return 0;
}

int32_t EglRenderer::DrawBackgroundImage(uint32_t image,
                                         uint32_t target,
                                         int32_t image_width,
                                         int32_t image_height,
                                         int32_t output_width,
                                         int32_t output_height,
                                         int32_t rotation) {
  if (copy_program_ == 0)
    copy_program_ = CompileProgram(kMatrixVertexShader, kCopyFragmentShader);
  GLint saved = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &saved);
  if (target != 0) {
    glBindFramebuffer(GL_FRAMEBUFFER, frame_buffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                           target, 0);
  }
  if (copy_program_ > 0) {
    const GLuint program = static_cast<GLuint>(copy_program_);
    glUseProgram(program);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, image);
    glUniform1i(Uniform(program, "u_inputTexture1"), 0);
    std::array<float, 16> fill = {1, 0, 0, 0, 0, 1, 0, 0,
                                  0, 0, 1, 0, 0, 0, 0, 1};
    if (image_width > 0 && image_height > 0 && output_width > 0 &&
        output_height > 0) {
      float output_aspect = static_cast<float>(output_width) / output_height;
      if (((rotation % 180) + 180) % 180 == 90)
        output_aspect = static_cast<float>(output_height) / output_width;
      const float image_aspect = static_cast<float>(image_width) / image_height;
      if (output_aspect > image_aspect) {
        const float f = image_aspect / output_aspect;
        fill[5] = f;
        fill[7] = (1 - f) / 2;
      } else {
        const float f = output_aspect / image_aspect;
        fill[0] = f;
        fill[3] = (1 - f) / 2;
      }
    }
    const std::array<float, 16> rotate = RotationMatrix(rotation);
    GLint location = Uniform(program, "u_vertMatrix");
    if (location >= 0)
      glUniformMatrix4fv(location, 1, GL_TRUE, rotate.data());
    location = Uniform(program, "u_texMatrix");
    if (location >= 0)
      glUniformMatrix4fv(location, 1, GL_TRUE, fill.data());
    BindQuad(program, false, false);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glBindVertexArray(0);
  }
  CheckGLError(__FILE__, __LINE__);
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(saved));
  return 0;
}

int32_t EglRenderer::BindOutput(uint32_t texture) {
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &saved_frame_buffer_);
  if (texture != 0) {
    glBindFramebuffer(GL_FRAMEBUFFER, frame_buffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                           texture, 0);
  }
  return 0;
}

int32_t EglRenderer::RestoreFramebuffer() {
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(saved_frame_buffer_));
  return 0;
}

uint32_t EglRenderer::CreateTexture(int32_t min_filter,
                                    int32_t mag_filter,
                                    int32_t wrap_s,
                                    int32_t wrap_t) {
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min_filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag_filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap_s);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap_t);
  glBindTexture(GL_TEXTURE_2D, 0);
  CheckGLError(__FILE__, __LINE__);
  return name;
}

int32_t EglRenderer::UpdateTexture(uint32_t texture,
                                   const void* pixels,
                                   int32_t width,
                                   int32_t height,
                                   int32_t format) {
  GLenum gl_format = 0;
  int32_t storage_width = 0;
  int32_t storage_height = 0;
  if (texture == 0 || width <= 0 || height <= 0 ||
      !StorageOf(format, width, height, &gl_format, &storage_width,
                 &storage_height) ||
      storage_width <= 0 || storage_height <= 0) {
    EFFECT_LOG(kRendererModule, 4,
               "UpdateTexture refused: texture %u, %dx%d, format %d", texture,
               width, height, format);
    return -1;
  }
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  auto it = storage_.find(texture);
  if (it == storage_.end() || it->second.width != storage_width ||
      it->second.height != storage_height || it->second.format != gl_format) {
    storage_[texture] = {storage_width, storage_height, gl_format};
    ++storage_allocations_;
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(gl_format), storage_width,
                 storage_height, 0, gl_format, GL_UNSIGNED_BYTE, nullptr);
  }
  if (pixels) {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, storage_width, storage_height,
                    gl_format, GL_UNSIGNED_BYTE, pixels);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  CheckGLError(__FILE__, __LINE__);
  return 0;
}

int32_t EglRenderer::DeleteTexture(uint32_t* texture) {
  if (!texture || *texture == 0)
    return -1;
  GLuint name = *texture;
  glDeleteTextures(1, &name);
  storage_.erase(*texture);
  *texture = 0;
  return 0;
}

int32_t EglRenderer::ReadTexture(uint32_t texture,
                                 void* destination,
                                 int32_t width,
                                 int32_t height,
                                 int32_t format) {
  if (texture == 0 || !destination || width <= 0 || height <= 0)
    return -1;
  GLenum gl_format = GL_RGBA;
  int32_t rows = height;
  if (format == kEffectFormatRgb || format == kEffectFormatBgr) {
    gl_format = GL_RGB;
  } else if (format == kEffectFormatI420 || format == kEffectFormatNv12) {
    gl_format = GL_RED;
    rows = static_cast<int32_t>(int64_t{height} * 3 / 2);
  }
  int32_t errors = 0;
  GLint saved = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &saved);
  errors += static_cast<int32_t>(glGetError());
  glBindFramebuffer(GL_FRAMEBUFFER, frame_buffer_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                         texture, 0);
  errors += static_cast<int32_t>(glGetError());
  glViewport(0, 0, width, rows);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, rows, gl_format, GL_UNSIGNED_BYTE, destination);
  errors += static_cast<int32_t>(glGetError());
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(saved));
  errors += static_cast<int32_t>(glGetError());
  return errors;
}

}  // namespace vexo
