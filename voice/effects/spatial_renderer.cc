#include "voice/effects/spatial_renderer.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <mutex>
#include <new>

namespace nbr {

namespace spatial_renderer_internal {

constexpr double kRadiansPerDegree = 0.017453292;

// The process-wide tables and their use counts.
std::mutex& SharedMutex() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}
HrirSet* g_hrir_set = nullptr;
int32_t g_hrir_uses = 0;
RoomModel* g_room_model = nullptr;
int32_t g_room_uses = 0;

bool AcquireShared(const HrirSet** set, const RoomModel** room) {
  std::lock_guard<std::mutex> lock(SharedMutex());
  if (g_hrir_uses == 0)
    g_hrir_set = hrir_set_create();
  if (g_hrir_set == nullptr)
    return false;
  if (g_room_uses == 0) {
    g_room_model = room_model_create(kRoomSize, kRoomReflection, kRoomMaxOrder,
                                     hrir_set_sample_rate(g_hrir_set));
  }
  if (g_room_model == nullptr) {
    if (g_hrir_uses == 0) {
      hrir_set_free(g_hrir_set);
      g_hrir_set = nullptr;
    }
    return false;
  }
  ++g_hrir_uses;
  ++g_room_uses;
  *set = g_hrir_set;
  *room = g_room_model;
  return true;
}

void ReleaseShared() {
  std::lock_guard<std::mutex> lock(SharedMutex());
  if (g_hrir_uses > 0 && --g_hrir_uses == 0) {
    hrir_set_free(g_hrir_set);
    g_hrir_set = nullptr;
  }
  if (g_room_uses > 0 && --g_room_uses == 0) {
    room_model_free(g_room_model);
    g_room_model = nullptr;
  }
}

void RenderTaps(TapDelayLine* line,
                const SparseTapList* taps,
                float* out,
                int32_t start,
                size_t n,
                bool onto) {
  if (out == nullptr)
    return;
  int32_t first = 0;
  if (onto) {
    const float g = taps != nullptr && taps->count > 0 ? taps->gains[0] : 0.0f;
    for (size_t i = 0; i < n; ++i)
      out[i] *= g;
    first = 1;
  } else {
    memset(out, 0, sizeof(float) * n);
  }
  if (taps == nullptr)
    return;
  const int32_t len = line->ring_length;
  for (int32_t t = first; t < taps->count; ++t) {
    const int32_t d = taps->delays[t];
    if (d < 0 || d > line->max_delay)
      continue;
    const float g = taps->gains[t];
    int32_t pos = start - d;
    if (pos < 0)
      pos += len;
    for (size_t i = 0; i < n; ++i) {
      out[i] += g * line->ring[pos];
      if (++pos == len)
        pos = 0;
    }
  }
}

void RenderLine(TapDelayLine* line,
                const SparseTapList* taps0,
                const SparseTapList* taps1,
                const float* in,
                float* out0,
                float* out1,
                size_t n,
                bool onto) {
  if (line == nullptr || in == nullptr)
    return;
  size_t done = 0;
  while (done < n) {
    const size_t piece = n - done < kTapDelayPiece ? n - done : kTapDelayPiece;
    const int32_t start = line->write_pos;
    int32_t pos = start;
    for (size_t i = 0; i < piece; ++i) {
      line->ring[pos] = in[done + i];
      if (++pos == line->ring_length)
        pos = 0;
    }
    RenderTaps(line, taps0, out0 != nullptr ? out0 + done : nullptr, start,
               piece, onto);
    RenderTaps(line, taps1, out1 != nullptr ? out1 + done : nullptr, start,
               piece, onto);
    line->write_pos = pos;
    done += piece;
  }
}

}  // namespace spatial_renderer_internal

// Convolver.

HrirConvolver* hrir_convolver_create(int64_t taps, size_t max_delay) {
  if (taps < 1 || taps > 4096 || max_delay > 4096)
    return nullptr;
  HrirConvolver* c =
      static_cast<HrirConvolver*>(calloc(1, sizeof(HrirConvolver)));
  if (c == nullptr)
    return nullptr;
  c->history_length = taps;
  c->max_delay = max_delay;
  c->history = static_cast<float*>(calloc(taps, sizeof(float)));
  c->delay[0] = delay_line_create(1, max_delay);
  c->delay[1] = delay_line_create(1, max_delay);
  if (c->history == nullptr || c->delay[0] == nullptr ||
      c->delay[1] == nullptr) {
    hrir_convolver_free(c);
    return nullptr;
  }
  return c;
}

void hrir_convolver_free(HrirConvolver* c) {
  if (c == nullptr)
    return;
  free(c->history);
  delay_line_free(c->delay[0]);
  delay_line_free(c->delay[1]);
  free(c);
}

