// The C interface of the outside video-effect library ("libeffect"): the
// records its entry points exchange and the type of every entry point. The
// library is opened at run time (effect_sdk_wrapper.h), never linked; this
// header is shared with the test double of the library so that both sides
// agree on the layouts.
//
// Entry points take the opaque instance handle first (except create, matting
// create and get_version) and answer 0 on success. Textures are GL texture
// names of the effect context, which is current on the calling thread.
#ifndef MODULES_RTC_MEDIA_VIDEO_PROCESSING_EFFECT_LIBRARY_API_H_
#define MODULES_RTC_MEDIA_VIDEO_PROCESSING_EFFECT_LIBRARY_API_H_

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// The matting output: the caller owns `mask` (width x height octets) and
// zeroes the sizes; the library writes the mask and its sizes.
typedef struct VefMaskRecord {
  uint8_t* mask;
  int32_t width;
  int32_t height;
} VefMaskRecord;

// A picture handed to the library: RGBA rows of `stride` octets.
typedef struct VefImageRecord {
  const uint8_t* pixels;
  int32_t width;
  int32_t height;
  int32_t stride;
  int32_t format;  // 0 = RGBA
} VefImageRecord;

// One detected face: its box in output pixels and the library's score. The
// rest of each slot belongs to the library.
typedef struct VefFaceBox {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
  float score;
  int32_t id;
  uint8_t reserved[2704];
} VefFaceBox;

#define VEF_FACE_DETECT_MAX_FACES 10
#define VEF_FACE_DETECT_RESULT_SIZE 27284
#define VEF_FACE_DETECT_COUNT_OFFSET 27280

// The face-detection result block (27,284 octets, zeroed by the caller): up
// to ten boxes, then the face count at octet 27,280.
typedef struct VefFaceDetectResult {
  VefFaceBox faces[VEF_FACE_DETECT_MAX_FACES];
  int32_t face_count;
} VefFaceDetectResult;

typedef int (*vef_effect_ai_create_fn)(void** out_handle);
typedef int (*vef_effect_ai_destroy_fn)(void* handle);
typedef int (*vef_effect_ai_use_pipeline_processor_fn)(void* handle, int use);
typedef int (*vef_effect_ai_set_intensity_fn)(void* handle,
                                              int type,
                                              float value);
typedef int (*vef_effect_ai_set_color_filter_v2_fn)(void* handle,
                                                    const char* path);
typedef int (*vef_effect_ai_init_fn)(void* handle,
                                     int width,
                                     int height,
                                     const char* model_dir,
                                     const char* device_name);
typedef int (*vef_effect_ai_set_camera_device_position_fn)(void* handle,
                                                           int position);
typedef int (*vef_effect_ai_composer_set_mode_fn)(void* handle,
                                                  int mode,
                                                  int order);
typedef int (*vef_effect_ai_set_width_height_fn)(void* handle,
                                                 int width,
                                                 int height);
typedef int (*vef_effect_ai_algorithm_texture_fn)(void* handle,
                                                  uint32_t texture,
                                                  double timestamp);
typedef int (*vef_effect_ai_load_resource_with_timeout_fn)(void* handle,
                                                           int timeout_ms);
typedef int (*vef_effect_ai_process_texture_fn)(void* handle,
                                                uint32_t input_texture,
                                                uint32_t output_texture,
                                                double timestamp);
typedef int (*vef_effect_ai_set_orientation_fn)(void* handle, int orientation);
typedef int (*vef_effect_ai_composer_set_nodes_fn)(void* handle,
                                                   const char** nodes,
                                                   int count);
typedef int (*vef_effect_ai_composer_update_node_fn)(void* handle,
                                                     const char* node,
                                                     const char* key,
                                                     float value);
typedef int (*vef_effect_ai_portrait_matting_create_fn)(void** out_handle);
typedef int (*vef_effect_ai_portrait_matting_init_model_fn)(void* handle,
                                                            int model_type,
                                                            const char* path);
typedef int (*vef_effect_ai_portrait_matting_set_param_fn)(void* handle,
                                                           int param,
                                                           int value);
typedef int (*vef_effect_ai_portrait_get_output_shape_fn)(void* handle,
                                                          int width,
                                                          int height,
                                                          int* out_width,
                                                          int* out_height);
typedef int (*vef_effect_ai_portrait_matting_do_detect_fn)(
    void* handle,
    const uint8_t* pixels,
    int pixel_format,
    int width,
    int height,
    int stride,
    int orientation,
    int flag,
    VefMaskRecord* out);
typedef int (*vef_effect_ai_portrait_matting_destroy_fn)(void* handle);
typedef int (*vef_effect_ai_get_face_detect_result_fn)(void* handle,
                                                       void* result);
typedef int (*vef_effect_ai_get_version_fn)(char* text, int size);
typedef int (*vef_effect_ai_set_render_cache_texture_with_buffer_fn)(
    void* handle,
    const char* key,
    const VefImageRecord* image);
typedef int (*vef_effect_ai_set_algorithm_force_detect_fn)(void* handle,
                                                           int force);

#ifdef __cplusplus
}  // extern "C"

static_assert(sizeof(VefFaceDetectResult) == VEF_FACE_DETECT_RESULT_SIZE,
              "the face result block is 27,284 octets");
static_assert(offsetof(VefFaceDetectResult, face_count) ==
                  VEF_FACE_DETECT_COUNT_OFFSET,
              "the face count sits at octet 27,280");
#endif

#endif  // MODULES_RTC_MEDIA_VIDEO_PROCESSING_EFFECT_LIBRARY_API_H_
