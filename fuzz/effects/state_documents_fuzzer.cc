// The music DSP library's readers of outside documents, on the same octets:
// the state upgrade (with the core 13.0.0 transform), the full bus document,
// the bus list, the channel layout text (as JSON and as plain text), the
// time signature text, the version text and the state documents of the
// signal processors. Exceptions (and a false setState) are their refusals;
// what they accept must survive being written and read again (processor
// values within rounding), and a processor that took a state renders finite
// audio from finite input.
//
// The same octets are also the stored state of the limiter, mixer (both
// formats), parameter change transform, reverb, through, pitch shifter and
// vibrato processors and their build settings at the factory. A processor that
// accepts them renders a few blocks of noise under parameter changes drawn
// from the octets (NaN, infinities and values outside 0..1 included) and a
// non-finite input sample; its output must stay finite.
#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "effects/music_dsp/core/json_utilities.h"
#include "effects/music_dsp/core/state_transforms.h"
#include "effects/music_dsp/core/time_signature.h"
#include "effects/music_dsp/core/version.h"
#include "effects/music_dsp/processors/audio_buses_documents.h"
#include "effects/music_dsp/processors/audio_channels_layout.h"
#include "effects/music_dsp/processors/delay_processors.h"
#include "effects/music_dsp/processors/dynamics_processors.h"
#include "effects/music_dsp/processors/filter_processors.h"
#include "effects/music_dsp/processors/filterbank_vocoder_processor.h"
#include "effects/music_dsp/processors/processor_factory.h"

namespace {

namespace Core = Melodan::VuzezAVO::Core;
namespace Processors = Melodan::VuzezAVO::Processors;

void check(bool condition) {
  if (!condition) {
    __builtin_trap();
  }
}

void upgradeState(const Core::StateData& octets) {
  Core::StateTransformList list;
  Core::addStateTransform(
      list, "13.0.0", Core::StateTransforms::updateNonParametersFormatToV13());
  try {
    const Core::StateData upgraded =
        Core::applyStateTransformsToOctets(list, octets);
    // The result is a current document: upgrading it again changes nothing.
    check(Core::applyStateTransformsToOctets(list, upgraded) == upgraded);
  } catch (const std::exception&) {
  }
}

void readBusDocuments(const std::string& text) {
  try {
    const Processors::AudioBuses buses =
        Processors::parseAudioBusesDocument(text);
    const Processors::AudioBuses again = Processors::parseAudioBusesDocument(
        Core::jsonToText(Processors::writeAudioBusesDocument(buses)));
    check(again.getActiveConfiguration() == buses.getActiveConfiguration());
  } catch (const std::exception&) {
  }
  try {
    const Processors::AudioBuses buses = Processors::parseAudioBusesList(text);
    const std::string written =
        Processors::writeAudioBusesList(buses.getDescription());
    check(Processors::writeAudioBusesList(
              Processors::parseAudioBusesList(written).getDescription()) ==
          written);
  } catch (const std::exception&) {
  }
}

void readLayout(const std::string& text) {
  try {
    const Processors::AudioChannelsLayout layout =
        Core::parseJsonStrict(text).get<Processors::AudioChannelsLayout>();
    check(Processors::audioChannelsLayoutFromText(
              Processors::audioChannelsLayoutToText(layout)) == layout);
  } catch (const std::exception&) {
  }
  try {
    const Processors::AudioChannelsLayout layout =
        Processors::audioChannelsLayoutFromText(text);
    check(layout.getNumChannels() <= 72);
  } catch (const std::exception&) {
  }
}

void readTexts(const std::string& text) {
  try {
    const Core::TimeSignature signature(text);
    check(Core::isPowerOfTwo(signature.getDenominator()));
    check(Core::TimeSignature(signature.toString()) == signature);
  } catch (const std::exception&) {
  }
  try {
    const Core::Version version = Core::Version::parse(text);
    check(Core::Version::parse(Core::Version::toString(version)) == version);
  } catch (const std::exception&) {
  }
}

using ProcessorMaker = std::function<std::unique_ptr<Processors::IProcessor>()>;

const std::vector<ProcessorMaker>& processorMakers() {
  static const std::vector<ProcessorMaker> makers = {
      [] { return std::make_unique<Processors::CompressorProcessor>(); },
      [] { return std::make_unique<Processors::GateProcessor>(5.0f, 100.0f); },
      [] { return std::make_unique<Processors::ChorusProcessor>(); },
      [] { return std::make_unique<Processors::EchoProcessor>(true); },
      [] { return std::make_unique<Processors::FilterProcessor>(0); },
      [] { return std::make_unique<Processors::EqualiserProcessor>(); },
      [] {
        return std::make_unique<
            Processors::NonInteractive::FilterbankVocoderProcessor>();
      },
  };
  return makers;
}

// A block of every input channel the processor's buses name, with a few
// samples of a finite signal.
void rendersFinite(Processors::IProcessor& processor) {
  constexpr int32_t kSamples = 32;
  const int32_t inputs =
      Processors::getTotalNumInputChannels(processor.getAudioBuses());
  const int32_t outputs =
      Processors::getTotalNumOutputChannels(processor.getAudioBuses());
  Core::Block input(inputs, kSamples);
  Core::Block output(outputs, kSamples);
  for (int32_t c = 0; c < inputs; ++c) {
    for (int32_t i = 0; i < kSamples; ++i) {
      input.audio.getArrayOfChannels()[c][i] = (i % 7 == 0) ? 0.9f : -0.1f;
    }
  }
  processor.prepare(kSamples, 48000.0);
  processor.process(input, output);
  for (int32_t c = 0; c < outputs; ++c) {
    for (int32_t i = 0; i < kSamples; ++i) {
      check(std::isfinite(output.audio.getSample(c, i)));
    }
  }
}

void setProcessorStates(const Core::StateData& octets) {
  for (const ProcessorMaker& make : processorMakers()) {
    const std::unique_ptr<Processors::IProcessor> processor = make();
    if (!processor->setState(octets)) {
      continue;
    }
    const Core::StateData written = processor->getState();
    const std::unique_ptr<Processors::IProcessor> again = make();
    check(again->setState(written));
    // Values pass through their scaling laws and text, so a round trip may
    // move a value by rounding, never further.
    Processors::Parameters& mine = processor->getParameters();
    Processors::Parameters& theirs = again->getParameters();
    check(mine.size() == theirs.size());
    for (size_t k = 0; k < mine.size(); ++k) {
      const int32_t index = static_cast<int32_t>(k);
      check(std::fabs(mine.at(index).getNormalisedValue() -
                      theirs.at(index).getNormalisedValue()) <= 1e-4f);
    }
    rendersFinite(*processor);
  }
}

const char* const kProcessorNames[] = {
    "Limiter", "Mixer",   "ParameterChangeTransform",
    "Reverb",  "Through", "TimeDomainPitchShifter",
    "Vibrato"};

// A small generator seeded from the octets, so every input replays alike.
class Draws {
 public:
  explicit Draws(const Core::StateData& octets) {
    for (uint8_t octet : octets) {
      state_ = (state_ ^ octet) * 1099511628211ull;
    }
  }
  uint32_t next() {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state_ >> 33);
  }
  float noise() { return static_cast<float>(next() % 2001) / 1000.0f - 1.0f; }
  float parameterValue() {
    switch (next() % 8) {
      case 0:
        return std::numeric_limits<float>::quiet_NaN();
      case 1:
        return std::numeric_limits<float>::infinity();
      case 2:
        return -2.0f;
      case 3:
        return 3.0f;
      default:
        return static_cast<float>(next() % 1001) / 1000.0f;
    }
  }

