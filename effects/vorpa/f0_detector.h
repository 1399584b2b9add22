// The f0 extractor: estimates the fundamental frequency of the first
// channel of each block and hands the estimates out as kind-2 features (Hz,
// -1 for an unvoiced frame), one per 20 ms analysis frame; the pair stamped
// with a frame's time carries the decision made after that frame, which
// describes the frame three hops earlier. It owns the parameters "f0_max"
// (default 45) and "f0_min" (default 650) -- the defaults look swapped, but
// the values are only stored in the tracker and read back; the analysis
// range is fixed by the detector.
//
// Threads: `process` is the producer and `getFeatures`/`reset` the consumer
// of a lock-free result queue, so one thread may process while another
// reads features. `setParameter`, `setSampleRate` and `reset` rebuild the
// tracker and must not overlap `process`; the caller serialises them.
// Failures: the constructor, `setSampleRate`, `setParameter` and `reset`
// raise std::logic_error for a sample rate the detector does not allow
// (after a rebuild has failed there is no tracker and `process` returns
// -1); `setParameter` raises std::invalid_argument "Value out of range".
#ifndef EFFECTS_VORPA_F0_DETECTOR_H_
#define EFFECTS_VORPA_F0_DETECTOR_H_

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "effects/vorpa/extractor.h"
#include "effects/vorpa/extractor_parameters.h"
#include "effects/vorpa/pitch_tracker.h"
#include "effects/vorpa/result_queue.h"

namespace Vorpa {

class F0DetectorX : public Extractor {
 public:
  explicit F0DetectorX(int32_t sampleRate);
  ~F0DetectorX() override;

  // Analyses channel 0 of the first buffer (its samples read as one run);
  // -1 without a tracker or a buffer, else the sample count.
  int32_t process(const std::vector<NamedAudioBuffer>& buffers) override;
  // Rebuilds the tracker and drops every queued result.
  void reset() override;
  void setParameter(const std::string& name, float value) override;
  void setParameterText(const std::string&, const std::string&) override {}
  std::string getParameterText(const std::string& name) const override;
  std::unordered_map<std::string, std::string> getParameterValues()
      const override;
  std::vector<ParameterInfo> getParameterInfos() const override;
  int32_t getPreferredBlockSize() const override { return 0; }
  void setSampleRate(int32_t rate) override;
  int32_t getSampleRate() const override;
  // Drains the results queued so far; no entry at all when none waits.
  FeatureSet getFeatures() override;
  FeatureSet getExtraFeatures() override { return FeatureSet(); }
  std::vector<FeatureDescriptor> getFeatureDescriptors() const override;
  int32_t getPreferredStepSize() const override { return 0; }
  std::string getModelName() const override { return std::string(); }
  int32_t getModelVersion() const override { return 0; }
  int32_t setDataBlock(const void*, uint32_t) override { return 0; }
  std::string getModelPrefix() const override { return std::string(); }

  // Tests: the tracker's stored range; false without a tracker.
  bool trackerRange(float* f0Minimum, float* f0Maximum) const;

  class Impl;

 private:
  ExtractorParameters parameters_;
  std::shared_ptr<Impl> impl_;
};

}  // namespace Vorpa

#endif  // EFFECTS_VORPA_F0_DETECTOR_H_
