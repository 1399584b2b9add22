#include "modules/rtc_media/video_processing/effect_sdk_wrapper.h"

#include <dlfcn.h>

#include <mutex>

#include "base/media/nbr_resource_dirs.h"
#include "modules/rtc_media/video_processing/effect_core_logger.h"

namespace vexo {
namespace {

constexpr char kSdkModule[] = "effect_sdk_wrapper";
constexpr char kLibraryFileName[] = "libeffect.so";

struct LoaderState {
  std::recursive_mutex mutex;
  void* handle = nullptr;
  int32_t load_result = -1;
  std::string configured_path;
  EffectLibrarySlots slots;
};

LoaderState& Loader() {
  static LoaderState* const state = new LoaderState();
  return *state;
}

struct EffectEntry {
  void** slot;
  const char* name;
};

// The binding order of the required entries.
const EffectEntry* EffectEntryTable() {
  static EffectLibrarySlots& s = Loader().slots;
  static const EffectEntry kTable[kEffectEntryCount] = {
      {reinterpret_cast<void**>(&s.create), "vef_effect_ai_create"},
      {reinterpret_cast<void**>(&s.destroy), "vef_effect_ai_destroy"},
      {reinterpret_cast<void**>(&s.use_pipeline_processor),
       "vef_effect_ai_use_pipeline_processor"},
      {reinterpret_cast<void**>(&s.set_intensity),
       "vef_effect_ai_set_intensity"},
      {reinterpret_cast<void**>(&s.set_color_filter_v2),
       "vef_effect_ai_set_color_filter_v2"},
      {reinterpret_cast<void**>(&s.init), "vef_effect_ai_init"},
      {reinterpret_cast<void**>(&s.set_camera_device_position),
       "vef_effect_ai_set_camera_device_position"},
      {reinterpret_cast<void**>(&s.composer_set_mode),
       "vef_effect_ai_composer_set_mode"},
      {reinterpret_cast<void**>(&s.set_width_height),
       "vef_effect_ai_set_width_height"},
      {reinterpret_cast<void**>(&s.algorithm_texture),
       "vef_effect_ai_algorithm_texture"},
      {reinterpret_cast<void**>(&s.load_resource_with_timeout),
       "vef_effect_ai_load_resource_with_timeout"},
      {reinterpret_cast<void**>(&s.process_texture),
       "vef_effect_ai_process_texture"},
      {reinterpret_cast<void**>(&s.set_orientation),
       "vef_effect_ai_set_orientation"},
      {reinterpret_cast<void**>(&s.composer_set_nodes),
       "vef_effect_ai_composer_set_nodes"},
      {reinterpret_cast<void**>(&s.composer_update_node),
       "vef_effect_ai_composer_update_node"},
      {reinterpret_cast<void**>(&s.portrait_matting_create),
       "vef_effect_ai_portrait_matting_create"},
      {reinterpret_cast<void**>(&s.portrait_matting_init_model),
       "vef_effect_ai_portrait_matting_init_model"},
      {reinterpret_cast<void**>(&s.portrait_matting_set_param),
       "vef_effect_ai_portrait_matting_set_param"},
      {reinterpret_cast<void**>(&s.portrait_get_output_shape),
       "vef_effect_ai_portrait_get_output_shape"},
      {reinterpret_cast<void**>(&s.portrait_matting_do_detect),
       "vef_effect_ai_portrait_matting_do_detect"},
      {reinterpret_cast<void**>(&s.portrait_matting_destroy),
       "vef_effect_ai_portrait_matting_destroy"},
      {reinterpret_cast<void**>(&s.get_face_detect_result),
       "vef_effect_ai_get_face_detect_result"},
      {reinterpret_cast<void**>(&s.get_version), "vef_effect_ai_get_version"},
      {reinterpret_cast<void**>(&s.set_render_cache_texture_with_buffer),
       "vef_effect_ai_set_render_cache_texture_with_buffer"},
  };
  return kTable;
}

std::string PathLocked(const LoaderState& state) {
  if (!state.configured_path.empty())
    return state.configured_path;
  return nbr::ResourceBaseDir() + kLibraryFileName;
}

}  // namespace

const EffectLibrarySlots& EffectLibrary() {
  return Loader().slots;
}

const char* EffectEntryName(int index) {
  if (index < 0 || index >= kEffectEntryCount)
    return nullptr;
  return EffectEntryTable()[index].name;
}

int32_t SetEffectLibraryPath(const std::string& path) {
  LoaderState& state = Loader();
  std::lock_guard<std::recursive_mutex> lock(state.mutex);
  if (!path.empty() && path[0] != '/') {
    EFFECT_LOG(kSdkModule, 4, "effect library path refused, not absolute: %s",
               path.c_str());
    return -1;
  }
  state.configured_path = path;
  return 0;
}

std::string EffectLibraryPath() {
  LoaderState& state = Loader();
  std::lock_guard<std::recursive_mutex> lock(state.mutex);
  return PathLocked(state);
}

int32_t LoadEffectLibrary() {
  LoaderState& state = Loader();
  std::lock_guard<std::recursive_mutex> lock(state.mutex);
  if (state.handle)
    return state.load_result;

  const std::string path = PathLocked(state);
  if (path.empty() || path[0] != '/') {
    EFFECT_LOG(kSdkModule, 4, "open effect failed. %s\n",
               ("not an absolute path: " + path).c_str());
    return -1;
  }
  state.handle = dlopen(path.c_str(), RTLD_LOCAL | RTLD_NOW);
  if (!state.handle) {
    const char* error = dlerror();
    EFFECT_LOG(kSdkModule, 4, "open effect failed. %s\n",
               error ? error : "unknown error");
    return -1;
  }

  int32_t result = 0;
  const EffectEntry* table = EffectEntryTable();
  for (int i = 0; i < kEffectEntryCount; ++i) {
    void* address = dlsym(state.handle, table[i].name);
    if (!address) {
      EFFECT_LOG(kSdkModule, 4, "failed to find function %s!", table[i].name);
      result = -1;
      break;
    }
    *table[i].slot = address;
  }
  state.slots.set_algorithm_force_detect =
      reinterpret_cast<vef_effect_ai_set_algorithm_force_detect_fn>(
          dlsym(state.handle, "vef_effect_ai_set_algorithm_force_detect"));

  if (state.slots.get_version) {
    char version[64] = {0};
    state.slots.get_version(version, sizeof(version));
    version[sizeof(version) - 1] = '\0';
    EFFECT_LOG(kSdkModule, 2, "effect_sdk_wrapper, current cvsdk version is %s",
               version);
  }
  state.load_result = result;
  return result;
}

void ResetEffectLibraryForTesting() {
  LoaderState& state = Loader();
  std::lock_guard<std::recursive_mutex> lock(state.mutex);
  if (state.handle)
    dlclose(state.handle);
  state.handle = nullptr;
  state.load_result = -1;
  state.configured_path.clear();
  state.slots = EffectLibrarySlots();
}

}  // namespace vexo
