#include "modules/rtc_media/video_processing/client_mix_renderer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <utility>

#include "base/engine/engine_log.h"
#include "libyuv/convert_from_argb.h"
#include "media_engine/framework/nbr_memory.h"
#include "media_engine/video/video_frame_impl.h"
#include "media_engine/video_frame/cv_pixel_buffer.h"
#include "media_engine/video_frame/nbr_cv_pixel_buffer_memory.h"
#include "modules/rtc_media/video_processing/effect_gl.h"
#include "modules/rtc_media/video_processing/egl_context_helper.h"
#include "vexortc/vexo_rtc_media_defines.h"
#include "vexortc/vexo_rtc_video_frame.h"

namespace vexo {
namespace {

#define MIX_LOG(severity, function) \
  EngineLogMessage((severity), VEXO_FROM_HERE, (function), "ClientMix")

// Source formats as the draw programs number them.
constexpr int32_t kMixFormatNone = 0;
constexpr int32_t kMixFormatRgba = 1;
constexpr int32_t kMixFormatBgra = 3;
constexpr int32_t kMixFormatI420 = 6;
constexpr int32_t kMixFormatNv12 = 7;
constexpr int32_t kMixFormatTexture = 9;

// Input kinds of a source's last frame.
constexpr int32_t kKindCpu = 0;
constexpr int32_t kKindPixelBuffer = 1;
constexpr int32_t kKindTexture = 2;

constexpr int64_t kRenderTickMs = 10;

constexpr char kMixVertexShader[] =
    "#version 100\n"
    "attribute vec2 a_position;\n"
    "attribute vec2 a_uv;\n"
    "uniform mat4 u_vertMatrix;\n"
    "uniform mat4 u_texMatrix;\n"
    "varying vec2 v_uv;\n"
    "void main() {\n"
    "  gl_Position = u_vertMatrix * vec4(a_position, 0.0, 1.0);\n"
    "  v_uv = (u_texMatrix * vec4(a_uv, 0.0, 1.0)).xy;\n"
    "}\n";

#define MIX_FRAGMENT_HEAD                                          \
  "#version 100\n"                                                 \
  "precision highp float;\n"                                       \
  "varying vec2 v_uv;\n"                                           \
  "uniform sampler2D u_tex1;\n"                                    \
  "uniform sampler2D u_tex2;\n"                                    \
  "uniform sampler2D u_tex3;\n"                                    \
  "uniform float u_alpha;\n"                                       \
  "vec4 MixYuv(float y, float u, float v) {\n"                     \
  "  y = 1.164384 * (y - 0.0625);\n"                               \
  "  u = u - 0.5;\n"                                               \
  "  v = v - 0.5;\n"                                               \
  "  return vec4(clamp(vec3(y + 1.596027 * v,\n"                   \
  "                         y - 0.391762 * u - 0.812968 * v,\n"    \
  "                         y + 2.017232 * u), 0.0, 1.0), 1.0);\n" \
  "}\n"

constexpr char kMixRgbaShader[] = MIX_FRAGMENT_HEAD
    "void main() {\n"
    "  vec4 c = texture2D(u_tex1, v_uv);\n"
    "  gl_FragColor = vec4(c.rgb, c.a * u_alpha);\n"
    "}\n";

constexpr char kMixBgraShader[] = MIX_FRAGMENT_HEAD
    "void main() {\n"
    "  vec4 c = texture2D(u_tex1, v_uv).bgra;\n"
    "  gl_FragColor = vec4(c.rgb, c.a * u_alpha);\n"
    "}\n";

constexpr char kMixI420Shader[] = MIX_FRAGMENT_HEAD
    "void main() {\n"
    "  vec4 c = MixYuv(texture2D(u_tex1, v_uv).r, texture2D(u_tex2, v_uv).r,\n"
    "                  texture2D(u_tex3, v_uv).r);\n"
    "  gl_FragColor = vec4(c.rgb, u_alpha);\n"
    "}\n";

constexpr char kMixNv12Shader[] = MIX_FRAGMENT_HEAD
    "void main() {\n"
    "  vec4 uv = texture2D(u_tex2, v_uv);\n"
    "  vec4 c = MixYuv(texture2D(u_tex1, v_uv).r, uv.r, uv.g);\n"
    "  gl_FragColor = vec4(c.rgb, u_alpha);\n"
    "}\n";

// Quad positions and texture coordinates (triangle strip).
const float kMixQuad[16] = {-1, -1, 1, -1, -1, 1, 1, 1, 0, 0, 1, 0, 0, 1, 1, 1};

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

uint32_t CompileMixProgram(const char* fragment) {
  const char* sources[2] = {kMixVertexShader, fragment};
  const GLenum kinds[2] = {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER};
  GLuint shaders[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    shaders[i] = glCreateShader(kinds[i]);
    glShaderSource(shaders[i], 1, &sources[i], nullptr);
    glCompileShader(shaders[i]);
    GLint compiled = 0;
    glGetShaderiv(shaders[i], GL_COMPILE_STATUS, &compiled);
    if (!compiled) {
      char info[512] = {};
      glGetShaderInfoLog(shaders[i], sizeof(info) - 1, nullptr, info);
      MIX_LOG(kEngineLogError, "CompileProgram")
          << "client mix shader compile failed: " << info;
      for (int j = 0; j <= i; ++j)
        glDeleteShader(shaders[j]);
      return 0;
    }
  }
  GLuint program = glCreateProgram();
  glAttachShader(program, shaders[0]);
  glAttachShader(program, shaders[1]);
  glBindAttribLocation(program, 0, "a_position");
  glBindAttribLocation(program, 1, "a_uv");
  glLinkProgram(program);
  glDeleteShader(shaders[0]);
  glDeleteShader(shaders[1]);
  GLint linked = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (!linked) {
    MIX_LOG(kEngineLogError, "CompileProgram")
        << "client mix program link failed";
    glDeleteProgram(program);
    return 0;
  }
  return program;
}

// Row-major 4 x 4 product a x b.
void MultiplyMix(const float a[16], const float b[16], float out[16]) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      float sum = 0;
      for (int k = 0; k < 4; ++k)
        sum += a[r * 4 + k] * b[k * 4 + c];
      out[r * 4 + c] = sum;
    }
  }
}

