// The music DSP library's readers of outside documents, on the same octets:
// the state upgrade (with the core 13.0.0 transform), the full bus document,
// the bus list, the channel layout text (as JSON and as plain text), the
// time signature text and the version text. Exceptions are their refusals;
// what they accept must survive being written and read again.
#include <stddef.h>
#include <stdint.h>

#include <exception>
#include <string>

#include "effects/music_dsp/core/json_utilities.h"
#include "effects/music_dsp/core/state_transforms.h"
#include "effects/music_dsp/core/time_signature.h"
#include "effects/music_dsp/core/version.h"
#include "effects/music_dsp/processors/audio_buses_documents.h"
#include "effects/music_dsp/processors/audio_channels_layout.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Core::StateData octets(data, data + size);
  const std::string text(reinterpret_cast<const char*>(data), size);
  upgradeState(octets);
  readBusDocuments(text);
  readLayout(text);
  readTexts(text);
  return 0;
}
