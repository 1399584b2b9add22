// Name-based creation of Vorpa effects and extractors. Every effect request
// is counted in the process-wide registry and passes the format checks
// (with their log lines) before a factory is looked for; this system
// registers no effect factory, so every valid request ends with
// "%s has no matching effect factory" and no effect. Extractors, in
// contrast, exist: "f0_detection" (index 0) makes the f0 extractor.
//
// The registry is created once, thread-safely, and then changed without a
// lock: effects are created from one thread at a time. Nothing here raises:
// failures are empty results with a vorpaLog line.
#ifndef EFFECTS_VORPA_EFFECT_FACTORY_H_
#define EFFECTS_VORPA_EFFECT_FACTORY_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "effects/vorpa/effect.h"
#include "effects/vorpa/extractor.h"

namespace Vorpa {

// Effect name -> how often it was asked for (names ordered octet by octet).
using EffectRegistry = std::map<std::string, uint64_t>;

class NonRealtimeEffectFactory {
 public:
  virtual ~NonRealtimeEffectFactory() = default;
  virtual std::unique_ptr<Effect> create() = 0;
};

// Creates no effect.
class NonRealtimeDummyFactory : public NonRealtimeEffectFactory {
 public:
  std::unique_ptr<Effect> create() override { return nullptr; }
};

EffectRegistry& effectRegistry();
// Logs the name (level 4) and counts it; returns its entry.
EffectRegistry::value_type& countEffectUse(EffectRegistry& registry,
                                           const std::string& name);
// 0, -10 for a sample rate of 0 or less, -20 for a channel count of 0 or
// less; warnings for rates of 7999 or less and for 3 or more channels.
int32_t checkEffectFormat(int32_t sampleRate, int32_t numberChannels);
std::unique_ptr<Effect> createEffect(EffectRegistry& registry,
                                     const std::string& name,
                                     int32_t sampleRate,
                                     int32_t numberChannels);
// As createEffect, then each pair through the effect's setParameter; an
// exception from it destroys the effect and continues to the caller.
std::unique_ptr<Effect> createEffectWithParameters(
    EffectRegistry& registry,
    const std::string& name,
    int32_t sampleRate,
    int32_t numberChannels,
    const std::vector<std::pair<std::string, float>>& parameters);
// Null for names other than "f0_detection" and for a rate the f0 extractor
// refuses (logged).
std::unique_ptr<Extractor> createExtractorByName(const std::string& name,
                                                 int32_t sampleRate);
// Index 0 is the f0 extractor; others, and a refused rate, give null.
std::unique_ptr<Extractor> createExtractorByIndex(int32_t index,
                                                  int32_t sampleRate,
                                                  int32_t numberChannels);
std::unique_ptr<NonRealtimeDummyFactory> makeDummyFactory();

// Tests only: an effect maker for a name, asked after the counting and the
// format checks; a null maker removes the name. The system registers none.
using EffectMakerForTesting =
    std::function<std::unique_ptr<Effect>(int32_t sampleRate,
                                          int32_t numberChannels)>;
void setEffectMakerForTesting(const std::string& name,
                              EffectMakerForTesting maker);

}  // namespace Vorpa

#endif  // EFFECTS_VORPA_EFFECT_FACTORY_H_