void hrir_convolver_reset(HrirConvolver* c) {
  if (c == nullptr)
    return;
  memset(c->history, 0, sizeof(float) * c->history_length);
  delay_line_clear(c->delay[0]);
  delay_line_clear(c->delay[1]);
}

void hrir_convolver_process(HrirConvolver* c,
                            const HrirPair* pair,
                            const float* in,
                            float* left,
                            float* right,
                            size_t n) {
  if (c == nullptr || left == nullptr || right == nullptr)
    return;
  const int64_t taps =
      pair == nullptr || in == nullptr
          ? 0
          : (pair->taps < c->history_length ? pair->taps : c->history_length);
  if (taps < 1) {
    memset(left, 0, sizeof(float) * n);
    memset(right, 0, sizeof(float) * n);
    return;
  }
  // history[0 .. H-2] holds the last H - 1 inputs, oldest first.
  const int64_t h = c->history_length - 1;
  for (size_t i = 0; i < n; ++i) {
    float l = 0.0f, r = 0.0f;
    for (int64_t j = 0; j < taps; ++j) {
      const int64_t k = static_cast<int64_t>(i) - j;
      const float x = k >= 0 ? in[k] : c->history[h + k];
      l += pair->left[j] * x;
      r += pair->right[j] * x;
    }
    left[i] = l;
    right[i] = r;
  }
  if (h > 0) {
    if (static_cast<int64_t>(n) >= h) {
      memcpy(c->history, in + (n - h), sizeof(float) * h);
    } else {
      memmove(c->history, c->history + n, sizeof(float) * (h - n));
      memcpy(c->history + (h - n), in, sizeof(float) * n);
    }
  }
  delay_line_set_delay(c->delay[0], pair->left_delay < c->max_delay
                                        ? pair->left_delay
                                        : c->max_delay);
  delay_line_set_delay(c->delay[1], pair->right_delay < c->max_delay
                                        ? pair->right_delay
                                        : c->max_delay);
  float* l[1] = {left};
  float* r[1] = {right};
  delay_line_process(c->delay[0], l, n);
  delay_line_process(c->delay[1], r, n);
}

// Directivity filter.

float directivity_gain(int32_t order, float angle, float alpha) {
  if (order <= 0)
    return 1.0f;
  const double base =
      (1.0 - alpha) +
      alpha * cos(angle * spatial_renderer_internal::kRadiansPerDegree);
  return static_cast<float>(pow(base, order));
}

DirectivityFilter* directivity_filter_create(float sample_rate) {
  Crossover* crossover = crossover_create(1, 1500.0f, sample_rate);
  if (crossover == nullptr)
    return nullptr;
  crossover_set_order(crossover, 2);
  DirectivityFilter* f = new (std::nothrow) DirectivityFilter;
  if (f == nullptr) {
    crossover_free(crossover);
    return nullptr;
  }
  f->sample_rate = sample_rate;
  f->crossover = crossover;
  return f;
}

void directivity_filter_free(DirectivityFilter* f) {
  if (f == nullptr)
    return;
  crossover_free(f->crossover);
  delete f;
}

void directivity_filter_reset(DirectivityFilter* f) {
  if (f == nullptr)
    return;
  crossover_reset(f->crossover);
  memset(f->low, 0, sizeof(f->low));
  memset(f->high, 0, sizeof(f->high));
}

void directivity_filter_process(DirectivityFilter* f,
                                const float* in,
                                float* out,
                                size_t n) {
  if (f == nullptr || in == nullptr || out == nullptr)
    return;
  if (f->recompute) {
    f->low_gain = directivity_gain(f->low_order, f->angle, f->low_alpha);
    f->high_gain = directivity_gain(f->high_order, f->angle, f->high_alpha);
    f->recompute = 0;
  }
  for (size_t done = 0; done < n; done += kSpatialBlock) {
    const size_t b = n - done < kSpatialBlock ? n - done : kSpatialBlock;
    const float* src[1] = {in + done};
    float* low[1] = {f->low};
    float* high[1] = {f->high};
    crossover_process(f->crossover, src, low, high, b);
    for (size_t i = 0; i < b; ++i)
      out[done + i] = f->low[i] * f->low_gain + f->high[i] * f->high_gain;
  }
}

void directivity_filter_set_param(DirectivityFilter* f,
                                  int index,
                                  float value) {
  if (f == nullptr || !isfinite(value))
    return;
  switch (index) {
    case 0:
      f->angle = value;
      break;
    case 1:
      crossover_set_frequency(f->crossover, value);
      return;
    case 2:
      f->low_alpha = value;
      break;
    case 3:
      f->high_alpha = value;
      break;
    case 4:
    case 5: {
      const float limited =
          value < -64.0f ? -64.0f : (value > 64.0f ? 64.0f : value);
      (index == 4 ? f->low_order : f->high_order) =
          static_cast<int32_t>(limited);
      break;
    }
    default:
      return;
  }
  f->recompute = 1;
}

