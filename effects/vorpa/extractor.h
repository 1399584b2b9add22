// The Vorpa extractor interface: an analyser that consumes named audio
// buffers block by block and hands out what it found as a feature set (a
// map from feature kind to timed events). The effect core drives it through
// process, setParameter, getFeatures, getExtraFeatures and setDataBlock.
// Operations an extractor has nothing for answer 0 or an empty text.
#ifndef EFFECTS_VORPA_EXTRACTOR_H_
#define EFFECTS_VORPA_EXTRACTOR_H_

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "effects/vorpa/extractor_parameters.h"
#include "effects/vorpa/named_audio_buffer.h"

namespace Vorpa {

// One timed result: the time is a 64-bit field whose first 32 bits hold the
// time in seconds as a float and whose other 32 bits are 0.
struct FeatureEvent {
  uint32_t time[2] = {0, 0};
  std::vector<float> values;

  static FeatureEvent at(float seconds, std::vector<float> values);
  float seconds() const;
};

// Feature kind -> events; kind 2 is the fundamental frequency.
using FeatureSet = std::unordered_map<int64_t, std::vector<FeatureEvent>>;
constexpr int64_t kFeatureKindF0 = 2;

struct FeatureDescriptor {
  int64_t kind = 0;
  int64_t sampleRate = 0;
  std::string description;
  std::string name;
};

class Extractor {
 public:
  virtual ~Extractor() = default;

  virtual int32_t process(const std::vector<NamedAudioBuffer>& buffers) = 0;
  virtual void reset() = 0;
  virtual void setParameter(const std::string& name, float value) = 0;
  virtual void setParameterText(const std::string& name,
                                const std::string& text) = 0;
  virtual std::string getParameterText(const std::string& name) const = 0;
  virtual std::unordered_map<std::string, std::string> getParameterValues()
      const = 0;
  virtual std::vector<ParameterInfo> getParameterInfos() const = 0;
  virtual int32_t getPreferredBlockSize() const = 0;
  virtual void setSampleRate(int32_t rate) = 0;
  virtual int32_t getSampleRate() const = 0;
  virtual FeatureSet getFeatures() = 0;
  virtual FeatureSet getExtraFeatures() = 0;
  virtual std::vector<FeatureDescriptor> getFeatureDescriptors() const = 0;
  virtual int32_t getPreferredStepSize() const = 0;
  virtual std::string getModelName() const = 0;
  virtual int32_t getModelVersion() const = 0;
  virtual int32_t setDataBlock(const void* data, uint32_t length) = 0;
  virtual std::string getModelPrefix() const = 0;
  // Prefix, "_", model name, ".model".
  virtual std::string getModelFileName() const {
    return getModelPrefix() + "_" + getModelName() + ".model";
  }
};

}  // namespace Vorpa

#endif  // EFFECTS_VORPA_EXTRACTOR_H_