int32_t NormalisedRotation(int32_t rotation) {
  return ((rotation % 360) + 360) % 360;
}

bool QuarterTurn(int32_t rotation) {
  const int32_t r = NormalisedRotation(rotation);
  return r == 90 || r == 270;
}

int32_t MixPixelBufferFormat(nbr::OSType type) {
  switch (type) {
    case nbr::kCVPixelFormatType_420YpCbCr8BiPlanarFullRange:
    case nbr::kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange:
      return kMixFormatNv12;
    case nbr::kCVPixelFormatType_32BGRA:
      return kMixFormatBgra;
    case nbr::kCVPixelFormatType_420YpCbCr8PlanarFullRange:
    case nbr::kCVPixelFormatType_420YpCbCr8Planar:
      return kMixFormatI420;
    default:
      return kMixFormatNone;
  }
}

// The viewport (x, y, width, height, truncated toward zero) of a region on
// the canvas; false for regions off the canvas, narrower than a pixel, far
// larger than any canvas, or of values that are not finite.
bool MixViewportOf(const VideoCompositingRegion& region,
                   int32_t canvas_width,
                   int32_t canvas_height,
                   int32_t viewport[4]) {
  const double left = region.x * canvas_width;
  const double top = region.y * canvas_height;
  const double width = canvas_width * region.width;
  const double height = canvas_height * region.height;
  const double limit = 4.0 * ClientMixRenderer::kMaxCanvasSide;
  if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(width) ||
      !std::isfinite(height) || width < 1 || height < 1 ||
      left >= canvas_width || top >= canvas_height || left + width <= 0 ||
      top + height <= 0 || width > limit || height > limit || left < -limit ||
      top < -limit) {
    return false;
  }
  viewport[0] = static_cast<int32_t>(left);
  viewport[1] = static_cast<int32_t>(top);
  viewport[2] = static_cast<int32_t>(width);
  viewport[3] = static_cast<int32_t>(height);
  return true;
}

int64_t SteadyMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// The draw programs of the source formats with the quad they draw: a
// program per format, the vertex transform (flips, rotation and the scaling
// mode) and the opacity.
class ClientMixRenderer::DrawPrograms {
 public:
  DrawPrograms() {
    glGenVertexArrays(1, &vertex_array_);
    glGenBuffers(1, &vertex_buffer_);
    glBindVertexArray(vertex_array_);
    glBindBuffer(GL_ARRAY_BUFFER, vertex_buffer_);
    glBufferData(GL_ARRAY_BUFFER, sizeof(kMixQuad), kMixQuad, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0,
                          reinterpret_cast<const void*>(8 * sizeof(float)));
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindVertexArray(0);
  }
  ~DrawPrograms() {
    for (auto& entry : programs_) {
      if (entry.second)
        glDeleteProgram(entry.second);
    }
    glDeleteBuffers(1, &vertex_buffer_);
    glDeleteVertexArrays(1, &vertex_array_);
  }

