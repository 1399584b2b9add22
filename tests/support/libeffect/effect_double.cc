// A test double of the outside video-effect library. It exports the library's
// entry points with C linkage (the same source builds variants that lack
// one entry) and control functions with which a test sets per-entry results,
// the version text and the face count, and reads the log of calls.
//
// process_texture writes the input with its red channel inverted
// (255 - R, G, B, A) into the output texture through the GL context current
// on the calling thread; do_detect writes a mask whose left half is 255.
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "modules/rtc_media/video_processing/effect_gl.h"
#include "modules/rtc_media/video_processing/effect_library_api.h"

#define VEF_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct DoubleState {
  std::mutex mutex;
  std::map<std::string, int> results;
  std::string version = "vef-double 1.0";
  int face_count = 0;
  std::string call_log;
  int live_handles = 0;
};

// An object (not a leaked pointer): tests unload the double between
// builds, and its state goes with it.
DoubleState& State() {
  static DoubleState state;
  return state;
}

// Records the call and answers the result set for the entry (0 by default).
int Record(const char* entry, const std::string& args) {
  DoubleState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.call_log += entry;
  state.call_log += "(" + args + ")\n";
  auto it = state.results.find(entry);
  return it == state.results.end() ? 0 : it->second;
}

std::string Text(const char* text) {
  return text ? text : "null";
}

std::string Number(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof(buffer), "%g", value);
  return buffer;
}

void InvertRed(GLuint input, GLuint output) {
  GLint width = 0;
  GLint height = 0;
  glBindTexture(GL_TEXTURE_2D, input);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
  glBindTexture(GL_TEXTURE_2D, 0);
  if (width <= 0 || height <= 0)
    return;
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
  GLint saved = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &saved);
  GLuint framebuffer = 0;
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                         input, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(saved));
  glDeleteFramebuffers(1, &framebuffer);
  for (size_t i = 0; i < pixels.size(); i += 4)
    pixels[i] = static_cast<uint8_t>(255 - pixels[i]);
  glBindTexture(GL_TEXTURE_2D, output);
  GLint out_width = 0;
  GLint out_height = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &out_width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &out_height);
  if (out_width == width && out_height == height) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA,
                    GL_UNSIGNED_BYTE, pixels.data());
  }
  glBindTexture(GL_TEXTURE_2D, 0);
}

}  // namespace

// ---- control functions of the double ----

VEF_EXPORT void vef_double_reset() {
  DoubleState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.results.clear();
  state.version = "vef-double 1.0";
  state.face_count = 0;
  state.call_log.clear();
}

VEF_EXPORT void vef_double_set_result(const char* entry, int result) {
  DoubleState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.results[entry ? entry : ""] = result;
}

VEF_EXPORT void vef_double_set_version(const char* text) {
  DoubleState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.version = text ? text : "";
}

VEF_EXPORT void vef_double_set_face_count(int count) {
  DoubleState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.face_count = count;
}

// Copies the call log (one "entry(args)" line per call) into `out` and
// answers its full length; `out` may be null to ask for the length.
VEF_EXPORT int vef_double_copy_call_log(char* out, int size) {
  DoubleState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (out && size > 0) {
    size_t n = std::min(state.call_log.size(), static_cast<size_t>(size - 1));
    std::memcpy(out, state.call_log.data(), n);
    out[n] = '\0';
  }
  return static_cast<int>(state.call_log.size());
}

VEF_EXPORT int vef_double_live_handles() {
  DoubleState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  return state.live_handles;
}

// ---- the library's entry points ----

VEF_EXPORT int vef_effect_ai_create(void** out_handle) {
  int result = Record("vef_effect_ai_create", "");
  if (result != 0 || !out_handle)
    return result;
  *out_handle = new int(0);
  std::lock_guard<std::mutex> lock(State().mutex);
  ++State().live_handles;
  return 0;
}

VEF_EXPORT int vef_effect_ai_destroy(void* handle) {
  int result = Record("vef_effect_ai_destroy", handle ? "handle" : "null");
  if (handle) {
    delete static_cast<int*>(handle);
    std::lock_guard<std::mutex> lock(State().mutex);
    --State().live_handles;
  }
  return result;
}