float directivity_filter_get_param(const DirectivityFilter* f, int index) {
  if (f == nullptr)
    return 0.0f;
  switch (index) {
    case 0:
      return f->angle;
    case 1:
      return crossover_frequency(f->crossover);
    case 2:
      return f->low_alpha;
    case 3:
      return f->high_alpha;
    case 4:
      return static_cast<float>(f->low_order);
    case 5:
      return static_cast<float>(f->high_order);
    default:
      return 0.0f;
  }
}

// Tap delay line.

TapDelayLine* tap_delay_line_create(int32_t max_delay, int32_t outputs) {
  if (max_delay < 0 || max_delay > (1 << 24) || outputs < 1)
    return nullptr;
  TapDelayLine* line =
      static_cast<TapDelayLine*>(calloc(1, sizeof(TapDelayLine)));
  if (line == nullptr)
    return nullptr;
  line->outputs = outputs;
  line->max_delay = max_delay;
  line->ring_length = max_delay + static_cast<int32_t>(kTapDelayPiece);
  line->ring = static_cast<float*>(calloc(line->ring_length, sizeof(float)));
  if (line->ring == nullptr) {
    free(line);
    return nullptr;
  }
  return line;
}

void tap_delay_line_clear(TapDelayLine* line) {
  if (line == nullptr)
    return;
  memset(line->ring, 0, sizeof(float) * line->ring_length);
  line->write_pos = 0;
}

void tap_delay_line_free(TapDelayLine* line) {
  if (line == nullptr)
    return;
  free(line->ring);
  free(line);
}

void tap_delay_line_render(TapDelayLine* line,
                           const SparseTapList* taps0,
                           const SparseTapList* taps1,
                           const float* in,
                           float* out0,
                           float* out1,
                           size_t n) {
  spatial_renderer_internal::RenderLine(line, taps0, taps1, in, out0, out1, n,
                                        false);
}

void tap_delay_line_render_onto(TapDelayLine* line,
                                const SparseTapList* taps0,
                                const SparseTapList* taps1,
                                const float* in,
                                float* out0,
                                float* out1,
                                size_t n) {
  spatial_renderer_internal::RenderLine(line, taps0, taps1, in, out0, out1, n,
                                        true);
}

// Renderer.

float distance_gain(float distance) {
  return 1.0f / (distance > 0.1f ? distance : 0.1f);
}

SpatialRenderer* spatial_renderer_create(float azimuth) {
  using namespace spatial_renderer_internal;
  if (!isfinite(azimuth))
    azimuth = 0.0f;
  const HrirSet* set = nullptr;
  const RoomModel* room = nullptr;
  if (!AcquireShared(&set, &room))
    return nullptr;
  SpatialRenderer* r = new (std::nothrow) SpatialRenderer;
  if (r == nullptr) {
    ReleaseShared();
    return nullptr;
  }
  r->hrir_set = set;
  r->room_model = room;
  r->sample_rate = hrir_set_sample_rate(set);
  r->pair = hrir_pair_create(kHrirTaps);
  r->convolver = hrir_convolver_create(kHrirTaps, kHrirMaxDelay);
  r->room[0] = static_cast<float*>(calloc(kSpatialRoomLength, sizeof(float)));
  r->room[1] = static_cast<float*>(calloc(kSpatialRoomLength, sizeof(float)));
  r->taps[0] = sparse_tap_list_create(kSpatialTapCapacity);
  r->taps[1] = sparse_tap_list_create(kSpatialTapCapacity);
  r->tap_line = tap_delay_line_create(kSpatialRoomLength, 2);
  r->directivity = directivity_filter_create(r->sample_rate);
  if (r->pair == nullptr || r->convolver == nullptr || r->room[0] == nullptr ||
      r->room[1] == nullptr || r->taps[0] == nullptr || r->taps[1] == nullptr ||
      r->tap_line == nullptr || r->directivity == nullptr) {
    spatial_renderer_free(r);
    return nullptr;
  }
  r->azimuth = azimuth;
  hrir_set_lookup(set, r->pair, azimuth);
  response_pair_trim_normalize(r->pair->left, r->pair->right, kHrirTaps);
  r->distance = 1.0f;
  r->distance_gain = distance_gain(1.0f);
  const double x = azimuth * kRadiansPerDegree;
  const RoomVec3 source = {static_cast<float>(1.4 + 2.0 * cos(x)),
                           static_cast<float>(3.7 + 2.0 * sin(x)), 1.3f};
  room_model_render_ears(room, source, kRoomListener, r->room[0], r->room[1],
                         kSpatialRoomLength, -azimuth);
  response_pair_trim_normalize(r->room[0], r->room[1], kSpatialRoomLength);
  sparse_taps_extract(r->room[0], kSpatialRoomLength, r->taps[0], 0.0f);
  sparse_taps_extract(r->room[1], kSpatialRoomLength, r->taps[1], 0.0f);
  return r;
}

