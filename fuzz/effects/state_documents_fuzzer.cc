// The music DSP library's readers of outside documents, on the same octets:
// the state upgrade (with the core 13.0.0 transform), the full bus document,
// the bus list, the channel layout text (as JSON and as plain text), the
// time signature text, the version text and the state documents of the
// signal processors. Exceptions (and a false setState) are their refusals;
// what they accept must survive being written and read again (processor
// values within rounding), and a
// processor that took a state renders finite audio from finite input.
#include <stddef.h>
#include <stdint.h>

#include <cmath>
#include <exception>
#include <functional>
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Core::StateData octets(data, data + size);
  const std::string text(reinterpret_cast<const char*>(data), size);
  upgradeState(octets);
  readBusDocuments(text);
  readLayout(text);
  readTexts(text);
  setProcessorStates(octets);
  return 0;
}
