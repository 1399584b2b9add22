// Processor state documents and settings texts, which graph files and texts
// carry: the gain-and-pan processor's state reader, settings by name, and the
// factory's settings build. Exceptions are refusals; a refused document leaves
// the processor's parameters as they were, no value is ever NaN, and an
// accepted state is written back and read again.
#include <stddef.h>
#include <stdint.h>

#include <cmath>
#include <exception>
#include <string>
#include <vector>

#include "effects/music_dsp/processors/gain_processors.h"
#include "effects/music_dsp/processors/processor_factory.h"

namespace {

namespace Core = Melodan::VuzezAVO::Core;
namespace Processors = Melodan::VuzezAVO::Processors;

void check(bool condition) {
  if (!condition) {
    __builtin_trap();
  }
}

void checkValues(Processors::IProcessor& processor) {
  for (const Processors::Parameter& parameter : processor.getParameters()) {
    const float value = parameter.getNormalisedValue();
    check(!std::isnan(value) && value >= 0.0f && value <= 1.0f);
  }
}

void readState(const Core::StateData& octets) {
  Processors::GainAndPanProcessor processor(false, -3.0f, 0.25f);
  if (processor.setState(octets)) {
    const Core::StateData written = processor.getState();
    Processors::GainAndPanProcessor again(false, 0.0f, 0.0f);
    check(again.setState(written));
  }
  checkValues(processor);
}

void applySettings(const std::string& text) {
  Processors::GainAndPanProcessor processor(false, 0.0f, 0.0f);
  const Core::StateData before = processor.getState();
  try {
    Processors::applyParameterSettings(processor, text);
  } catch (const std::exception&) {
    check(processor.getState() == before);
  }
  checkValues(processor);
}

void buildFromSettings(const std::string& text) {
  for (const char* name : {"Gain", "GainAndPan"}) {
    try {
      const auto processor = Processors::ProcessorFactory::build(
          std::string(name), text, std::vector<std::string>{});
      check(processor != nullptr);
      checkValues(*processor);
    } catch (const std::exception&) {
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Core::StateData octets(data, data + size);
  const std::string text(reinterpret_cast<const char*>(data), size);
  readState(octets);
  applySettings(text);
  buildFromSettings(text);
  return 0;
}
