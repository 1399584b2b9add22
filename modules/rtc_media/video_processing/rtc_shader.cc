#include "modules/rtc_media/video_processing/rtc_shader.h"

#include <string>
#include <vector>

#include "base/engine/engine_log.h"
#include "base/engine/source_location.h"
#include "modules/rtc_media/video_processing/effect_gl.h"

namespace vexo {

const char kRTCVertexShaderSource[] =
    "#version 150\nuniform mat4 mvp;in vec2 position;\nin vec2 texcoord;\nout "
    "vec2 v_texcoord;\nvoid main() {\n    gl_Position = mvp * "
    "vec4(position.x, position.y, 0.0, 1.0);\n    v_texcoord = texcoord;\n}\n";

const char kRTCI420FragmentShaderSource[] =
    "#version 150\nprecision highp float;in vec2 v_texcoord;\nuniform lowp "
    "sampler2D s_textureY;\nuniform lowp sampler2D s_textureU;\nuniform lowp "
    "sampler2D s_textureV;\nout vec4 fragColor;\nvoid main() {\n    float y, "
    "u, v, r, g, b;\n    y = texture(s_textureY, v_texcoord).r;\n    u = "
    "texture(s_textureU, v_texcoord).r;\n    v = texture(s_textureV, "
    "v_texcoord).r;\n    u = u - 0.5;\n    v = v - 0.5;\n    r = y + 1.403 * "
    "v;\n    g = y - 0.344 * u - 0.714 * v;\n    b = y + 1.770 * u;\n    "
    "fragColor = vec4(r, g, b, 1.0);\n  }\n";

const char kRTCNV12FragmentShaderSource[] =
    "#version 150\nprecision mediump float;in vec2 v_texcoord;\nuniform lowp "
    "sampler2D s_textureY;\nuniform lowp sampler2D s_textureUV;\nout vec4 "
    "fragColor;\nvoid main() {\n    mediump float y;\n    mediump vec2 uv;\n  "
    "  y = texture(s_textureY, v_texcoord).r;\n    uv = texture(s_textureUV, "
    "v_texcoord).ra -\n        vec2(0.5, 0.5);\n    fragColor = vec4(y + "
    "1.403 * uv.y,\n                                     y - 0.344 * uv.x - "
    "0.714 * uv.y,\n                                     y + 1.770 * uv.x,\n "
    "                                    1.0);\n  }\n";

const char kRTCRGBFragmentShaderSource[] =
    "#version 150\nprecision mediump float;in vec2 v_texcoord;\nuniform lowp "
    "sampler2D s_textureY;\nout vec4 fragColor;\nvoid main() {\n    "
    "fragColor = texture(s_textureY, v_texcoord);\n  }\n";

namespace {

// Texture coordinates of the four vertices by rotation.
constexpr float kRtcQuadCoords[4][8] = {
    {0, 1, 1, 1, 1, 0, 0, 0},  // 0
    {1, 1, 1, 0, 0, 0, 0, 1},  // 90
    {1, 0, 0, 0, 0, 1, 1, 1},  // 180
    {0, 0, 0, 1, 1, 1, 1, 0},  // 270
};
constexpr float kRtcQuadPositions[8] = {-1, -1, 1, -1, 1, 1, -1, 1};

}  // namespace

uint32_t CompileShader(uint32_t type, const char* source) {
  const GLuint shader = glCreateShader(type);
  if (shader == 0)
    return 0;
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint compiled = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
  if (compiled == GL_FALSE) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    if (length > 0) {
      std::vector<char> text(static_cast<size_t>(length) + 1, '\0');
      glGetShaderInfoLog(shader, length, nullptr, text.data());
      EngineLogMessage(kEngineLogError, SourceLocation(__FILE__, __LINE__),
                       "CompileShader", "Media")
          << "Shader compile error: " << text.data();
    }
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

uint32_t BuildVideoProgram(const char* vertex_source,
                           const char* fragment_source) {
  const GLuint vertex = CompileShader(GL_VERTEX_SHADER, vertex_source);
  const GLuint fragment = CompileShader(GL_FRAGMENT_SHADER, fragment_source);
  GLuint program = 0;
  if (vertex && fragment) {
    program = glCreateProgram();
    if (program) {
      glAttachShader(program, vertex);
      glAttachShader(program, fragment);
      glLinkProgram(program);
      GLint linked = GL_FALSE;
      glGetProgramiv(program, GL_LINK_STATUS, &linked);
      if (linked == GL_FALSE) {
        glDeleteProgram(program);
        program = 0;
      }
    }
  }
  if (vertex)
    glDeleteShader(vertex);
  if (fragment)
    glDeleteShader(fragment);
  if (!program)
    return 0;
  const GLint position = glGetAttribLocation(program, "position");
  const GLint texcoord = glGetAttribLocation(program, "texcoord");
  if (position < 0 || texcoord < 0) {
    glDeleteProgram(program);
    return 0;
  }
  glVertexAttribPointer(position, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float),
                        nullptr);
  glEnableVertexAttribArray(position);
  glVertexAttribPointer(texcoord, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float),
                        reinterpret_cast<const void*>(2 * sizeof(float)));
  glEnableVertexAttribArray(texcoord);
  return program;
}

uint32_t BuildVideoProgramWithDefaultVertexShader(const char* fragment_source) {
  return BuildVideoProgram(kRTCVertexShaderSource, fragment_source);
}

bool CreateQuadVertexBuffer(uint32_t* vertex_buffer, uint32_t* vertex_array) {
  GLuint array = 0;
  glGenVertexArrays(1, &array);
  if (array == 0)
    return false;
  glBindVertexArray(array);
  GLuint buffer = 0;
  glGenBuffers(1, &buffer);
  if (buffer == 0) {
    glDeleteVertexArrays(1, &array);
    return false;
  }
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  glBufferData(GL_ARRAY_BUFFER, 16 * sizeof(float), nullptr, GL_DYNAMIC_DRAW);
  *vertex_buffer = buffer;
  *vertex_array = array;
  return true;
}

void QuadVerticesForRotation(int32_t rotation, float out[16]) {
  int index = 0;
  if (rotation == 90)
    index = 1;
  else if (rotation == 180)
    index = 2;
  else if (rotation == 270)
    index = 3;
  for (int v = 0; v < 4; ++v) {
    out[v * 4 + 0] = kRtcQuadPositions[v * 2];
    out[v * 4 + 1] = kRtcQuadPositions[v * 2 + 1];
    out[v * 4 + 2] = kRtcQuadCoords[index][v * 2];
    out[v * 4 + 3] = kRtcQuadCoords[index][v * 2 + 1];
  }
}

void UploadQuadVertices(int32_t rotation) {
  float vertices[16];
  QuadVerticesForRotation(rotation, vertices);
  glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof(vertices), vertices);
}

}  // namespace vexo
