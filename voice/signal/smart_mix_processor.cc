#include "voice/signal/smart_mix_processor.h"

#include <algorithm>

namespace nbr {

void SmartMixProcessor::set_loudnorm(bool enable) {
  std::lock_guard<std::mutex> lock(mutex_);
  loudnorm_ = enable;
}

bool SmartMixProcessor::loudnorm() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return loudnorm_;
}

void SmartMixProcessor::mix(const std::vector<NBRAudioFrame*>& frames,
                            const std::vector<int32_t>&,
                            NBRAudioFrame* out) {
  if (out == nullptr)
    return;
  std::lock_guard<std::mutex> lock(mutex_);
  const size_t spc = out->samples_per_channel();
  const size_t channels = out->num_channels();
  if (spc == 0 || channels == 0)
    return;
  sum_.assign(spc * channels, 0);
  for (const NBRAudioFrame* frame : frames) {
    if (frame == nullptr || frame->data() == nullptr)
      continue;
    const size_t in_channels = frame->num_channels();
    const size_t n = std::min(spc, frame->samples_per_channel());
    const int16_t* in = frame->data();
    for (size_t i = 0; i < n; ++i) {
      for (size_t c = 0; c < channels; ++c) {
        int32_t v;
        if (in_channels == channels)
          v = in[i * channels + c];
        else if (in_channels == 1)
          v = in[i];
        else  // stereo into mono: the mean of the pair
          v = (in[i * in_channels] + in[i * in_channels + 1]) / 2;
        sum_[i * channels + c] += v;
      }
    }
  }
  out->Reserve(spc * channels * sizeof(int16_t));
  int16_t* dst = out->mutable_data();
  for (size_t i = 0; i < sum_.size(); ++i)
    dst[i] = static_cast<int16_t>(std::min(32767, std::max(-32768, sum_[i])));
}

}  // namespace nbr