  // Draws `format`'s textures of a source of `width` x `height` into the
  // current viewport of `viewport_width` x `viewport_height`. The first
  // flag flips the source vertically, the second horizontally; the
  // rotation turns it by -rotation degrees in the viewport's axes; mode 0
  // crops to cover, 1 fits inside, 2 stretches. 0, or -1 when a texture,
  // a size or the program is missing.
  int32_t Draw(int32_t format,
               const uint32_t textures[3],
               const float* tex_matrix,
               int32_t width,
               int32_t height,
               int32_t viewport_width,
               int32_t viewport_height,
               bool flip_vertical,
               bool flip_horizontal,
               int32_t rotation,
               int32_t mode,
               float alpha) {
    if (textures[0] == 0 || width <= 0 || height <= 0 || viewport_width <= 0 ||
        viewport_height <= 0) {
      return -1;
    }
    if ((format == kMixFormatI420 && (textures[1] == 0 || textures[2] == 0)) ||
        (format == kMixFormatNv12 && textures[1] == 0)) {
      return -1;
    }
    const uint32_t program = ProgramOf(format);
    if (program == 0)
      return -1;
    glUseProgram(program);

    float scale_x = 1;
    float scale_y = 1;
    double aspect = static_cast<double>(width) / height;
    if (QuarterTurn(rotation))
      aspect = 1 / aspect;
    const double ratio =
        aspect / (static_cast<double>(viewport_width) / viewport_height);
    if (mode == 0) {
      if (ratio > 1)
        scale_x = static_cast<float>(ratio);
      else
        scale_y = static_cast<float>(1 / ratio);
    } else if (mode == 1) {
      if (ratio > 1)
        scale_y = static_cast<float>(1 / ratio);
      else
        scale_x = static_cast<float>(ratio);
    }
    const double radians = -NormalisedRotation(rotation) * M_PI / 180.0;
    const float c = static_cast<float>(std::round(std::cos(radians)));
    const float s = static_cast<float>(std::round(std::sin(radians)));
    const float flip_x = flip_horizontal ? -1.f : 1.f;
    const float flip_y = flip_vertical ? -1.f : 1.f;
    const float scale[16] = {scale_x, 0, 0, 0, 0, scale_y, 0, 0,
                             0,       0, 1, 0, 0, 0,       0, 1};
    const float rotate[16] = {c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float flip[16] = {flip_x, 0, 0, 0, 0, flip_y, 0, 0,
                            0,      0, 1, 0, 0, 0,      0, 1};
    float turned[16];
    float vertex[16];
    MultiplyMix(rotate, flip, turned);
    MultiplyMix(scale, turned, vertex);
    glUniformMatrix4fv(glGetUniformLocation(program, "u_vertMatrix"), 1,
                       GL_TRUE, vertex);
    glUniformMatrix4fv(glGetUniformLocation(program, "u_texMatrix"), 1,
                       GL_FALSE, tex_matrix ? tex_matrix : kIdentity);
    glUniform1f(glGetUniformLocation(program, "u_alpha"), alpha);
    const char* names[3] = {"u_tex1", "u_tex2", "u_tex3"};
    for (int i = 0; i < 3; ++i) {
      if (textures[i] == 0)
        continue;
      glActiveTexture(GL_TEXTURE0 + i);
      glBindTexture(GL_TEXTURE_2D, textures[i]);
      glUniform1i(glGetUniformLocation(program, names[i]), i);
    }
    glBindVertexArray(vertex_array_);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glBindVertexArray(0);
    glActiveTexture(GL_TEXTURE0);
    return 0;
  }

 private:
  uint32_t ProgramOf(int32_t format) {
    auto it = programs_.find(format);
    if (it != programs_.end())
      return it->second;
    const char* fragment = nullptr;
    switch (format) {
      case kMixFormatRgba:
      case kMixFormatTexture:
        fragment = kMixRgbaShader;
        break;
      case kMixFormatBgra:
        fragment = kMixBgraShader;
        break;
      case kMixFormatI420:
        fragment = kMixI420Shader;
        break;
      case kMixFormatNv12:
        fragment = kMixNv12Shader;
        break;
      default:
        break;
    }
    const uint32_t program = fragment ? CompileMixProgram(fragment) : 0;
    programs_[format] = program;
    return program;
  }

  std::map<int32_t, uint32_t> programs_;
  GLuint vertex_array_ = 0;
  GLuint vertex_buffer_ = 0;
};

struct ClientMixRenderer::Source {
  int32_t kind = -1;
  int32_t format = kMixFormatNone;
  uint32_t textures[3] = {0, 0, 0};
  // Storage size of each texture.
  int32_t texture_width[3] = {0, 0, 0};
  int32_t texture_height[3] = {0, 0, 0};
  uint32_t texture_format[3] = {0, 0, 0};
  int32_t width = 0;
  int32_t height = 0;
  int32_t rotation = 0;
  bool flip_vertical = false;
  bool flip_horizontal = false;
  nbr::NBRFrameBytes attachment;
  // The oversized attachment last warned about.
  nbr::NBRFrameBytes warned_attachment;
  uint32_t copy_framebuffer = 0;
};

struct ClientMixRenderer::Region {
  VideoCompositingRegion region;
  std::string key;
};

ClientMixRenderer::ClientMixRenderer(
    std::shared_ptr<ClientMixImageSource> images,
    MicrosClock now_us)
    : images_(std::move(images)),
      clock_(std::move(now_us)),
      thread_(kRenderTickMs, [this] { return NowUs() / 1000; }) {
  thread_.SetPeriodicCallback([this] { OnPeriodic(); });
}

ClientMixRenderer::~ClientMixRenderer() {
  Stop();
}

int64_t ClientMixRenderer::NowUs() const {
  return clock_ ? clock_() : SteadyMicros();
}

bool ClientMixRenderer::PushLocalFrame(vexortc::IVideoFrame* frame) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (started_.load()) {
    thread_.RunSync([&] { PushOnThread(frame, true, "", ""); });
  }
  return true;
}

bool ClientMixRenderer::PushRemoteFrame(const char* room_id,
                                        const char* user_id,
                                        vexortc::IVideoFrame* frame) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (started_.load()) {
    const std::string room = room_id ? room_id : "";
    const std::string user = user_id ? user_id : "";
    thread_.RunSync([&] { PushOnThread(frame, false, room, user); });
  }
  return true;
}