 private:
  uint64_t state_ = 14695981039346656037ull;
};

bool engineProcessor(const std::string& name) {
  return name == "Limiter" || name == "Reverb" ||
         name == "TimeDomainPitchShifter" || name == "Vibrato";
}

bool bypassed(Processors::IProcessor& processor) {
  const Processors::Parameter* bypass =
      Processors::findParameterByName(processor, "Bypass");
  return bypass != nullptr && bypass->getBoolValue();
}

// A few blocks of noise; every block's output must be finite, except that a
// bypass copies a non-finite input sample as it is.
void render(Processors::IProcessor& processor, Draws& draws) {
  constexpr int32_t kFrames = 128;
  const int32_t inputs =
      std::min<int32_t>(16, std::max(1, Processors::getTotalNumInputChannels(
                                            processor.getAudioBuses())));
  const int32_t outputs =
      std::min<int32_t>(16, std::max(1, Processors::getTotalNumOutputChannels(
                                            processor.getAudioBuses())));
  processor.prepare(kFrames, draws.next() % 2 == 0 ? 48000.0 : 16000.0);
  Core::Block input(inputs, kFrames);
  Core::Block output(outputs, kFrames);
  const int32_t numParameters =
      static_cast<int32_t>(processor.getParameters().size());
  for (int32_t block = 0; block < 6; ++block) {
    input.parameterChanges.clear();
    output.clear();
    for (int32_t c = 0; c < inputs; ++c) {
      float* samples = input.audio.getArrayOfChannels()[c];
      for (int32_t i = 0; i < kFrames; ++i) {
        samples[i] = draws.noise();
      }
    }
    const bool poisoned = engineProcessor(processor.getName()) && block == 2;
    if (poisoned) {
      input.audio.getArrayOfChannels()[0][draws.next() % kFrames] =
          std::numeric_limits<float>::quiet_NaN();
    }
    const int32_t changes = static_cast<int32_t>(draws.next() % 4);
    for (int32_t k = 0; k < changes; ++k) {
      const int32_t index =
          static_cast<int32_t>(draws.next() % (numParameters + 2)) - 1;
      input.parameterChanges.addParameterChange(
          index, {static_cast<double>(draws.next() % kFrames),
                  draws.parameterValue()});
    }
    processor.process(input, output);
    if (poisoned && bypassed(processor)) {
      continue;
    }
    for (int32_t c = 0; c < outputs; ++c) {
      const float* samples = output.audio.getArrayOfChannels()[c];
      for (int32_t i = 0; i < kFrames; ++i) {
        check(std::isfinite(samples[i]));
      }
    }
  }
}

void runProcessors(const Core::StateData& octets, const std::string& text) {
  Draws draws(octets);
  const std::vector<std::string> noPaths;
  for (const char* name : kProcessorNames) {
    std::shared_ptr<Processors::IProcessor> processor =
        Processors::ProcessorFactory::defaultConstruct(name, noPaths);
    const Core::StateData before = processor->getState();
    if (processor->setState(octets)) {
      // An accepted state is written as a document the processor accepts.
      const Core::StateData written = processor->getState();
      check(Processors::ProcessorFactory::defaultConstruct(name, noPaths)
                ->setState(written));
      render(*processor, draws);
    } else {
      // A refused state leaves the processor as it was.
      check(processor->getState() == before);
    }
    try {
      std::shared_ptr<Processors::IProcessor> built =
          Processors::ProcessorFactory::build(std::string(name), text, noPaths);
      check(built != nullptr);
      render(*built, draws);
    } catch (const std::exception&) {
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Core::StateData octets(data, data + size);
  const std::string text(reinterpret_cast<const char*>(data), size);
  upgradeState(octets);
  readBusDocuments(text);
  readLayout(text);
  readTexts(text);
  setProcessorStates(octets);
  runProcessors(octets, text);
  return 0;
}
