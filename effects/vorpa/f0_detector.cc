#include "effects/vorpa/f0_detector.h"

#include <cstdlib>
#include <cstring>

namespace Vorpa {

namespace {

const ParameterInfo kF0Parameters[] = {
    {"f0_max", 0, "45.0", "0", "2000.0", "", ""},
    {"f0_min", 0, "650.0", "0", "2000.0", "", ""},
};

}  // namespace

FeatureEvent FeatureEvent::at(float seconds, std::vector<float> values) {
  FeatureEvent event;
  std::memcpy(&event.time[0], &seconds, sizeof(float));
  event.time[1] = 0;
  event.values = std::move(values);
  return event;
}

float FeatureEvent::seconds() const {
  float value;
  std::memcpy(&value, &time[0], sizeof(float));
  return value;
}

class F0DetectorX::Impl {
 public:
  Impl(int32_t sampleRate, const F0DetectorX* owner)
      : sampleRate(static_cast<uint64_t>(sampleRate)), owner(owner) {
    rebuildTracker(false);
  }
  ~Impl() {
    if (tracker != nullptr && PitchTracker::destroy(&tracker) != 0)
      std::abort();
  }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  // Destroys the tracker (when asked) and makes a new one from the current
  // parameters; a rate the detector refuses leaves no tracker and raises.
  void rebuildTracker(bool destroyFirst) {
    if (destroyFirst)
      PitchTracker::destroy(&tracker);
    const float f0Min = owner->parameters_.getFloat("f0_min");
    const float f0Max = owner->parameters_.getFloat("f0_max");
    PitchTracker::create(&tracker, static_cast<int32_t>(sampleRate), f0Min,
                         f0Max);
  }

  uint64_t sampleRate;
  PitchTracker* tracker = nullptr;
  const F0DetectorX* owner;
  PitchTracker::ResultList lastResults;
  ResultQueue queue{256};
};

F0DetectorX::F0DetectorX(int32_t sampleRate) {
  for (const ParameterInfo& info : kF0Parameters)
    parameters_.declare(info);
  impl_ = std::make_shared<Impl>(sampleRate, this);
  impl_->lastResults.reserve(64);
}

F0DetectorX::~F0DetectorX() = default;

int32_t F0DetectorX::process(const std::vector<NamedAudioBuffer>& buffers) {
  if (impl_->tracker == nullptr || buffers.empty() ||
      buffers.front().buffer() == nullptr ||
      buffers.front().buffer()->getNumChannels() < 1) {
    return -1;
  }
  AudioBuffer& buffer = *buffers.front().buffer();
  const int32_t n = buffer.getNumSamples();
  const float* data = buffer.getChannel(0).samplePointer(0);
  if (PitchTracker::process(&impl_->tracker, data, n, &impl_->lastResults) ==
      -1) {
    return -1;
  }
  for (const auto& result : impl_->lastResults)
    impl_->queue.push(result);
  return n;
}

void F0DetectorX::reset() {
  impl_->queue.clear();
  impl_->lastResults.clear();
  impl_->rebuildTracker(true);
}

void F0DetectorX::setParameter(const std::string& name, float value) {
  parameters_.setFromFloat(name, value);
  impl_->rebuildTracker(true);
}

std::string F0DetectorX::getParameterText(const std::string& name) const {
  return parameters_.getText(name);
}

std::unordered_map<std::string, std::string> F0DetectorX::getParameterValues()
    const {
  return parameters_.getValues();
}

std::vector<ParameterInfo> F0DetectorX::getParameterInfos() const {
  return parameters_.getInfos();
}

void F0DetectorX::setSampleRate(int32_t rate) {
  impl_->sampleRate = static_cast<uint64_t>(rate);
  impl_->rebuildTracker(true);
}

int32_t F0DetectorX::getSampleRate() const {
  return static_cast<int32_t>(impl_->sampleRate);
}

FeatureSet F0DetectorX::getFeatures() {
  FeatureSet features;
  const size_t count = impl_->queue.pending();
  ResultQueue::Pair pair;
  for (size_t i = 0; i < count && impl_->queue.pop(&pair); ++i) {
    features[kFeatureKindF0].push_back(
        FeatureEvent::at(pair.first, {pair.second}));
  }
  return features;
}

std::vector<FeatureDescriptor> F0DetectorX::getFeatureDescriptors() const {
  return {FeatureDescriptor{kFeatureKindF0,
                            static_cast<int64_t>(impl_->sampleRate), "", "f0"}};
}

bool F0DetectorX::trackerRange(float* f0Minimum, float* f0Maximum) const {
  PitchTracker* tracker = impl_->tracker;
  return PitchTracker::getF0Range(&tracker, f0Minimum, f0Maximum) == 0;
}

}  // namespace Vorpa
