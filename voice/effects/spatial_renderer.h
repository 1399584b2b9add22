/*
 * SpatialRenderer: renders a mono signal to two ears at 48 kHz. Per 32-sample
 * block: distance gain, source directivity (a two-band filter whose gains
 * follow the directivity angle), head-related filtering with the HRIR pair
 * of the current azimuth (a 48-tap convolution and a whole-sample delay per
 * ear) and early reflections of the built-in room (sparse taps of the room
 * model's responses, added after the direct sound).
 *
 * The renderers of a process share one HrirSet and one RoomModel: the first
 * renderer creates them and the last one frees them; the use counts sit
 * under a mutex, so renderers may be created and freed on several threads.
 * A renderer itself is used by one thread. All buffers are allocated at
 * creation; processing allocates nothing. Creation returns null when an
 * allocation fails.
 */
#ifndef VOICE_EFFECTS_SPATIAL_RENDERER_H_
#define VOICE_EFFECTS_SPATIAL_RENDERER_H_

#include <stddef.h>
#include <stdint.h>

#include "voice/dsp/crossover.h"
#include "voice/dsp/delay_line.h"
#include "voice/effects/hrir_set.h"
#include "voice/effects/room_model.h"

namespace nbr {

constexpr size_t kSpatialBlock = 32;
constexpr size_t kSpatialRoomLength = 3000;
constexpr int32_t kSpatialTapCapacity = 100;
constexpr size_t kHrirMaxDelay = 45;
constexpr size_t kTapDelayPiece = 1024;

struct HrirConvolver {
  int64_t history_length = 0;  // the tap count
  float* history = nullptr;    // the last history_length - 1 inputs
  size_t max_delay = 0;
  DelayLine* delay[2] = {nullptr, nullptr};  // left, right
  float* work = nullptr;                     // history + one piece of input
};

HrirConvolver* hrir_convolver_create(int64_t taps, size_t max_delay);
void hrir_convolver_free(HrirConvolver* convolver);
void hrir_convolver_reset(HrirConvolver* convolver);
// Convolves n samples of `in` (not one of the outputs) with the pair (at most
// the convolver's tap count) and delays each ear by the pair's delay (capped at
// the maximum).
void hrir_convolver_process(HrirConvolver* convolver,
                            const HrirPair* pair,
                            const float* in,
                            float* left,
                            float* right,
                            size_t n);

struct DirectivityFilter {
  float sample_rate = 0.0f;
  Crossover* crossover = nullptr;  // one channel, order 2, 1500 Hz
  float angle = 0.0f;              // degrees
  float low_gain = 1.0f;
  float high_gain = 1.0f;
  float low_alpha = 0.1f;
  float high_alpha = 0.45f;
  int32_t low_order = 1;
  int32_t high_order = 1;
  int32_t recompute = 1;
  float low[kSpatialBlock] = {};
  float high[kSpatialBlock] = {};
};

// ((1 - alpha) + alpha cos(angle)) ^ order; 1 for an order of 0 or less.
float directivity_gain(int32_t order, float angle, float alpha);
DirectivityFilter* directivity_filter_create(float sample_rate);
void directivity_filter_free(DirectivityFilter* filter);
void directivity_filter_reset(DirectivityFilter* filter);
// `in` and `out` may be the same.
void directivity_filter_process(DirectivityFilter* filter,
                                const float* in,
                                float* out,
                                size_t n);
// 0 angle (degrees), 1 crossover frequency (Hz), 2 low alpha, 3 high alpha,
// 4 low order, 5 high order (truncated). Other indexes and values that are
// not finite are ignored; other indexes read 0.
void directivity_filter_set_param(DirectivityFilter* filter,
                                  int index,
                                  float value);
float directivity_filter_get_param(const DirectivityFilter* filter, int index);

struct TapDelayLine {
  int32_t outputs = 0;      // 2
  int32_t ring_length = 0;  // maximum delay + 1024
  int32_t max_delay = 0;
  float* ring = nullptr;
  int32_t write_pos = 0;
};

TapDelayLine* tap_delay_line_create(int32_t max_delay, int32_t outputs);
void tap_delay_line_clear(TapDelayLine* line);
void tap_delay_line_free(TapDelayLine* line);
// out_o[i] = sum over the taps (d, g) of list o of g x input[i - d], the
// input's past kept in the ring. Taps beyond the maximum delay are skipped.
void tap_delay_line_render(TapDelayLine* line,
                           const SparseTapList* taps0,
                           const SparseTapList* taps1,
                           const float* in,
                           float* out0,
                           float* out1,
                           size_t n);
// The same onto outputs that already hold the direct sound: each output is
// scaled by its list's first gain and the later taps are added.
void tap_delay_line_render_onto(TapDelayLine* line,
                                const SparseTapList* taps0,
                                const SparseTapList* taps1,
                                const float* in,
                                float* out0,
                                float* out1,
                                size_t n);

struct SpatialRenderer {
  float sample_rate = 0.0f;
  int32_t hrtf_enabled = 1;
  int32_t reflections_enabled = 1;
  int32_t distance_gain_enabled = 1;
  int32_t directivity_enabled = 1;
  float azimuth = 0.0f;
  float distance = 1.0f;
  float tap_threshold = 0.0f;
  HrirPair* pair = nullptr;
  HrirConvolver* convolver = nullptr;
  float* room[2] = {nullptr, nullptr};  // kSpatialRoomLength each
  SparseTapList* taps[2] = {nullptr, nullptr};
  TapDelayLine* tap_line = nullptr;
  float distance_gain = 1.0f;
  DirectivityFilter* directivity = nullptr;
  float work[kSpatialBlock] = {};
  // The shared tables this renderer holds a use of.
  const HrirSet* hrir_set = nullptr;
  const RoomModel* room_model = nullptr;
};

// 1 / max(0.1, distance).
float distance_gain(float distance);

SpatialRenderer* spatial_renderer_create(float azimuth);
void spatial_renderer_free(SpatialRenderer* renderer);
// Values that are not finite are ignored by the setters below.
void spatial_renderer_set_azimuth(SpatialRenderer* renderer, float degrees);
void spatial_renderer_set_distance(SpatialRenderer* renderer, float metres);
void spatial_renderer_set_hrtf_enabled(SpatialRenderer* renderer, int32_t on);
void spatial_renderer_set_reflections_enabled(SpatialRenderer* renderer,
                                              int32_t on);
void spatial_renderer_set_distance_gain_enabled(SpatialRenderer* renderer,
                                                int32_t on);
void spatial_renderer_set_directivity_enabled(SpatialRenderer* renderer,
                                              int32_t on);
void spatial_renderer_set_tap_threshold(SpatialRenderer* renderer,
                                        float threshold);
float spatial_renderer_get_azimuth(const SpatialRenderer* renderer);
float spatial_renderer_get_distance(const SpatialRenderer* renderer);
float spatial_renderer_get_tap_threshold(const SpatialRenderer* renderer);
void spatial_renderer_set_directivity_angle(SpatialRenderer* renderer,
                                            float degrees);
float spatial_renderer_get_directivity_angle(const SpatialRenderer* renderer);
void spatial_renderer_process(SpatialRenderer* renderer,
                              const float* in,
                              float* left,
                              float* right,
                              size_t n);

// Uses of the shared tables (for tests: 0 once every renderer is freed).
int32_t spatial_renderer_shared_uses();

}  // namespace nbr

#endif  // VOICE_EFFECTS_SPATIAL_RENDERER_H_
