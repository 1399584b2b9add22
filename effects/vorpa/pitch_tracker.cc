#include "effects/vorpa/pitch_tracker.h"

#include <cmath>

namespace Vorpa {

PitchDetectorSettings f0DetectionSettings(int32_t sampleRate) {
  PitchDetectorSettings settings;
  settings.restartWeight = 1e-7f;
  settings.unvoicedFloor = 1e-10f;
  settings.transitionWidth = 2.1f;
  settings.voicingSwitch = 0.01f;
  settings.trust = 0.9f;
  settings.pitchBins = 200.0f;
  settings.sampleRate = sampleRate;
  settings.history = 3;
  settings.frameSize = 2048;
  const double hop = std::round(static_cast<double>(sampleRate) * 20 / 1000);
  settings.hop = hop > 0 ? static_cast<uint64_t>(hop) : 0;
  settings.fallback = 0;
  settings.lowAmplitudeLevel = 0.0f;
  return settings;
}

float midiToHz(float midi) {
  return static_cast<float>(
      std::exp(static_cast<double>(midi) * 0.05776226504666215 -
               3.9855962882196887 + 6.0867747269123065));
}

int32_t PitchTracker::create(PitchTracker** tracker,
                             int32_t sampleRate,
                             float f0Minimum,
                             float f0Maximum) {
  if (*tracker != nullptr)
    return -1;
  auto made = std::make_unique<PitchTracker>();
  made->settings = f0DetectionSettings(sampleRate);
  made->detector = std::make_unique<PitchDetector>(made->settings);
  made->outputInHz = true;
  made->f0Minimum = f0Minimum;
  made->f0Maximum = f0Maximum;
  *tracker = made.release();
  return 0;
}

int32_t PitchTracker::destroy(PitchTracker** tracker) {
  if (*tracker == nullptr)
    return -1;
  delete *tracker;
  *tracker = nullptr;
  return 0;
}

int32_t PitchTracker::reset(PitchTracker** tracker) {
  if (*tracker == nullptr)
    return -1;
  auto fresh = std::make_unique<PitchDetector>((*tracker)->settings);
  (*tracker)->detector = std::move(fresh);
  return 0;
}

int32_t PitchTracker::process(PitchTracker** tracker,
                              const float* samples,
                              int64_t count,
                              ResultList* out) {
  if (*tracker == nullptr)
    return -1;
  out->clear();
  if (samples == nullptr || count <= 0)
    return 2;
  (*tracker)->detector->process(samples, count, out);
  if (out->empty())
    return 2;
  if ((*tracker)->outputInHz) {
    for (auto& result : *out) {
      if (result.second != -1.0f)
        result.second = midiToHz(result.second);
    }
  }
  return 0;
}

int32_t PitchTracker::process(PitchTracker** tracker,
                              const std::vector<float>& samples,
                              ResultList* out) {
  return process(tracker, samples.data(), static_cast<int64_t>(samples.size()),
                 out);
}

int32_t PitchTracker::processInt16(PitchTracker** tracker,
                                   const int16_t* samples,
                                   int64_t count,
                                   ResultList* out) {
  if (*tracker == nullptr)
    return -1;
  std::vector<float> converted(count > 0 ? static_cast<size_t>(count) : 0);
  for (size_t i = 0; i < converted.size(); ++i)
    converted[i] = int16SampleToFloat(samples[i]);
  return process(tracker, converted, out);
}

int32_t PitchTracker::processInt16(PitchTracker** tracker,
                                   const std::vector<int16_t>& samples,
                                   ResultList* out) {
  return processInt16(tracker, samples.data(),
                      static_cast<int64_t>(samples.size()), out);
}

int32_t PitchTracker::getF0Range(PitchTracker** tracker,
                                 float* f0Minimum,
                                 float* f0Maximum) {
  if (*tracker == nullptr)
    return -1;
  *f0Minimum = (*tracker)->f0Minimum;
  *f0Maximum = (*tracker)->f0Maximum;
  return 0;
}

}  // namespace Vorpa