int32_t ClientMixRenderer::Start(const ClientMixConfig& layout,
                                 vexortc::IVideoSink* observer) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (started_.load())
    return 0;
  thread_.Start();
  thread_.RunSync([&] { StartOnThread(layout, observer); });
  return 0;
}

int32_t ClientMixRenderer::Stop() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!started_.load())
    return 0;
  thread_.RunSync([this] {
    render_installed_ = false;
    Teardown();
  });
  thread_.Stop();
  return 0;
}

int32_t ClientMixRenderer::UpdateLayout(const ClientMixConfig& layout) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!started_.load())
    return 0;
  const ClientMixConfig copy = layout;
  thread_.RunSync([&] { ApplyLayout(copy); });
  return 0;
}

int32_t ClientMixRenderer::GetStats(ClientMixStats* stats) {
  if (!stats)
    return -1;
  stats->frames_rendered = stat_frames_.load();
  stats->average_render_us = stat_average_us_.load();
  stats->interval_deviation_us = stat_deviation_us_.load();
  stats->frame_rate = stat_frame_rate_.load();
  return 0;
}

void ClientMixRenderer::Pause() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (started_.load()) {
    thread_.RunSync([this] {
      if (gl_ready_ && MakeCurrent())
        glFlush();
      paused_ = true;
    });
  } else {
    paused_ = true;
  }
}

void ClientMixRenderer::Resume() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (started_.load())
    thread_.PostAsync([this] { paused_ = false; });
  else
    paused_ = false;
}

std::vector<std::string> ClientMixRenderer::SourceKeys() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  std::vector<std::string> keys;
  if (!started_.load())
    return keys;
  thread_.RunSync([&] {
    for (const auto& entry : sources_)
      keys.push_back(entry.first);
  });
  return keys;
}

int32_t ClientMixRenderer::RenderNow() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!started_.load())
    return -1;
  int32_t result = -1;
  thread_.RunSync([&] { result = paused_.load() ? -1 : Render(); });
  return result;
}

void ClientMixRenderer::RunOnRenderThread(const std::function<void()>& work) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!started_.load() || !work)
    return;
  thread_.RunSync([&] {
    if (gl_ready_)
      MakeCurrent();
    work();
  });
}

bool ClientMixRenderer::MakeCurrent() {
  return gl_ && EglContextHelper::MakeCurrent(&gl_);
}

void ClientMixRenderer::SetIntervalFromRate(int32_t frame_rate) {
  if (frame_rate <= 0) {
    MIX_LOG(kEngineLogWarning, "SetRenderInterval")
        << "client mix frame rate " << frame_rate << " counts as 1";
    frame_rate = 1;
  }
  render_interval_ms_ =
      std::min(kMaxRenderIntervalMs,
               std::max(kMinRenderIntervalMs, int64_t{1000} / frame_rate));
}

void ClientMixRenderer::StartOnThread(const ClientMixConfig& layout,
                                      vexortc::IVideoSink* observer) {
  if (!gl_) {
    EglContextHelper::Create(&gl_);
    gl_ready_ = InitEGLContext(&gl_);
  }
  if (gl_ready_)
    gl_ready_ = MakeCurrent();
  if (!gl_ready_) {
    MIX_LOG(kEngineLogError, "Start")
        << "client mix renderer has no OpenGL context: nothing is mixed";
  } else if (!programs_) {
    programs_ = std::make_unique<DrawPrograms>();
  }
  started_ = true;
  ApplyLayout(layout);
  observer_ = observer;
  SetIntervalFromRate(layout.frame_rate);
  next_render_ms_ = NowUs() / 1000 + render_interval_ms_.load();
  render_installed_ = true;
  MIX_LOG(kEngineLogInfo, "Start")
      << "client mix started: " << layout.width << "x" << layout.height << ", "
      << layout.regions.size() << " regions, interval "
      << render_interval_ms_.load() << " ms";
}

