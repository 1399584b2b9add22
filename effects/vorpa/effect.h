// The Vorpa offline effect interface: an effect made by name for a sample
// rate and channel count that processes a list of named buffers in place.
// What setValuePair and setDataBlock mean is each effect's own business.
#ifndef EFFECTS_VORPA_EFFECT_H_
#define EFFECTS_VORPA_EFFECT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "effects/vorpa/named_audio_buffer.h"

namespace Vorpa {

class Effect {
 public:
  virtual ~Effect() = default;
  virtual std::string getName() const = 0;
  virtual void setParameter(const std::string& name, float value) = 0;
  virtual void process(std::vector<NamedAudioBuffer>& buffers) = 0;
  virtual void setValuePair(uint32_t first, uint32_t second) = 0;
  virtual void setDataBlock(const void* data, uint32_t length) = 0;
};

}  // namespace Vorpa

#endif  // EFFECTS_VORPA_EFFECT_H_
