// The binding to the outside video-effect library. LoadEffectLibrary opens
// the library once per process and binds its 24 entry points into the slots
// of EffectLibrary(); every other effect source calls the library through
// them, and only after a load returned 0.
//
// The library is opened only by an absolute path: "libeffect.so" in the
// framework's own folder (ResourceBaseDir), or the path given to
// SetEffectLibraryPath. A bare name would let whichever "libeffect" the
// search path meets first (LD_LIBRARY_PATH, a relative RPATH, the working
// directory) run with the application's rights.
//
// Thread safety: loading runs under a process-wide recursive mutex and may be
// called from any thread. The slots are written only under it and read
// without it once a load has returned 0.
#ifndef MODULES_RTC_MEDIA_VIDEO_PROCESSING_EFFECT_SDK_WRAPPER_H_
#define MODULES_RTC_MEDIA_VIDEO_PROCESSING_EFFECT_SDK_WRAPPER_H_

#include <cstdint>
#include <string>

#include "modules/rtc_media/video_processing/effect_library_api.h"

namespace vexo {

// One slot per entry point, null until bound.
struct EffectLibrarySlots {
  vef_effect_ai_create_fn create = nullptr;
  vef_effect_ai_destroy_fn destroy = nullptr;
  vef_effect_ai_use_pipeline_processor_fn use_pipeline_processor = nullptr;
  vef_effect_ai_set_intensity_fn set_intensity = nullptr;
  vef_effect_ai_set_color_filter_v2_fn set_color_filter_v2 = nullptr;
  vef_effect_ai_init_fn init = nullptr;
  vef_effect_ai_set_camera_device_position_fn set_camera_device_position =
      nullptr;
  vef_effect_ai_composer_set_mode_fn composer_set_mode = nullptr;
  vef_effect_ai_set_width_height_fn set_width_height = nullptr;
  vef_effect_ai_algorithm_texture_fn algorithm_texture = nullptr;
  vef_effect_ai_load_resource_with_timeout_fn load_resource_with_timeout =
      nullptr;
  vef_effect_ai_process_texture_fn process_texture = nullptr;
  vef_effect_ai_set_orientation_fn set_orientation = nullptr;
  vef_effect_ai_composer_set_nodes_fn composer_set_nodes = nullptr;
  vef_effect_ai_composer_update_node_fn composer_update_node = nullptr;
  vef_effect_ai_portrait_matting_create_fn portrait_matting_create = nullptr;
  vef_effect_ai_portrait_matting_init_model_fn portrait_matting_init_model =
      nullptr;
  vef_effect_ai_portrait_matting_set_param_fn portrait_matting_set_param =
      nullptr;
  vef_effect_ai_portrait_get_output_shape_fn portrait_get_output_shape =
      nullptr;
  vef_effect_ai_portrait_matting_do_detect_fn portrait_matting_do_detect =
      nullptr;
  vef_effect_ai_portrait_matting_destroy_fn portrait_matting_destroy = nullptr;
  vef_effect_ai_get_face_detect_result_fn get_face_detect_result = nullptr;
  vef_effect_ai_get_version_fn get_version = nullptr;
  vef_effect_ai_set_render_cache_texture_with_buffer_fn
      set_render_cache_texture_with_buffer = nullptr;
  // Optional: looked up alone, null when the library lacks it.
  vef_effect_ai_set_algorithm_force_detect_fn set_algorithm_force_detect =
      nullptr;
};

// The bound entry points.
const EffectLibrarySlots& EffectLibrary();

// Number of entries the binding requires (the optional one not counted).
constexpr int kEffectEntryCount = 24;
// Symbol name of required entry `index` (0..23) in binding order; null
// outside that range.
const char* EffectEntryName(int index);

// 0 when the library is open and all 24 entries are bound; -1 otherwise. A
// failed open ("open effect failed. ..." logged) is tried again by the next
// call; once the library is open, later calls return the remembered result
// without binding again.
int32_t LoadEffectLibrary();

// Replaces the library's location. Only an absolute path is accepted
// (0); anything else is refused with a log line and -1, keeping the current
// location. An empty path returns to the default. Takes effect at the next
// open.
int32_t SetEffectLibraryPath(const std::string& path);
// The path the next open uses: the set one, else ResourceBaseDir() +
// "libeffect.so".
std::string EffectLibraryPath();

// Closes the library and clears every slot, the remembered result and the
// set path; for tests that load several builds of the library in turn.
void ResetEffectLibraryForTesting();

}  // namespace vexo

#endif  // MODULES_RTC_MEDIA_VIDEO_PROCESSING_EFFECT_SDK_WRAPPER_H_