void ClientMixRenderer::ApplyLayout(const ClientMixConfig& layout) {
  layout_ = layout;
  regions_.clear();
  for (const VideoCompositingRegion& region : layout_.regions)
    regions_.push_back({region, region.roomId + "," + region.uid});
  std::stable_sort(regions_.begin(), regions_.end(),
                   [](const Region& a, const Region& b) {
                     return a.region.zOrder < b.region.zOrder;
                   });

  if (gl_ready_ && MakeCurrent()) {
    if (target_texture_) {
      glDeleteTextures(1, &target_texture_);
      target_texture_ = 0;
    }
    if (target_framebuffer_) {
      glDeleteFramebuffers(1, &target_framebuffer_);
      target_framebuffer_ = 0;
    }
    target_width_ = 0;
    target_height_ = 0;
    if (layout_.width <= 0 || layout_.height <= 0 ||
        layout_.width > kMaxCanvasSide || layout_.height > kMaxCanvasSide) {
      MIX_LOG(kEngineLogWarning, "ApplyLayout")
          << "client mix canvas " << layout_.width << "x" << layout_.height
          << " refused: nothing is rendered";
    } else {
      glGenTextures(1, &target_texture_);
      glBindTexture(GL_TEXTURE_2D, target_texture_);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, layout_.width, layout_.height, 0,
                   GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
      glBindTexture(GL_TEXTURE_2D, 0);
      glGenFramebuffers(1, &target_framebuffer_);
      glBindFramebuffer(GL_FRAMEBUFFER, target_framebuffer_);
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                             GL_TEXTURE_2D, target_texture_, 0);
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      target_width_ = layout_.width;
      target_height_ = layout_.height;
      read_back_.resize(static_cast<size_t>(target_width_) * target_height_ *
                        4);
    }
  }

  local_present_ = false;
  refused_keys_.clear();
  for (const Region& entry : regions_) {
    const VideoCompositingRegion& region = entry.region;
    int32_t viewport[4];
    if (target_width_ > 0 &&
        !MixViewportOf(region, target_width_, target_height_, viewport)) {
      MIX_LOG(kEngineLogWarning, "ApplyLayout")
          << "client mix region of " << entry.key
          << " is off the canvas or of no size: skipped";
    }
    if (region.localUser) {
      local_present_ = true;
      local_user_id_ = region.uid;
    }
    if (region.type == 1 && images_) {
      std::unique_ptr<nbr::NBRVideoFrame> image =
          images_->GetClientMixImage(layout_.task_key, region.uid);
      if (image)
        PushEngineFrame(std::move(image), entry.key);
    }
  }

  for (auto it = sources_.begin(); it != sources_.end();) {
    const bool named = std::any_of(
        regions_.begin(), regions_.end(),
        [&](const Region& entry) { return entry.key == it->first; });
    if (named) {
      ++it;
    } else {
      ReleaseSource(it->second.get());
      it = sources_.erase(it);
    }
  }

  const int32_t frame_rate = layout_.frame_rate;
  thread_.PostAsync([this, frame_rate] { SetIntervalFromRate(frame_rate); });
}

int32_t ClientMixRenderer::PushOnThread(vexortc::IVideoFrame* frame,
                                        bool local,
                                        const std::string& room_id,
                                        const std::string& user_id) {
  if (paused_.load())
    return 0;
  auto* engine_frame = dynamic_cast<VideoFrameImpl*>(frame);
  if (!engine_frame || !engine_frame->frame()) {
    MIX_LOG(kEngineLogWarning, "PushFrame")
        << "client mix frame refused: not an engine frame";
    return -1;
  }
  std::unique_ptr<nbr::NBRVideoFrame> taken = engine_frame->TakeFrame();
  std::string key;
  if (!layout_.local_room_id.empty()) {
    if (local && local_present_)
      key = layout_.local_room_id + "," + local_user_id_;
    else if (!local && !room_id.empty() && !user_id.empty())
      key = room_id + "," + user_id;
  }
  if (key.empty())
    return -1;
  return PushEngineFrame(std::move(taken), key);
}

int32_t ClientMixRenderer::PushEngineFrame(
    std::unique_ptr<nbr::NBRVideoFrame> frame,
    const std::string& key) {
  if (!frame)
    return -1;
  const int32_t memory = frame->memory_type();
  const int32_t pixel_format = frame->pixel_format();
  if (memory == nbr::kMemoryTypeCpu && pixel_format != nbr::kPixelFormatI420 &&
      pixel_format != nbr::kPixelFormatRGBA) {
    return -1;
  }
  const bool named =
      std::any_of(regions_.begin(), regions_.end(),
                  [&](const Region& entry) { return entry.key == key; });
  if (!named) {
    if (refused_keys_.insert(key).second) {
      MIX_LOG(kEngineLogWarning, "PushFrame")
          << "client mix layout names no " << key << ": its frames are ignored";
    }
    return -1;
  }
  int32_t kind = kKindCpu;
  if (memory == nbr::kMemoryTypePixelBuffer)
    kind = kKindPixelBuffer;
  else if (memory == nbr::kMemoryTypeHandle)
    kind = kKindTexture;
  else if (memory != nbr::kMemoryTypeCpu)
    return -1;
  if (!gl_ready_ || !MakeCurrent())
    return -1;
  std::unique_ptr<Source>& slot = sources_[key];
  if (!slot)
    slot = std::make_unique<Source>();
  Source* source = slot.get();
  if (source->kind != kind) {
    source->flip_vertical = false;
    source->kind = kind;
  }
  source->attachment = frame->native_handle();
  return Upload(source, *frame);
}