void spatial_renderer_free(SpatialRenderer* r) {
  if (r == nullptr)
    return;
  hrir_pair_free(r->pair);
  hrir_convolver_free(r->convolver);
  free(r->room[0]);
  free(r->room[1]);
  sparse_tap_list_free(r->taps[0]);
  sparse_tap_list_free(r->taps[1]);
  tap_delay_line_free(r->tap_line);
  directivity_filter_free(r->directivity);
  delete r;
  spatial_renderer_internal::ReleaseShared();
}

void spatial_renderer_set_azimuth(SpatialRenderer* r, float degrees) {
  if (r == nullptr || !isfinite(degrees) || degrees == r->azimuth)
    return;
  r->azimuth = degrees;
  hrir_set_lookup(r->hrir_set, r->pair, degrees);
  response_pair_trim_normalize(r->pair->left, r->pair->right, r->pair->taps);
}

void spatial_renderer_set_distance(SpatialRenderer* r, float metres) {
  if (r == nullptr || !isfinite(metres))
    return;
  r->distance = metres;
  r->distance_gain = distance_gain(metres);
}

void spatial_renderer_set_hrtf_enabled(SpatialRenderer* r, int32_t on) {
  if (r != nullptr)
    r->hrtf_enabled = on;
}

void spatial_renderer_set_reflections_enabled(SpatialRenderer* r, int32_t on) {
  if (r != nullptr)
    r->reflections_enabled = on;
}

void spatial_renderer_set_distance_gain_enabled(SpatialRenderer* r,
                                                int32_t on) {
  if (r != nullptr)
    r->distance_gain_enabled = on;
}

void spatial_renderer_set_directivity_enabled(SpatialRenderer* r, int32_t on) {
  if (r != nullptr)
    r->directivity_enabled = on;
}

void spatial_renderer_set_tap_threshold(SpatialRenderer* r, float threshold) {
  if (r != nullptr && isfinite(threshold))
    r->tap_threshold = threshold;
}

float spatial_renderer_get_azimuth(const SpatialRenderer* r) {
  return r != nullptr ? r->azimuth : 0.0f;
}

float spatial_renderer_get_distance(const SpatialRenderer* r) {
  return r != nullptr ? r->distance : 0.0f;
}

float spatial_renderer_get_tap_threshold(const SpatialRenderer* r) {
  return r != nullptr ? r->tap_threshold : 0.0f;
}

void spatial_renderer_set_directivity_angle(SpatialRenderer* r, float degrees) {
  if (r != nullptr)
    directivity_filter_set_param(r->directivity, 0, degrees);
}

float spatial_renderer_get_directivity_angle(const SpatialRenderer* r) {
  return r != nullptr ? directivity_filter_get_param(r->directivity, 0) : 0.0f;
}

void spatial_renderer_process(SpatialRenderer* r,
                              const float* in,
                              float* left,
                              float* right,
                              size_t n) {
  if (r == nullptr || in == nullptr || left == nullptr || right == nullptr)
    return;
  for (size_t done = 0; done < n; done += kSpatialBlock) {
    const size_t b = n - done < kSpatialBlock ? n - done : kSpatialBlock;
    float* w = r->work;
    memcpy(w, in + done, sizeof(float) * b);
    if (r->distance_gain_enabled) {
      for (size_t i = 0; i < b; ++i)
        w[i] *= r->distance_gain;
    }
    if (r->directivity_enabled)
      directivity_filter_process(r->directivity, w, w, b);
    float* l = left + done;
    float* rr = right + done;
    if (r->hrtf_enabled) {
      hrir_convolver_process(r->convolver, r->pair, w, l, rr, b);
      if (r->reflections_enabled) {
        tap_delay_line_render_onto(r->tap_line, r->taps[0], r->taps[1], w, l,
                                   rr, b);
      }
    } else if (r->reflections_enabled) {
      tap_delay_line_render(r->tap_line, r->taps[0], r->taps[1], w, l, rr, b);
    } else {
      memcpy(l, w, sizeof(float) * b);
      memcpy(rr, w, sizeof(float) * b);
    }
  }
}

int32_t spatial_renderer_shared_uses() {
  std::lock_guard<std::mutex> lock(spatial_renderer_internal::SharedMutex());
  return spatial_renderer_internal::g_hrir_uses;
}

}  // namespace nbr
