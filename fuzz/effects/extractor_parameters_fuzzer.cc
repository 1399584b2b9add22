// Extractor parameters as callers hand them in: a property record with a
// name text and a float for the f0 extractor of an effect-core handle, and
// parameter declarations whose default and bound texts are parsed. Octets:
// [0] sample rate choice, [1..4] the float, [5] flags (bit 0: record id 601,
// bit 1: property type 250, bit 2: no data), then the name; a '\n' splits
// off default, minimum and maximum texts for a declared parameter. Every
// refusal is a result code or a caught exception; a block is processed and
// its features read and released after each setting.
#include <stddef.h>
#include <stdint.h>

#include <cmath>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "effects/peltra_interface/src/capi/extractor.h"
#include "effects/peltra_interface/src/capi/peltra_core.h"
#include "effects/vorpa/extractor_parameters.h"

namespace {

void check(bool condition) {
  if (!condition) {
    __builtin_trap();
  }
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> parts(1);
  for (char c : text) {
    if (c == '\n')
      parts.emplace_back();
    else
      parts.back() += c;
  }
  return parts;
}

void fuzzDeclarations(const std::vector<std::string>& texts, float value) {
  Vorpa::ExtractorParameters parameters;
  for (int32_t type = 0; type <= 2; ++type) {
    const std::string name = texts[0] + std::to_string(type);
    Vorpa::ParameterInfo info{name,
                              type,
                              texts.size() > 1 ? texts[1] : "",
                              texts.size() > 2 ? texts[2] : "",
                              texts.size() > 3 ? texts[3] : "",
                              "",
                              ""};
    try {
      parameters.declare(info);
    } catch (const std::invalid_argument&) {
      check(!parameters.isDeclared(name));
      continue;
    }
    check(parameters.isDeclared(name));
    try {
      parameters.setFromFloat(name, value);
    } catch (const std::exception&) {
    }
    try {
      parameters.getText(name);
      parameters.getFloat(name);
    } catch (const std::exception&) {
    }
  }
  try {
    // A text parameter offered a float holds a float now: a bad cast.
    parameters.getValues();
  } catch (const std::exception&) {
  }
  check(parameters.getInfos().size() <= 3);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6)
    return 0;
  static const int32_t kRates[] = {16000, 22050, 24000, 32000,
                                   44100, 48000, 8000,  96000};
  const int32_t rate = kRates[data[0] % 8];
  float value;
  std::memcpy(&value, data + 1, sizeof(value));
  const uint8_t flags = data[5];
  const std::string text(reinterpret_cast<const char*>(data + 6), size - 6);
  const std::vector<std::string> texts = splitLines(text);

  fuzzDeclarations(texts, value);

  void* field = nullptr;
  const int32_t created = peltra::createExtractor(&field, 200, rate, 1);
  check((created == 0) == (field != nullptr));
  if (field == nullptr)
    return 0;
  auto* extractor = static_cast<peltra::PeltraCoreExtractorRef>(field);
  const std::string name = texts[0];  // NUL-terminated copy
  peltra::PeltraCoreExtractorParameter parameter{name.c_str(), 0, value};
  peltra::PeltraCoreProperty property{
      (flags & 2) ? peltra::kPeltraCoreTagFeatureSet
                  : peltra::kPeltraCoreTagExtractorParameter,
      (flags & 1) ? peltra::PeltraCorePropertyId_ExtractorReserved
                  : peltra::PeltraCorePropertyId_ExtractorParameter,
      0, (flags & 4) ? nullptr : &parameter, sizeof(parameter)};
  const int32_t set = peltra::setExtractorParameter(extractor, &property);
  check(set == 0 || set == peltra::kPeltraCoreErrorMissingOrInvalid ||
        set == peltra::kPeltraCoreErrorSettingRefused);

  std::vector<float> samples(2048 + 960);
  for (size_t i = 0; i < samples.size(); ++i) {
    samples[i] = std::isfinite(value) ? std::sin(0.05f * i) * 0.5f : value;
  }
  float* channel = samples.data();
  peltra::PeltraCoreAudioBuffer buffer{1, static_cast<uint32_t>(samples.size()),
                                       0, &channel};
  peltra::PeltraCoreBlock block{peltra::kPeltraCoreBlockAudioBuffer, 1,
                                &buffer};
  check(peltra::processExtractor(extractor, &block) == 0);
  peltra::PeltraCoreFeatureSet features{0, nullptr};
  check(peltra::getExtractorFeatures(extractor, &features) == 0);
  for (int32_t f = 0; f < features.featureCount; ++f) {
    check(features.features[f].featureId == 403);
    for (int32_t k = 0; k < features.features[f].frameCount; ++k)
      check(features.features[f].frames[k].valueCount == 1);
  }
  peltra::releaseFeatureSet(&features);
  check(peltra::destroyExtractor(extractor) == 0);
  return 0;
}