void ClientMixRenderer::UploadPlane(Source* source,
                                    int32_t index,
                                    const uint8_t* data,
                                    int32_t stride,
                                    int32_t width,
                                    int32_t height,
                                    int32_t octets_per_pixel) {
  uint32_t* texture = &source->textures[index];
  if (*texture == 0) {
    glGenTextures(1, texture);
    glBindTexture(GL_TEXTURE_2D, *texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  const size_t row = static_cast<size_t>(width) * octets_per_pixel;
  const uint8_t* pixels = data;
  if (stride != static_cast<int64_t>(row)) {
    const size_t needed = row * static_cast<size_t>(height);
    if (staging_.size() < needed)
      staging_.resize(needed);
    for (int32_t y = 0; y < height; ++y) {
      std::memcpy(staging_.data() + row * y,
                  data + static_cast<int64_t>(stride) * y, row);
    }
    pixels = staging_.data();
  }
  const GLenum format = octets_per_pixel == 4   ? GL_RGBA
                        : octets_per_pixel == 2 ? GL_RG
                                                : GL_RED;
  glBindTexture(GL_TEXTURE_2D, *texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (source->texture_width[index] == width &&
      source->texture_height[index] == height &&
      source->texture_format[index] == format) {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, format,
                    GL_UNSIGNED_BYTE, pixels);
  } else {
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), width, height, 0,
                 format, GL_UNSIGNED_BYTE, pixels);
    source->texture_width[index] = width;
    source->texture_height[index] = height;
    source->texture_format[index] = format;
  }
  glBindTexture(GL_TEXTURE_2D, 0);
}

int32_t ClientMixRenderer::UploadPlanes(Source* source,
                                        int32_t format,
                                        const uint8_t* const planes[3],
                                        const int32_t strides[3],
                                        int32_t width,
                                        int32_t height) {
  const int32_t chroma_width = (width + 1) / 2;
  const int32_t chroma_height = (height + 1) / 2;
  switch (format) {
    case kMixFormatRgba:
    case kMixFormatBgra:
      if (!planes[0] || strides[0] < width * 4)
        return -1;
      UploadPlane(source, 0, planes[0], strides[0], width, height, 4);
      return 0;
    case kMixFormatNv12:
      if (!planes[0] || !planes[1] || strides[0] < width ||
          strides[1] < chroma_width * 2) {
        return -1;
      }
      UploadPlane(source, 0, planes[0], strides[0], width, height, 1);
      UploadPlane(source, 1, planes[1], strides[1], chroma_width, chroma_height,
                  2);
      return 0;
    case kMixFormatI420:
      if (!planes[0] || !planes[1] || !planes[2] || strides[0] < width ||
          strides[1] < chroma_width || strides[2] < chroma_width) {
        return -1;
      }
      UploadPlane(source, 0, planes[0], strides[0], width, height, 1);
      UploadPlane(source, 1, planes[1], strides[1], chroma_width, chroma_height,
                  1);
      UploadPlane(source, 2, planes[2], strides[2], chroma_width, chroma_height,
                  1);
      return 0;
    default:
      return -1;
  }
}

int32_t ClientMixRenderer::Upload(Source* source,
                                  const nbr::NBRVideoFrame& frame) {
  // Quarter turns only; other angles round down to one.
  source->rotation = NormalisedRotation(frame.rotation()) / 90 * 90;
  if (source->kind == kKindTexture)
    return UploadTexture(source, frame);

  int32_t format = kMixFormatNone;
  const uint8_t* planes[3] = {nullptr, nullptr, nullptr};
  int32_t strides[3] = {0, 0, 0};
  int32_t width = frame.width();
  int32_t height = frame.height();
  nbr::CVPixelBufferRef buffer = nullptr;
  if (source->kind == kKindPixelBuffer) {
    std::shared_ptr<nbr::NBRMemory> block = frame.first_memory();
    const nbr::NBRCVPixelBufferMemory* memory =
        block ? block->as_pixel_buffer_memory() : nullptr;
    buffer = memory ? memory->pixel_buffer() : nullptr;
    if (!buffer || nbr::CVPixelBufferLockBaseAddress(
                       buffer, nbr::kCVPixelBufferLock_ReadOnly) !=
                       nbr::kCVReturnSuccess) {
      return -1;
    }
    format = MixPixelBufferFormat(nbr::CVPixelBufferGetPixelFormatType(buffer));
    width = static_cast<int32_t>(nbr::CVPixelBufferGetWidth(buffer));
    height = static_cast<int32_t>(nbr::CVPixelBufferGetHeight(buffer));
    if (nbr::CVPixelBufferIsPlanar(buffer)) {
      const size_t count = nbr::CVPixelBufferGetPlaneCount(buffer);
      for (size_t i = 0; i < count && i < 3; ++i) {
        planes[i] = static_cast<const uint8_t*>(
            nbr::CVPixelBufferGetBaseAddressOfPlane(buffer, i));
        strides[i] = static_cast<int32_t>(
            nbr::CVPixelBufferGetBytesPerRowOfPlane(buffer, i));
      }
    } else {
      planes[0] =
          static_cast<const uint8_t*>(nbr::CVPixelBufferGetBaseAddress(buffer));
      strides[0] =
          static_cast<int32_t>(nbr::CVPixelBufferGetBytesPerRow(buffer));
    }
  } else {
    format = frame.pixel_format() == nbr::kPixelFormatI420 ? kMixFormatI420
                                                           : kMixFormatRgba;
    for (int i = 0; i < 3; ++i) {
      planes[i] = frame.plane_data(i);
      strides[i] = frame.stride(i);
    }
  }
  int32_t result = -1;
  if (format != kMixFormatNone && width > 0 && height > 0 &&
      width <= kMaxCanvasSide && height <= kMaxCanvasSide) {
    result = UploadPlanes(source, format, planes, strides, width, height);
  }
  if (buffer)
    nbr::CVPixelBufferUnlockBaseAddress(buffer,
                                        nbr::kCVPixelBufferLock_ReadOnly);
  if (result != 0) {
    MIX_LOG(kEngineLogWarning, "Upload")
        << "client mix frame not uploaded: format " << format << ", " << width
        << "x" << height;
    return -1;
  }
  source->format = format;
  source->width = width;
  source->height = height;
  const bool quarter = QuarterTurn(source->rotation);
  source->flip_vertical = quarter;
  source->flip_horizontal = quarter;
  return 0;
}

