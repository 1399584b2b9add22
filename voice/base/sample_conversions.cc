#include "voice/base/sample_conversions.h"

#include <string.h>

namespace nimbra {

namespace {

constexpr float kOneOver32767 = 1.0f / 32767.0f;
constexpr float kOneOver32768 = 1.0f / 32768.0f;

int16_t FloatToS16Sample(float v) {
  if (v != v)
    return 0;
  if (v > 0.0f) {
    return v >= 1.0f ? 32767 : static_cast<int16_t>(v * 32767.0f + 0.5f);
  }
  return v <= -1.0f ? -32768 : static_cast<int16_t>(v * 32768.0f - 0.5f);
}

template <typename T>
void CopySamples(const T* src, size_t count, T* dst) {
  if (src != dst)
    memmove(dst, src, count * sizeof(T));
}

}  // namespace

int16_t FloatS16ToS16Sample(float v) {
  if (v != v)
    return 0;
  if (v > 0.0f)
    return v >= 32766.5f ? 32767 : static_cast<int16_t>(v + 0.5f);
  return v <= -32767.5f ? -32768 : static_cast<int16_t>(v - 0.5f);
}

void FloatToS16(const float* src, size_t count, int16_t* dst) {
  for (size_t i = 0; i < count; ++i)
    dst[i] = FloatToS16Sample(src[i]);
}

void S16ToFloat(const int16_t* src, size_t count, float* dst) {
  for (size_t i = 0; i < count; ++i) {
    const float v = src[i];
    dst[i] = v * (v > 0 ? kOneOver32767 : kOneOver32768);
  }
}

void FloatS16ToS16(const float* src, size_t count, int16_t* dst) {
  for (size_t i = 0; i < count; ++i)
    dst[i] = FloatS16ToS16Sample(src[i]);
}

void FloatToFloatS16(const float* src, size_t count, float* dst) {
  for (size_t i = 0; i < count; ++i) {
    const float v = src[i];
    dst[i] = v * (v > 0 ? 32767.0f : 32768.0f);
  }
}

void FloatS16ToFloat(const float* src, size_t count, float* dst) {
  for (size_t i = 0; i < count; ++i) {
    const float v = src[i];
    dst[i] = v * (v > 0 ? kOneOver32767 : kOneOver32768);
  }
}

void DownmixInterleavedToMono(const int16_t* interleaved,
                              size_t frames,
                              size_t channels,
                              int16_t* dst) {
  if (frames == 0 || channels == 0)
    return;
  if (channels == 1) {
    CopySamples(interleaved, frames, dst);
    return;
  }
  const int32_t divisor = static_cast<int32_t>(channels);
  for (size_t i = 0; i < frames; ++i) {
    int32_t sum = 0;
    for (size_t c = 0; c < channels; ++c)
      sum += interleaved[i * channels + c];
    dst[i] = static_cast<int16_t>(sum / divisor);
  }
}

void DownmixInterleavedToMono(const float* interleaved,
                              size_t frames,
                              size_t channels,
                              float* dst) {
  if (frames == 0 || channels == 0)
    return;
  if (channels == 1) {
    CopySamples(interleaved, frames, dst);
    return;
  }
  const float divisor = static_cast<float>(channels);
  for (size_t i = 0; i < frames; ++i) {
    float sum = 0.0f;
    for (size_t c = 0; c < channels; ++c)
      sum += interleaved[i * channels + c];
    dst[i] = sum / divisor;
  }
}

}  // namespace nimbra