VEF_EXPORT int vef_effect_ai_use_pipeline_processor(void*, int use) {
  return Record("vef_effect_ai_use_pipeline_processor", std::to_string(use));
}

VEF_EXPORT int vef_effect_ai_set_intensity(void*, int type, float value) {
  return Record("vef_effect_ai_set_intensity",
                std::to_string(type) + ", " + Number(value));
}

VEF_EXPORT int vef_effect_ai_set_color_filter_v2(void*, const char* path) {
  return Record("vef_effect_ai_set_color_filter_v2", Text(path));
}

VEF_EXPORT int vef_effect_ai_init(void*,
                                  int width,
                                  int height,
                                  const char* model_dir,
                                  const char* device_name) {
  return Record("vef_effect_ai_init",
                std::to_string(width) + ", " + std::to_string(height) + ", " +
                    Text(model_dir) + ", " + Text(device_name));
}

VEF_EXPORT int vef_effect_ai_set_camera_device_position(void*, int position) {
  return Record("vef_effect_ai_set_camera_device_position",
                std::to_string(position));
}

VEF_EXPORT int vef_effect_ai_composer_set_mode(void*, int mode, int order) {
  return Record("vef_effect_ai_composer_set_mode",
                std::to_string(mode) + ", " + std::to_string(order));
}

VEF_EXPORT int vef_effect_ai_set_width_height(void*, int width, int height) {
  return Record("vef_effect_ai_set_width_height",
                std::to_string(width) + ", " + std::to_string(height));
}

VEF_EXPORT int vef_effect_ai_algorithm_texture(void*,
                                               uint32_t texture,
                                               double) {
  return Record("vef_effect_ai_algorithm_texture", texture ? "texture" : "0");
}

VEF_EXPORT int vef_effect_ai_load_resource_with_timeout(void*, int timeout) {
  return Record("vef_effect_ai_load_resource_with_timeout",
                std::to_string(timeout));
}

VEF_EXPORT int vef_effect_ai_process_texture(void*,
                                             uint32_t input,
                                             uint32_t output,
                                             double) {
  int result = Record(
      "vef_effect_ai_process_texture",
      std::string(input ? "texture" : "0") + ", " + (output ? "texture" : "0"));
  if (result == 0 && input && output)
    InvertRed(input, output);
  return result;
}

VEF_EXPORT int vef_effect_ai_set_orientation(void*, int orientation) {
  return Record("vef_effect_ai_set_orientation", std::to_string(orientation));
}

VEF_EXPORT int vef_effect_ai_composer_set_nodes(void*,
                                                const char** nodes,
                                                int count) {
  std::string args;
  for (int i = 0; nodes && i < count; ++i)
    args += (i ? ", " : "") + Text(nodes[i]);
  return Record("vef_effect_ai_composer_set_nodes",
                "[" + args + "], " + std::to_string(count));
}

VEF_EXPORT int vef_effect_ai_composer_update_node(void*,
                                                  const char* node,
                                                  const char* key,
                                                  float value) {
  return Record("vef_effect_ai_composer_update_node",
                Text(node) + ", " + Text(key) + ", " + Number(value));
}

VEF_EXPORT int vef_effect_ai_portrait_matting_create(void** out_handle) {
  int result = Record("vef_effect_ai_portrait_matting_create", "");
  if (result == 0 && out_handle) {
    *out_handle = new int(1);
    std::lock_guard<std::mutex> lock(State().mutex);
    ++State().live_handles;
  }
  return result;
}

VEF_EXPORT int vef_effect_ai_portrait_matting_init_model(void*,
                                                         int type,
                                                         const char* path) {
  return Record("vef_effect_ai_portrait_matting_init_model",
                std::to_string(type) + ", " + Text(path));
}

VEF_EXPORT int vef_effect_ai_portrait_matting_set_param(void*,
                                                        int param,
                                                        int value) {
  return Record("vef_effect_ai_portrait_matting_set_param",
                std::to_string(param) + ", " + std::to_string(value));
}

