#include "voice/signal/channel_remix.h"

#include <math.h>

namespace nbr {

namespace {

int16_t RemixFloatSampleTo16(float x) {
  if (x < -32767.5f)
    return -32768;
  if (x > 32766.5f)
    return 32767;
  return static_cast<int16_t>(floor(static_cast<double>(x) + 0.5));
}

// Copies each frame's samples from the last frame backwards; `convert`
// turns one source sample into int16.
template <typename T, typename Convert>
size_t RemixUpmixFrames(const T* source,
                        size_t in_channels,
                        int16_t* destination,
                        size_t out_channels,
                        size_t frames,
                        Convert convert) {
  for (size_t f = frames; f-- > 0;) {
    const T* in = source + f * in_channels;
    int16_t* out = destination + f * out_channels;
    for (size_t c = 0; c < in_channels; ++c)
      out[c] = convert(in[c]);
    size_t silent_from = in_channels;
    if (in_channels == 1) {
      out[1] = convert(in[0]);
      silent_from = 2;
    }
    for (size_t c = silent_from; c < out_channels; ++c)
      out[c] = 0;
  }
  return frames * out_channels;
}

}  // namespace

size_t RemixUpmix16(const int16_t* source,
                    size_t in_channels,
                    int16_t* destination,
                    size_t out_channels,
                    size_t frames) {
  if (source == nullptr || destination == nullptr || frames == 0 ||
      in_channels == 0 || in_channels >= out_channels) {
    return 0;
  }
  return RemixUpmixFrames(source, in_channels, destination, out_channels,
                          frames, [](int16_t v) { return v; });
}

size_t RemixUpmixFloatTo16(const float* source,
                           size_t in_channels,
                           int16_t* destination,
                           size_t out_channels,
                           size_t frames) {
  if (source == nullptr || destination == nullptr || frames == 0 ||
      in_channels == 0 || in_channels > out_channels) {
    return 0;
  }
  // Equal counts convert only; mono to mono writes the one channel.
  if (in_channels == out_channels) {
    for (size_t i = frames * in_channels; i-- > 0;)
      destination[i] = RemixFloatSampleTo16(source[i]);
    return frames * out_channels;
  }
  return RemixUpmixFrames(source, in_channels, destination, out_channels,
                          frames, RemixFloatSampleTo16);
}

void RemixStereoToMono16(const int16_t* source,
                         size_t frames,
                         int16_t* destination,
                         bool left_only) {
  if (source == nullptr || destination == nullptr)
    return;
  for (size_t i = 0; i < frames; ++i) {
    const int32_t left = source[2 * i];
    destination[i] = static_cast<int16_t>(
        left_only ? left : (left + source[2 * i + 1]) >> 1);
  }
}

void RemixStereoToMonoFloat(const float* source,
                            size_t frames,
                            float* destination,
                            bool left_only) {
  if (source == nullptr || destination == nullptr)
    return;
  for (size_t i = 0; i < frames; ++i) {
    destination[i] =
        left_only ? source[2 * i] : (source[2 * i] + source[2 * i + 1]) * 0.5f;
  }
}

void RemixQuadToStereo16(const int16_t* source,
                         size_t frames,
                         int16_t* destination) {
  if (source == nullptr || destination == nullptr)
    return;
  for (size_t i = 0; i < frames; ++i) {
    const int16_t* s = source + 4 * i;
    const int32_t front = (static_cast<int32_t>(s[0]) + s[1]) >> 1;
    const int32_t back = (static_cast<int32_t>(s[2]) + s[3]) >> 1;
    destination[2 * i] = static_cast<int16_t>(front);
    destination[2 * i + 1] = static_cast<int16_t>(back);
  }
}

void RemixQuadToStereoFloat(const float* source,
                            size_t frames,
                            float* destination) {
  if (source == nullptr || destination == nullptr)
    return;
  for (size_t i = 0; i < frames; ++i) {
    const float* s = source + 4 * i;
    const float front = (s[0] + s[1]) * 0.5f;
    const float back = (s[2] + s[3]) * 0.5f;
    destination[2 * i] = front;
    destination[2 * i + 1] = back;
  }
}

void RemixQuadToMono16(const int16_t* source,
                       size_t frames,
                       int16_t* destination) {
  if (source == nullptr || destination == nullptr)
    return;
  for (size_t i = 0; i < frames; ++i) {
    const int16_t* s = source + 4 * i;
    const int32_t sum = static_cast<int32_t>(s[0]) + s[1] + s[2] + s[3];
    destination[i] = static_cast<int16_t>(sum >> 2);
  }
}

void RemixQuadToMonoFloat(const float* source,
                          size_t frames,
                          float* destination) {
  if (source == nullptr || destination == nullptr)
    return;
  for (size_t i = 0; i < frames; ++i) {
    const float* s = source + 4 * i;
    destination[i] = (s[0] + s[1] + s[2] + s[3]) * 0.25f;
  }
}

void RemixDownmix16(const int16_t* source,
                    size_t in_channels,
                    size_t frames,
                    size_t out_channels,
                    int16_t* destination,
                    bool left_only) {
  if (in_channels == 2 && out_channels == 1)
    RemixStereoToMono16(source, frames, destination, left_only);
  else if (in_channels == 4 && out_channels == 2)
    RemixQuadToStereo16(source, frames, destination);
  else if (in_channels == 4 && out_channels == 1)
    RemixQuadToMono16(source, frames, destination);
}

void RemixDownmixFloat(const float* source,
                       size_t in_channels,
                       size_t frames,
                       size_t out_channels,
                       float* destination,
                       bool left_only) {
  if (in_channels == 2 && out_channels == 1)
    RemixStereoToMonoFloat(source, frames, destination, left_only);
  else if (in_channels == 4 && out_channels == 2)
    RemixQuadToStereoFloat(source, frames, destination);
  else if (in_channels == 4 && out_channels == 1)
    RemixQuadToMonoFloat(source, frames, destination);
}

void RemixPickChannel16(const int16_t* source,
                        size_t frames,
                        int16_t* destination,
                        size_t index) {
  if (source == nullptr || destination == nullptr || index >= 2)
    return;
  for (size_t i = 0; i < frames; ++i)
    destination[i] = source[2 * i + index];
}

}  // namespace nbr
