// A small handle around the pitch detector as F0 detection sets it up:
// frames of 2048 samples 20 ms apart, a decision three frames late, results
// in Hz. The functions take the address of the caller's tracker pointer
// (null when there is no tracker) and return a status: 0, -1 without a
// tracker (or, for create, with one already there), 2 when a process call
// completed no frame. `create` raises std::logic_error for a sample rate
// the detector does not allow, leaving the pointer null. One thread at a
// time.
#ifndef EFFECTS_VORPA_PITCH_TRACKER_H_
#define EFFECTS_VORPA_PITCH_TRACKER_H_

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "effects/vorpa/pitch_detector.h"

namespace Vorpa {

struct PitchTracker {
  using ResultList = PitchDetector::ResultList;  // (s, Hz | -1)

  std::unique_ptr<PitchDetector> detector;
  PitchDetectorSettings settings;
  bool outputInHz = true;
  float f0Minimum = 0.0f;  // stored only: the analysis range is fixed
  float f0Maximum = 0.0f;

  static int32_t create(PitchTracker** tracker,
                        int32_t sampleRate,
                        float f0Minimum,
                        float f0Maximum);
  static int32_t destroy(PitchTracker** tracker);
  // A fresh detector from the stored settings.
  static int32_t reset(PitchTracker** tracker);
  // Replaces `out` by one pair per completed frame.
  static int32_t process(PitchTracker** tracker,
                         const float* samples,
                         int64_t count,
                         ResultList* out);
  static int32_t process(PitchTracker** tracker,
                         const std::vector<float>& samples,
                         ResultList* out);
  // Samples / 32767, then as process.
  static int32_t processInt16(PitchTracker** tracker,
                              const int16_t* samples,
                              int64_t count,
                              ResultList* out);
  static int32_t processInt16(PitchTracker** tracker,
                              const std::vector<int16_t>& samples,
                              ResultList* out);
  static int32_t getF0Range(PitchTracker** tracker,
                            float* f0Minimum,
                            float* f0Maximum);
};

// The F0 detection settings at a sample rate (hop 20 ms, rounded).
PitchDetectorSettings f0DetectionSettings(int32_t sampleRate);
// 440 * 2^((m - 69) / 12) in double, as float.
float midiToHz(float midi);

}  // namespace Vorpa

#endif  // EFFECTS_VORPA_PITCH_TRACKER_H_
