#include "effects/vorpa/effect_factory.h"

#include <exception>

#include "effects/vorpa/f0_detector.h"
#include "effects/vorpa/vorpa_log.h"

namespace Vorpa {

namespace {

std::map<std::string, EffectMakerForTesting>& testEffectMakers() {
  static std::map<std::string, EffectMakerForTesting>* makers =
      new std::map<std::string, EffectMakerForTesting>();
  return *makers;
}

void logFormatRefused() {
  vorpaLog(kVorpaLogError,
           "invalid sample rate or number channel, nullptr will be returned");
}

std::unique_ptr<Extractor> makeF0Extractor(int32_t sampleRate) {
  try {
    return std::make_unique<F0DetectorX>(sampleRate);
  } catch (const std::exception& e) {
    vorpaLog(kVorpaLogError, "create f0 extractor failed: %s", e.what());
  }
  return nullptr;
}

}  // namespace

EffectRegistry& effectRegistry() {
  // Never destroyed: effects may be asked for until the process ends.
  static EffectRegistry* registry = new EffectRegistry();
  return *registry;
}

EffectRegistry::value_type& countEffectUse(EffectRegistry& registry,
                                           const std::string& name) {
  vorpaLog(kVorpaLogInfo, "[vorpa_business_halvane_open] effect name is %s\n",
           name.c_str());
  auto it = registry.find(name);
  if (it != registry.end()) {
    ++it->second;
    return *it;
  }
  return *registry.emplace(name, 1).first;
}

int32_t checkEffectFormat(int32_t sampleRate, int32_t numberChannels) {
  if (sampleRate <= 0) {
    vorpaLog(kVorpaLogError, "invalid sample rate: %d", sampleRate);
    return -10;
  }
  if (sampleRate <= 7999) {
    vorpaLog(kVorpaLogWarning, "sample rate %d is too low, it may be wrong",
             sampleRate);
  }
  if (numberChannels <= 0) {
    vorpaLog(kVorpaLogError, "invalid channels: %d, ", numberChannels);
    return -20;
  }
  if (numberChannels >= 3) {
    vorpaLog(kVorpaLogWarning, "number channel is  %d, it may be wrong",
             numberChannels);
  }
  return 0;
}

std::unique_ptr<Effect> createEffect(EffectRegistry& registry,
                                     const std::string& name,
                                     int32_t sampleRate,
                                     int32_t numberChannels) {
  countEffectUse(registry, name);
  if (checkEffectFormat(sampleRate, numberChannels) != 0) {
    logFormatRefused();
    return nullptr;
  }
  auto maker = testEffectMakers().find(name);
  if (maker != testEffectMakers().end()) {
    try {
      std::unique_ptr<Effect> effect =
          maker->second(sampleRate, numberChannels);
      if (effect)
        return effect;
    } catch (const std::exception& e) {
      vorpaLog(kVorpaLogError, "create effect %s failed: %s", name.c_str(),
               e.what());
      return nullptr;
    }
  }
  vorpaLog(kVorpaLogError, "%s has no matching effect factory", name.c_str());
  return nullptr;
}

std::unique_ptr<Effect> createEffectWithParameters(
    EffectRegistry& registry,
    const std::string& name,
    int32_t sampleRate,
    int32_t numberChannels,
    const std::vector<std::pair<std::string, float>>& parameters) {
  std::unique_ptr<Effect> effect =
      createEffect(registry, name, sampleRate, numberChannels);
  if (effect) {
    for (const auto& parameter : parameters)
      effect->setParameter(parameter.first, parameter.second);
  }
  return effect;
}

std::unique_ptr<Extractor> createExtractorByName(const std::string& name,
                                                 int32_t sampleRate) {
  static const char* const kNames[] = {"onset_detection", "volume_detection",
                                       "f0_detection", "spectrum_display"};
  for (const char* known : kNames) {
    if (name == known) {
      if (name == "f0_detection")
        return makeF0Extractor(sampleRate);
      return nullptr;
    }
  }
  return nullptr;
}

std::unique_ptr<Extractor> createExtractorByIndex(int32_t index,
                                                  int32_t sampleRate,
                                                  int32_t /*numberChannels*/) {
  if (index == 0)
    return makeF0Extractor(sampleRate);
  return nullptr;
}

std::unique_ptr<NonRealtimeDummyFactory> makeDummyFactory() {
  return std::make_unique<NonRealtimeDummyFactory>();
}

void setEffectMakerForTesting(const std::string& name,
                              EffectMakerForTesting maker) {
  if (maker)
    testEffectMakers()[name] = std::move(maker);
  else
    testEffectMakers().erase(name);
}

}  // namespace Vorpa
