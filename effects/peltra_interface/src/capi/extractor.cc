#include "effects/peltra_interface/src/capi/extractor.h"

#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "effects/peltra_interface/src/capi/peltra_core_log.h"
#include "effects/vorpa/audio_buffer.h"
#include "effects/vorpa/effect_factory.h"
#include "effects/vorpa/vorpa_log.h"

namespace peltra {

namespace {

constexpr int32_t kExtractorIdentifyFirst = 200;

template <typename Function>
int32_t extractorGuarded(const char* routine, int32_t failure, Function body) {
  try {
    return body();
  } catch (const std::exception& e) {
    Vorpa::vorpaLog(Vorpa::kVorpaLogError, "[Extractor]: %s failed: %s",
                    routine, e.what());
  } catch (...) {
    Vorpa::vorpaLog(Vorpa::kVorpaLogError, "[Extractor]: %s failed", routine);
  }
  return failure;
}

}  // namespace

int32_t createExtractor(void** field,
                        int32_t identify,
                        int32_t sampleRate,
                        int32_t numberChannels) {
  if (field == nullptr)
    return kPeltraCoreErrorMissingOrInvalid;
  *field = nullptr;
  return extractorGuarded(
      "create", kPeltraCoreErrorExtractorCreation, [&]() -> int32_t {
        auto record = std::make_unique<PeltraCoreExtractor>();
        record->buffers.emplace_back();
        // A rate the f0 extractor refuses (its logic error) gives no
        // extractor here, never an exception.
        record->extractor = Vorpa::createExtractorByIndex(
            identify - kExtractorIdentifyFirst, sampleRate, numberChannels);
        if (!record->extractor)
          return kPeltraCoreErrorExtractorCreation;
        *field = record.release();
        return 0;
      });
}

int32_t destroyExtractor(PeltraCoreExtractorRef extractor) {
  if (extractor == nullptr)
    return kPeltraCoreErrorExtractorMissing;
  while (!extractor->buffers.empty())
    extractor->buffers.pop_back();
  delete extractor;
  return 0;
}

int32_t processExtractor(PeltraCoreExtractorRef extractor,
                         const PeltraCoreBlock* in) {
  if (extractor == nullptr) {
    Vorpa::vorpaLog(Vorpa::kVorpaLogError, "[Extractor]: handle is nullptr");
    return kPeltraCoreErrorMissingOrInvalid;
  }
  if (in == nullptr || in->dataType != kPeltraCoreBlockAudioBuffer ||
      in->count == 0 || in->data == nullptr) {
    Vorpa::vorpaLog(Vorpa::kVorpaLogError, "[Extractor]: invalid input block");
    return kPeltraCoreErrorMissingOrInvalid;
  }
  const auto* buffer = static_cast<const PeltraCoreAudioBuffer*>(in->data);
  // A planar view holds at most 32 channel pointers; every one is read.
  bool usable =
      buffer->numberChannels != 0 && buffer->numberSamples != 0 &&
      buffer->numberChannels <=
          static_cast<uint32_t>(Vorpa::AudioBuffer2D::kMaximumChannels) &&
      buffer->numberSamples <= static_cast<uint32_t>(INT32_MAX) &&
      buffer->channels != nullptr;
  for (uint32_t c = 0; usable && c < buffer->numberChannels; ++c)
    usable = buffer->channels[c] != nullptr;
  if (!usable) {
    Vorpa::vorpaLog(Vorpa::kVorpaLogError,
                    "[Extractor]: invalid input audio buffer");
    return kPeltraCoreErrorMissingOrInvalid;
  }
  return extractorGuarded("process", kPeltraCoreErrorMissingOrInvalid,
                          [&]() -> int32_t {
                            extractor->buffers.resize(1);
                            extractor->buffers[0] = Vorpa::NamedAudioBuffer(
                                "master", buffer->channels,
                                static_cast<int32_t>(buffer->numberChannels),
                                static_cast<int32_t>(buffer->numberSamples));
                            extractor->extractor->process(extractor->buffers);
                            return 0;
                          });
}

int32_t setExtractorParameter(PeltraCoreExtractorRef extractor,
                              const PeltraCoreProperty* property) {
  if (extractor == nullptr || property == nullptr)
    return kPeltraCoreErrorMissingOrInvalid;
  if (property->type != kPeltraCoreTagExtractorParameter) {
    Vorpa::vorpaLog(Vorpa::kVorpaLogError, "[Extractor]: data type invalid");
    return kPeltraCoreErrorMissingOrInvalid;
  }
  if (property->id != PeltraCorePropertyId_ExtractorParameter)
    return 0;
  if (property->data == nullptr)
    return kPeltraCoreErrorMissingOrInvalid;
  const auto* parameter =
      static_cast<const PeltraCoreExtractorParameter*>(property->data);
  if (parameter->name == nullptr)
    return kPeltraCoreErrorMissingOrInvalid;
  const std::string name(parameter->name);
  const float value = parameter->value;
  // The extractor refuses a value with "Value out of range", an integer
  // parameter offered a float with a bad cast, and a rebuild for a rate it
  // does not allow with a logic error; each is a refused setting here.
  return extractorGuarded("set parameter", kPeltraCoreErrorSettingRefused,
                          [&]() -> int32_t {
                            extractor->extractor->setParameter(name, value);
                            return 0;
                          });
}

int32_t PeltraCoreExtractorSetProperty(PeltraCoreExtractorRef extractor,
                                       const PeltraCoreProperty* property) {
  if (extractor == nullptr || property == nullptr)
    return kPeltraCoreErrorMissingOrInvalid;
  PELTRA_CORE_LOG(Debug,
                  "id: " + std::to_string(property->id) +
                      ", type: " + std::to_string(property->type) +
                      ", date len: " + std::to_string(property->dataLength));
  if (property->id != PeltraCorePropertyId_RawOctets) {
    PELTRA_CORE_LOG(Error,
                    "can't support this id " + std::to_string(property->id));
    return kPeltraCoreErrorUnsupported;
  }
  if (property->data == nullptr)
    return kPeltraCoreErrorMissingOrInvalid;
  return extractorGuarded("set data", kPeltraCoreErrorMissingOrInvalid,
                          [&]() -> int32_t {
                            extractor->extractor->setDataBlock(
                                property->data, property->dataLength);
                            return 0;
                          });
}

namespace {

int32_t fillFeatures(PeltraCoreExtractorRef extractor,
                     PeltraCoreFeatureSet* set,
                     bool extra) {
  if (extractor == nullptr || set == nullptr)
    return kPeltraCoreErrorMissingOrInvalid;
  return extractorGuarded("features", kPeltraCoreErrorMissingOrInvalid,
                          [&]() -> int32_t {
                            const Vorpa::FeatureSet features =
                                extra ? extractor->extractor->getExtraFeatures()
                                      : extractor->extractor->getFeatures();
                            featureSetFromExtractor(set, features);
                            return 0;
                          });
}

}  // namespace

int32_t getExtractorFeatures(PeltraCoreExtractorRef extractor,
                             PeltraCoreFeatureSet* set) {
  return fillFeatures(extractor, set, false);
}

int32_t getExtractorExtraFeatures(PeltraCoreExtractorRef extractor,
                                  PeltraCoreFeatureSet* set) {
  return fillFeatures(extractor, set, true);
}

void featureSetFromExtractor(PeltraCoreFeatureSet* set,
                             const Vorpa::FeatureSet& features) {
  const size_t featureCount = features.size();
  if (featureCount == 0)
    return;
  // Built completely before it is handed over, so a failed allocation
  // leaves the set empty instead of half filled.
  auto records = std::make_unique<PeltraCoreFeature[]>(featureCount);
  PeltraCoreFeatureSet building{0, records.get()};
  try {
    for (const auto& entry : features) {
      PeltraCoreFeature& feature = records[building.featureCount];
      feature = PeltraCoreFeature{nullptr, 0, 0};
      ++building.featureCount;
      feature.featureId = featureIdOfKind(static_cast<int32_t>(entry.first));
      const std::vector<Vorpa::FeatureEvent>& events = entry.second;
      if (events.empty())
        continue;
      feature.frames = new PeltraCoreFeatureFrame[events.size()]();
      for (const Vorpa::FeatureEvent& event : events) {
        PeltraCoreFeatureFrame& frame = feature.frames[feature.frameCount++];
        frame.time0 = event.time[0];
        frame.time1 = event.time[1];
        frame.valueCount = static_cast<int32_t>(event.values.size());
        if (!event.values.empty()) {
          frame.values = new float[event.values.size()];
          std::memcpy(frame.values, event.values.data(),
                      sizeof(float) * event.values.size());
        }
      }
    }
  } catch (...) {
    records.release();
    releaseFeatureSet(&building);
    throw;
  }
  set->features = records.release();
  set->featureCount = building.featureCount;
}

int32_t featureIdOfKind(int32_t kind) {
  static const int32_t kIds[] = {405, 403, 401, -1,  404, 503, -1,  -1,
                                 501, 502, 407, 506, 406, 504, 402, 505};
  if (kind < 1 || kind > 16)
    return -1;
  return kIds[kind - 1];
}

void releaseFeature(PeltraCoreFeature* feature) {
  if (feature == nullptr)
    return;
  if (feature->frames != nullptr) {
    for (int32_t k = 0; k < feature->frameCount; ++k)
      delete[] feature->frames[k].values;
    delete[] feature->frames;
  }
  feature->frames = nullptr;
  feature->frameCount = 0;
}

int32_t releaseFeatureSet(PeltraCoreFeatureSet* set) {
  if (set == nullptr || set->featureCount == 0 || set->features == nullptr)
    return 0;
  for (int32_t f = 0; f < set->featureCount; ++f) {
    releaseFeature(&set->features[f]);
    set->features[f].featureId = 0;
  }
  delete[] set->features;
  set->features = nullptr;
  set->featureCount = 0;
  return 0;
}

}  // namespace peltra
