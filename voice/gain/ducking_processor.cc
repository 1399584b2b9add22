#include "voice/gain/ducking_processor.h"

#include <algorithm>
#include <cmath>

namespace nbr {

DuckingProcessor::Params DuckingProcessor::GetParams() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return params_;
}

void DuckingProcessor::SetParams(const Params& params) {
  std::lock_guard<std::mutex> lock(mutex_);
  params_ = params;
}

void DuckingProcessor::Process(NBRAudioFrame* accompaniment,
                               const NBRAudioFrame& speech) {
  if (accompaniment == nullptr || accompaniment->data() == nullptr ||
      speech.data() == nullptr) {
    return;
  }
  Params params;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    params = params_;
  }
  const size_t channels = std::max<size_t>(1, speech.num_channels());
  const size_t spc = speech.samples_per_channel();
  if (spc == 0)
    return;
  double sum = 0;
  const int16_t* s = speech.data();
  for (size_t i = 0; i < spc; ++i) {
    double mean = 0;
    for (size_t c = 0; c < channels; ++c)
      mean += s[i * channels + c];
    mean /= static_cast<double>(channels);
    sum += mean * mean;
  }
  const double rms = std::sqrt(sum / static_cast<double>(spc)) / 32768.0;
  const double level_db = rms > 0 ? 20.0 * std::log10(rms) : -200.0;
  if (level_db <= params[0])
    return;
  const float gain = std::pow(10.0f, params[1] / 20.0f);
  const size_t count =
      accompaniment->samples_per_channel() * accompaniment->num_channels();
  int16_t* a = accompaniment->mutable_data();
  for (size_t i = 0; i < count; ++i)
    a[i] = static_cast<int16_t>(a[i] * gain);
}

}  // namespace nbr
