/*
 * RoomModel: early reflections of a shoebox room by the image-source method
 * of Allen and Berkley. The image list (lattice offsets and amplitudes) is
 * built once; rendering an ear adds each image's 1/d contribution at its
 * whole-sample travel time.
 *
 * Also the preparation steps the spatial renderer applies to response
 * pairs: trimming their common leading silence and normalising them, and
 * reducing a response to its earliest sparse taps.
 *
 * Read-only after creation; nothing here locks or allocates after creation.
 */
#ifndef VOICE_EFFECTS_ROOM_MODEL_H_
#define VOICE_EFFECTS_ROOM_MODEL_H_

#include <stddef.h>
#include <stdint.h>

namespace nbr {

struct RoomVec3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
};

struct RoomModel {
  float sample_rate = 0.0f;
  float size[3] = {0.0f, 0.0f, 0.0f};  // metres
  // x low, x high, y low, y high, z low, z high.
  float reflection[6] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  int32_t max_order[3] = {0, 0, 0};
  // 8 x (2 Ox + 1) x (2 Oy + 1) x (2 Oz + 1).
  int32_t image_count = 0;
  RoomVec3* offsets = nullptr;
  float* amplitudes = nullptr;
};

// The room the spatial renderer uses.
constexpr float kRoomSize[3] = {6.0f, 8.0f, 3.0f};
constexpr float kRoomReflection[6] = {-0.7f, -0.7f, -0.7f, -0.7f, -0.2f, -0.2f};
constexpr int32_t kRoomMaxOrder[3] = {1, 1, 0};
constexpr RoomVec3 kRoomListener = {1.4f, 3.7f, 1.3f};
constexpr float kRoomEarOffset = 0.115f;  // metres to either side

// Null when an order is negative or the arrays cannot be allocated.
RoomModel* room_model_create(const float size[3],
                             const float reflection[6],
                             const int32_t max_order[3],
                             float sample_rate);
void room_model_free(RoomModel* model);
// Zeroes h[0..n) and adds every image of `source` heard at `ear` whose
// travel time (rounded to a whole sample) falls inside it.
void room_model_render_ear(const RoomModel* model,
                           RoomVec3 source,
                           RoomVec3 ear,
                           float* h,
                           size_t n);
// Both ears 0.115 m to either side of `listener`, at its height, on the axis
// perpendicular to the source direction turned by `head_turn` degrees: the
// first ear into `first`, the second into `second`.
void room_model_render_ears(const RoomModel* model,
                            RoomVec3 source,
                            RoomVec3 listener,
                            float* first,
                            float* second,
                            size_t n,
                            float head_turn);

// Moves both responses earlier by their common leading silence (the delay
// between them stays) and scales both by 1 / the larger of their L2 norms
// (two silent responses stay silent).
void response_pair_trim_normalize(float* a, float* b, size_t n);

struct SparseTapList {
  int32_t capacity = 0;
  int32_t* delays = nullptr;
  float* gains = nullptr;
  int32_t count = 0;
};

// Null when the capacity is negative or the arrays cannot be allocated.
SparseTapList* sparse_tap_list_create(int32_t capacity);
void sparse_tap_list_free(SparseTapList* list);
void sparse_tap_list_clear(SparseTapList* list);
// Ignored when the list is full.
void sparse_tap_list_push(SparseTapList* list, int32_t delay, float gain);
bool sparse_tap_list_full(const SparseTapList* list);
// The earliest samples of h whose magnitude exceeds `threshold`, in time
// order, as many as the list holds.
void sparse_taps_extract(const float* h,
                         size_t n,
                         SparseTapList* list,
                         float threshold);

}  // namespace nbr

#endif  // VOICE_EFFECTS_ROOM_MODEL_H_