VEF_EXPORT int vef_effect_ai_portrait_get_output_shape(void*,
                                                       int width,
                                                       int height,
                                                       int* out_width,
                                                       int* out_height) {
  if (out_width)
    *out_width = width;
  if (out_height)
    *out_height = height;
  return Record("vef_effect_ai_portrait_get_output_shape",
                std::to_string(width) + ", " + std::to_string(height));
}

VEF_EXPORT int vef_effect_ai_portrait_matting_do_detect(void*,
                                                        const uint8_t*,
                                                        int pixel_format,
                                                        int width,
                                                        int height,
                                                        int stride,
                                                        int orientation,
                                                        int flag,
                                                        VefMaskRecord* out) {
  int result = Record(
      "vef_effect_ai_portrait_matting_do_detect",
      std::to_string(pixel_format) + ", " + std::to_string(width) + ", " +
          std::to_string(height) + ", " + std::to_string(stride) + ", " +
          std::to_string(orientation) + ", " + std::to_string(flag));
  if (result != 0 || !out || !out->mask || width <= 0 || height <= 0)
    return result;
  for (int y = 0; y < height; ++y) {
    uint8_t* row = out->mask + static_cast<size_t>(y) * width;
    std::memset(row, 255, static_cast<size_t>(width / 2));
    std::memset(row + width / 2, 0, static_cast<size_t>(width - width / 2));
  }
  out->width = width;
  out->height = height;
  return 0;
}

VEF_EXPORT int vef_effect_ai_portrait_matting_destroy(void* handle) {
  int result = Record("vef_effect_ai_portrait_matting_destroy", "");
  if (handle) {
    delete static_cast<int*>(handle);
    std::lock_guard<std::mutex> lock(State().mutex);
    --State().live_handles;
  }
  return result;
}

VEF_EXPORT int vef_effect_ai_get_face_detect_result(void*, void* block) {
  int result = Record("vef_effect_ai_get_face_detect_result", "");
  if (result != 0 || !block)
    return result;
  auto* faces = static_cast<VefFaceDetectResult*>(block);
  int count;
  {
    std::lock_guard<std::mutex> lock(State().mutex);
    count = State().face_count;
  }
  faces->face_count = count;
  for (int i = 0; i < count && i < VEF_FACE_DETECT_MAX_FACES; ++i) {
    faces->faces[i].left = 10 * i;
    faces->faces[i].top = 20;
    faces->faces[i].right = 10 * i + 50;
    faces->faces[i].bottom = 80;
    faces->faces[i].score = 0.9f;
    faces->faces[i].id = i;
  }
  return 0;
}

#ifndef VEF_DOUBLE_WITHOUT_VERSION
VEF_EXPORT int vef_effect_ai_get_version(char* text, int size) {
  int result = Record("vef_effect_ai_get_version", std::to_string(size));
  if (text && size > 0) {
    std::lock_guard<std::mutex> lock(State().mutex);
    std::snprintf(text, static_cast<size_t>(size), "%s",
                  State().version.c_str());
  }
  return result;
}
#endif

#ifndef VEF_DOUBLE_WITHOUT_LAST_ENTRY
VEF_EXPORT int vef_effect_ai_set_render_cache_texture_with_buffer(
    void*,
    const char* key,
    const VefImageRecord* image) {
  std::string args = Text(key);
  if (image) {
    args += ", " + std::to_string(image->width) + "x" +
            std::to_string(image->height) + ", " +
            std::to_string(image->stride) + ", " +
            std::to_string(image->format);
    if (image->pixels && image->width > 0 && image->height > 0) {
      char first[32];
      std::snprintf(first, sizeof(first), ", %02x%02x%02x%02x",
                    image->pixels[0], image->pixels[1], image->pixels[2],
                    image->pixels[3]);
      args += first;
    }
  }
  return Record("vef_effect_ai_set_render_cache_texture_with_buffer", args);
}
#endif

#ifndef VEF_DOUBLE_WITHOUT_FORCE_DETECT
VEF_EXPORT int vef_effect_ai_set_algorithm_force_detect(void*, int force) {
  return Record("vef_effect_ai_set_algorithm_force_detect",
                std::to_string(force));
}
#endif
