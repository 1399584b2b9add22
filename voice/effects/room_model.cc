#include "voice/effects/room_model.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

namespace nbr {

namespace room_model_internal {

constexpr double kPi = 3.14159265358979323846;

// b^|e|, with any power 0 equal to 1.
double PowerOf(float b, int e) {
  return pow(static_cast<double>(b), abs(e));
}

}  // namespace room_model_internal

RoomModel* room_model_create(const float size[3],
                             const float reflection[6],
                             const int32_t max_order[3],
                             float sample_rate) {
  if (size == nullptr || reflection == nullptr || max_order == nullptr ||
      max_order[0] < 0 || max_order[1] < 0 || max_order[2] < 0 ||
      max_order[0] > 64 || max_order[1] > 64 || max_order[2] > 64)
    return nullptr;
  RoomModel* model = static_cast<RoomModel*>(calloc(1, sizeof(RoomModel)));
  if (model == nullptr)
    return nullptr;
  model->sample_rate = sample_rate;
  memcpy(model->size, size, sizeof(model->size));
  memcpy(model->reflection, reflection, sizeof(model->reflection));
  memcpy(model->max_order, max_order, sizeof(model->max_order));
  const int32_t ox = max_order[0], oy = max_order[1], oz = max_order[2];
  model->image_count = 8 * (2 * ox + 1) * (2 * oy + 1) * (2 * oz + 1);
  model->offsets =
      static_cast<RoomVec3*>(calloc(model->image_count, sizeof(RoomVec3)));
  model->amplitudes =
      static_cast<float*>(calloc(model->image_count, sizeof(float)));
  if (model->offsets == nullptr || model->amplitudes == nullptr) {
    room_model_free(model);
    return nullptr;
  }
  using room_model_internal::PowerOf;
  const float* b = reflection;
  int32_t i = 0;
  for (int qx = 0; qx <= 1; ++qx) {
    for (int qy = 0; qy <= 1; ++qy) {
      for (int qz = 0; qz <= 1; ++qz) {
        for (int nx = -ox; nx <= ox; ++nx) {
          for (int ny = -oy; ny <= oy; ++ny) {
            for (int nz = -oz; nz <= oz; ++nz, ++i) {
              model->offsets[i] = {2.0f * nx * size[0], 2.0f * ny * size[1],
                                   2.0f * nz * size[2]};
              const double amp = PowerOf(b[0], nx - qx) * PowerOf(b[1], nx) *
                                 PowerOf(b[2], ny - qy) * PowerOf(b[3], ny) *
                                 PowerOf(b[4], nz - qz) * PowerOf(b[5], nz) /
                                 (4.0 * room_model_internal::kPi);
              model->amplitudes[i] = static_cast<float>(amp);
            }
          }
        }
      }
    }
  }
  return model;
}

void room_model_free(RoomModel* model) {
  if (model == nullptr)
    return;
  free(model->offsets);
  free(model->amplitudes);
  free(model);
}

void room_model_render_ear(const RoomModel* model,
                           RoomVec3 source,
                           RoomVec3 ear,
                           float* h,
                           size_t n) {
  if (h == nullptr)
    return;
  memset(h, 0, sizeof(float) * n);
  if (model == nullptr)
    return;
  const double per_metre = model->sample_rate * 0.002941176;
  const int32_t per_z = 2 * model->max_order[2] + 1;
  const int32_t per_y = (2 * model->max_order[1] + 1) * per_z;
  const int32_t per_x = (2 * model->max_order[0] + 1) * per_y;
  for (int32_t i = 0; i < model->image_count; ++i) {
    // The image's q values follow from its place in the list.
    const int32_t q = i / per_x;
    const int qx = (q >> 2) & 1, qy = (q >> 1) & 1, qz = q & 1;
    const RoomVec3& off = model->offsets[i];
    const double dx = (qx ? source.x + ear.x : source.x - ear.x) + off.x;
    const double dy = (qy ? source.y + ear.y : source.y - ear.y) + off.y;
    const double dz = (qz ? source.z + ear.z : source.z - ear.z) + off.z;
    const double d = sqrt(dx * dx + dy * dy + dz * dz);
    const double k = round(d * per_metre);
    if (d > 0.0 && k >= 0.0 && k < static_cast<double>(n))
      h[static_cast<size_t>(k)] += static_cast<float>(model->amplitudes[i] / d);
  }
}

void room_model_render_ears(const RoomModel* model,
                            RoomVec3 source,
                            RoomVec3 listener,
                            float* first,
                            float* second,
                            size_t n,
                            float head_turn) {
  constexpr double kRad = 0.017453292519943295;
  const double phi = atan2(static_cast<double>(source.y) - listener.y,
                           static_cast<double>(source.x) - listener.x);
  const double turn = head_turn * kRad;
  const double up = phi + turn + 90.0 * kRad;
  const double down = phi + turn - 90.0 * kRad;
  const RoomVec3 ear1 = {
      static_cast<float>(listener.x + kRoomEarOffset * cos(up)),
      static_cast<float>(listener.y + kRoomEarOffset * sin(up)), listener.z};
  const RoomVec3 ear2 = {
      static_cast<float>(listener.x + kRoomEarOffset * cos(down)),
      static_cast<float>(listener.y + kRoomEarOffset * sin(down)), listener.z};
  room_model_render_ear(model, source, ear1, first, n);
  room_model_render_ear(model, source, ear2, second, n);
}

void response_pair_trim_normalize(float* a, float* b, size_t n) {
  if (a == nullptr || b == nullptr || n == 0)
    return;
  size_t first_a = 0, first_b = 0;
  while (first_a < n && a[first_a] == 0.0f)
    ++first_a;
  while (first_b < n && b[first_b] == 0.0f)
    ++first_b;
  const size_t m = first_a < first_b ? first_a : first_b;
  if (m > 0 && m < n) {
    memmove(a, a + m, sizeof(float) * (n - m));
    memmove(b, b + m, sizeof(float) * (n - m));
    memset(a + (n - m), 0, sizeof(float) * m);
    memset(b + (n - m), 0, sizeof(float) * m);
  }
  double ea = 0.0, eb = 0.0;
  for (size_t i = 0; i < n; ++i) {
    ea += static_cast<double>(a[i]) * a[i];
    eb += static_cast<double>(b[i]) * b[i];
  }
  const double norm = sqrt(ea > eb ? ea : eb);
  if (!(norm > 0.0) || !isfinite(norm))
    return;
  const double scale = 1.0 / norm;
  for (size_t i = 0; i < n; ++i) {
    a[i] = static_cast<float>(a[i] * scale);
    b[i] = static_cast<float>(b[i] * scale);
  }
}

SparseTapList* sparse_tap_list_create(int32_t capacity) {
  if (capacity < 0)
    return nullptr;
  SparseTapList* list =
      static_cast<SparseTapList*>(calloc(1, sizeof(SparseTapList)));
  if (list == nullptr)
    return nullptr;
  const size_t n = capacity > 0 ? static_cast<size_t>(capacity) : 1;
  list->delays = static_cast<int32_t*>(calloc(n, sizeof(int32_t)));
  list->gains = static_cast<float*>(calloc(n, sizeof(float)));
  if (list->delays == nullptr || list->gains == nullptr) {
    sparse_tap_list_free(list);
    return nullptr;
  }
  list->capacity = capacity;
  return list;
}

void sparse_tap_list_free(SparseTapList* list) {
  if (list == nullptr)
    return;
  free(list->delays);
  free(list->gains);
  free(list);
}

void sparse_tap_list_clear(SparseTapList* list) {
  if (list != nullptr)
    list->count = 0;
}

void sparse_tap_list_push(SparseTapList* list, int32_t delay, float gain) {
  if (list == nullptr || sparse_tap_list_full(list))
    return;
  list->delays[list->count] = delay;
  list->gains[list->count] = gain;
  ++list->count;
}

bool sparse_tap_list_full(const SparseTapList* list) {
  return list == nullptr || list->count >= list->capacity;
}

void sparse_taps_extract(const float* h,
                         size_t n,
                         SparseTapList* list,
                         float threshold) {
  sparse_tap_list_clear(list);
  if (h == nullptr || list == nullptr)
    return;
  for (size_t i = 0; i < n && !sparse_tap_list_full(list); ++i) {
    if (fabsf(h[i]) > threshold)
      sparse_tap_list_push(list, static_cast<int32_t>(i), h[i]);
  }
}

}  // namespace nbr