int32_t ClientMixRenderer::UploadTexture(Source* source,
                                         const nbr::NBRVideoFrame& frame) {
  std::shared_ptr<nbr::NBRMemory> block = frame.first_memory();
  nbr::NBRTextureInfo info;
  if (!block || !block->texture_info(&info) || info.name == 0)
    return -1;
  const int32_t width = frame.width();
  const int32_t height = frame.height();
  if (width <= 0 || height <= 0 || width > kMaxCanvasSide ||
      height > kMaxCanvasSide) {
    return -1;
  }
  if (info.target != nbr::kPixelFormatTexture2D) {
    // Only two-dimensional textures exist in this platform's OpenGL.
    MIX_LOG(kEngineLogWarning, "Upload")
        << "client mix texture target " << info.target << " not supported";
    return -1;
  }
  const bool quarter = QuarterTurn(source->rotation);
  const int32_t out_width = quarter ? height : width;
  const int32_t out_height = quarter ? width : height;
  if (source->textures[0] == 0) {
    glGenTextures(1, &source->textures[0]);
    glBindTexture(GL_TEXTURE_2D, source->textures[0]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  if (source->texture_width[0] != out_width ||
      source->texture_height[0] != out_height ||
      source->texture_format[0] != GL_RGBA) {
    glBindTexture(GL_TEXTURE_2D, source->textures[0]);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, out_width, out_height, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, nullptr);
    source->texture_width[0] = out_width;
    source->texture_height[0] = out_height;
    source->texture_format[0] = GL_RGBA;
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  if (source->copy_framebuffer == 0)
    glGenFramebuffers(1, &source->copy_framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, source->copy_framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                         source->textures[0], 0);
  glViewport(0, 0, out_width, out_height);
  glDisable(GL_BLEND);
  const uint32_t textures[3] = {info.name, 0, 0};
  const int32_t result = programs_->Draw(
      kMixFormatTexture, textures, info.matrix ? info.matrix : kIdentity, width,
      height, out_width, out_height, false, false, source->rotation, 2, 1.0f);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (result != 0)
    return -1;
  source->format = kMixFormatTexture;
  source->width = out_width;
  source->height = out_height;
  source->rotation = 0;
  source->flip_vertical = true;
  source->flip_horizontal = false;
  return 0;
}

void ClientMixRenderer::ReleaseSource(Source* source) {
  if (!source || !gl_ready_ || !MakeCurrent())
    return;
  for (int i = 0; i < 3; ++i) {
    if (source->textures[i])
      glDeleteTextures(1, &source->textures[i]);
    source->textures[i] = 0;
    source->texture_width[i] = 0;
    source->texture_height[i] = 0;
    source->texture_format[i] = 0;
  }
  if (source->copy_framebuffer) {
    glDeleteFramebuffers(1, &source->copy_framebuffer);
    source->copy_framebuffer = 0;
  }
}

void ClientMixRenderer::OnPeriodic() {
  if (!render_installed_ || paused_.load())
    return;
  const int64_t now_ms = NowUs() / 1000;
  if (now_ms < next_render_ms_)
    return;
  const int64_t interval = render_interval_ms_.load();
  next_render_ms_ += interval;
  if (next_render_ms_ <= now_ms)
    next_render_ms_ = now_ms + interval;
  Render();
}

int32_t ClientMixRenderer::Render() {
  const int64_t render_start = NowUs();
  if (window_start_us_ == 0) {
    window_start_us_ = render_start;
  } else if (render_start - window_start_us_ > 999999) {
    stat_frames_ = window_frames_;
    if (window_frames_ > 0)
      stat_average_us_ = window_render_us_ / window_frames_;
    if (!intervals_us_.empty()) {
      double mean = 0;
      for (int64_t value : intervals_us_)
        mean += static_cast<double>(value);
      mean /= static_cast<double>(intervals_us_.size());
      double variance = 0;
      for (int64_t value : intervals_us_) {
        const double d = static_cast<double>(value) - mean;
        variance += d * d;
      }
      variance /= static_cast<double>(intervals_us_.size());
      stat_deviation_us_ = static_cast<int64_t>(std::sqrt(variance));
    }
    stat_frame_rate_ = layout_.frame_rate;
    window_frames_ = 0;
    window_render_us_ = 0;
    intervals_us_.clear();
    last_render_us_ = 0;
    window_start_us_ = render_start;
  }

  if (!gl_ready_ || !programs_ || target_framebuffer_ == 0 || !MakeCurrent())
    return -1;
  const int32_t canvas_width = target_width_;
  const int32_t canvas_height = target_height_;
  const float red = ((layout_.background_color >> 16) & 0xff) / 255.0f;
  const float green = ((layout_.background_color >> 8) & 0xff) / 255.0f;
  const float blue = (layout_.background_color & 0xff) / 255.0f;
  glBindFramebuffer(GL_FRAMEBUFFER, target_framebuffer_);
  glViewport(0, 0, canvas_width, canvas_height);
  glDisable(GL_SCISSOR_TEST);
  glClearColor(red, green, blue, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  for (const Region& entry : regions_) {
    auto found = sources_.find(entry.key);
    if (found == sources_.end())
      continue;
    const Source& source = *found->second;
    const VideoCompositingRegion& region = entry.region;
    int32_t viewport[4];
    if (!MixViewportOf(region, canvas_width, canvas_height, viewport))
      continue;
    const int32_t viewport_x = viewport[0];
    const int32_t viewport_y = viewport[1];
    const int32_t viewport_width = viewport[2];
    const int32_t viewport_height = viewport[3];
    glViewport(viewport_x, viewport_y, viewport_width, viewport_height);
    int32_t mode = 0;
    if (region.renderMode == 3) {
      mode = 2;
    } else if (region.renderMode == 2) {
      mode = 1;
      glEnable(GL_SCISSOR_TEST);
      glScissor(viewport_x, viewport_y, viewport_width, viewport_height);
      glClear(GL_COLOR_BUFFER_BIT);
      glDisable(GL_SCISSOR_TEST);
    }
    const double alpha = std::isfinite(region.alpha)
                             ? std::min(255.0, std::max(0.0, region.alpha))
                             : 255.0;
    programs_->Draw(source.format, source.textures, kIdentity, source.width,
                    source.height, viewport_width, viewport_height,
                    source.flip_vertical, source.flip_horizontal,
                    source.rotation, mode, static_cast<float>(alpha / 255.0));
  }
  glFlush();
  glDisable(GL_BLEND);

  auto blob = std::make_shared<std::vector<uint8_t>>();
  for (const auto& entry : sources_) {
    const nbr::NBRFrameBytes& bytes = entry.second->attachment;
    if (!bytes || bytes->empty())
      continue;
    if (bytes->size() > kMaxBlobSize) {
      // A 16-bit length cannot carry it: leaving it out keeps the framing.
      if (entry.second->warned_attachment != bytes) {
        entry.second->warned_attachment = bytes;
        MIX_LOG(kEngineLogWarning, "Render")
            << "client mix data of " << entry.first
            << " skipped: " << bytes->size() << " octets";
      }
      continue;
    }
    // The length goes least significant octet first, as the mixing sink
    // reads it.
    blob->push_back(static_cast<uint8_t>(bytes->size() & 0xff));
    blob->push_back(static_cast<uint8_t>((bytes->size() >> 8) & 0xff));
    blob->insert(blob->end(), bytes->begin(), bytes->end());
  }

  std::unique_ptr<nbr::NBRVideoFrame> output =
      nbr::NBRVideoFrame::CreateNV12(canvas_width, canvas_height);
  read_back_.resize(static_cast<size_t>(canvas_width) * canvas_height * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, canvas_width, canvas_height, GL_RGBA, GL_UNSIGNED_BYTE,
               read_back_.data());
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (!output || !output->plane_data(0) || !output->plane_data(1)) {
    MIX_LOG(kEngineLogError, "Render") << "client mix frame not allocated";
    return -1;
  }
  libyuv::ABGRToNV12(read_back_.data(), canvas_width * 4, output->plane_data(0),
                     output->stride(0), output->plane_data(1),
                     output->stride(1), canvas_width, canvas_height);
  const int64_t now = NowUs();
  output->set_timestamp_ns(now * 1000);
  if (!blob->empty())
    output->set_native_handle(blob);

  if (last_render_us_ != 0)
    intervals_us_.push_back(now - last_render_us_);
  last_render_us_ = now;
  ++window_frames_;
  window_render_us_ += now - render_start;

  if (observer_) {
    std::unique_ptr<VideoFrameImpl> wrapped = WrapVideoFrame(std::move(output));
    if (wrapped) {
      observer_->onFrame(wrapped.get());
      wrapped.reset();
    }
    MakeCurrent();
  }
  return 0;
}

void ClientMixRenderer::Teardown() {
  if (gl_ready_ && MakeCurrent()) {
    if (target_texture_)
      glDeleteTextures(1, &target_texture_);
    if (target_framebuffer_)
      glDeleteFramebuffers(1, &target_framebuffer_);
    for (auto& entry : sources_)
      ReleaseSource(entry.second.get());
    programs_.reset();
  }
  target_texture_ = 0;
  target_framebuffer_ = 0;
  target_width_ = 0;
  target_height_ = 0;
  sources_.clear();
  if (gl_) {
    EglContextHelper::Destroy(&gl_);
    gl_ = nullptr;
  }
  gl_ready_ = false;
  layout_ = ClientMixConfig();
  regions_.clear();
  observer_ = nullptr;
  local_present_ = false;
  started_ = false;
}

}  // namespace vexo
