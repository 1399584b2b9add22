#include "effects/peltra_interface/src/capi/peltra_core.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/engine/not_available.h"
#include "effects/music_dsp/core/block.h"
#include "effects/music_dsp/processors/processor_factory.h"
#include "effects/peltra_interface/src/capi/extractor.h"
#include "effects/peltra_interface/src/capi/peltra_core_checks.h"
#include "effects/peltra_interface/src/capi/peltra_core_effect_context.h"
#include "effects/peltra_interface/src/capi/peltra_core_log.h"

namespace peltra {

namespace peltra_core_internal {

using EffectContext = PeltraCoreEffectContext;

bool isContextIdentify(int32_t identify) {
  return identify == 0 || identify == 1 ||
         (identify >= 100 && identify <= 111) || identify == 113;
}

bool isExtractorIdentify(int32_t identify) {
  return identify >= 200 && identify <= 211;
}

}  // namespace peltra_core_internal

struct PeltraCoreHandleRecord {
  int32_t identify = -1;
  void* object = nullptr;
};

namespace peltra_core_internal {

const char* processorNameOf(int32_t identify) {
  switch (identify) {
    case 101:
      return "Gain";
    case 102:
      return "Compressor";
    case 103:
      return "Chorus";
    case 104:
      return "Distortion";
    case 105:
      return "Echo";
    case 106:
      return "Filter";
    case 107:
      return "GainAndPan";
    case 108:
      return "Limiter";
    case 109:
      return "Reverb";
    case 110:
      return "Vibrato";
    case 111:
      return "TimeDomainPitchShifter";
    case 113:
      return "AECompressor";
    default:
      return nullptr;
  }
}

const PeltraCoreGraphSource* graphSourceOf(const PeltraCoreProperty* property) {
  if (property == nullptr || property->data == nullptr) {
    return nullptr;
  }
  return static_cast<const PeltraCoreGraphSource*>(property->data);
}

int32_t setContextProperty(EffectContext* context,
                           int32_t id,
                           const PeltraCoreProperty* property) {
  switch (id) {
    case PeltraCorePropertyId_Prepare:
    case PeltraCorePropertyId_PrepareContext: {
      if (property == nullptr || property->data == nullptr ||
          property->dataLength < sizeof(PeltraCorePrepareSettings)) {
        return kPeltraCoreErrorMissingOrInvalid;
      }
      PeltraCorePrepareSettings settings;
      std::memcpy(&settings, property->data, sizeof(settings));
      return prepareEffectContext(context, settings.maximumBlockSize,
                                  static_cast<double>(settings.sampleRate));
    }
    case PeltraCorePropertyId_ProcessorParameters:
      return setEffectContextProcessorParameters(context, property);
    case PeltraCorePropertyId_GraphFile:
    case PeltraCorePropertyId_GraphString: {
      const PeltraCoreGraphSource* source = graphSourceOf(property);
      if (source == nullptr) {
        return kPeltraCoreErrorMissingOrInvalid;
      }
      return id == PeltraCorePropertyId_GraphFile
                 ? replaceGraphWithFileName(context, source->text,
                                            source->numberPaths,
                                            source->resourcePaths)
                 : replaceGraphWithString(context, source->text,
                                          source->numberPaths,
                                          source->resourcePaths);
    }
    case PeltraCorePropertyId_ParameterValue:
      if (property == nullptr || property->data == nullptr ||
          property->dataLength < sizeof(PeltraCoreParameterValue)) {
        return kPeltraCoreErrorMissingOrInvalid;
      }
      return setEffectContextParameterValue(
          context,
          static_cast<const PeltraCoreParameterValue*>(property->data));
    default:
      return kPeltraCoreErrorUnsupported;
  }
}

template <typename Function>
int32_t guarded(const char* function, Function body) {
  try {
    return body();
  } catch (const std::exception& e) {
    PELTRA_CORE_LOG(Error, std::string(function) + " failed: " + e.what());
  } catch (...) {
    PELTRA_CORE_LOG(Error, std::string(function) + " failed");
  }
  return kPeltraCoreErrorMissingOrInvalid;
}

}  // namespace peltra_core_internal

using peltra_core_internal::EffectContext;
using peltra_core_internal::guarded;
using peltra_core_internal::isContextIdentify;
using peltra_core_internal::isExtractorIdentify;

int32_t PeltraCoreCreateHandleByIdentify(PeltraCoreHandle* out,
                                         PeltraCoreIdentify identify,
                                         const void* init) {
  if (out == nullptr) {
    PELTRA_CORE_LOG(Error, "create handle needs an out pointer");
    return kPeltraCoreErrorMissingOrInvalid;
  }
  *out = nullptr;
  return guarded("PeltraCoreCreateHandleByIdentify", [&]() -> int32_t {
    PELTRA_CORE_LOG(Info, "create handle by " + std::to_string(identify));
    auto handle = std::make_unique<PeltraCoreHandleRecord>();
    if (identify == 0 || identify == 1) {
      if (init == nullptr) {
        PELTRA_CORE_LOG(Error, identify == 0
                                   ? "create contextWithString need input, "
                                     "numpaths and resourcepaths"
                                   : "create contextWithFileName need input, "
                                     "numpaths and resourcepaths");
        return kPeltraCoreErrorMissingOrInvalid;
      }
      const auto* source = static_cast<const PeltraCoreGraphSource*>(init);
      const int32_t created =
          identify == 0
              ? contextWithString(&handle->object, source->text,
                                  source->numberPaths, source->resourcePaths)
              : contextWithFileName(&handle->object, source->text,
                                    source->numberPaths, source->resourcePaths);
      if (created != 0) {
        return created;
      }
    } else if (identify >= 100 && identify <= 113 && identify != 112) {
      std::string name;
      if (identify == 100) {
        if (init == nullptr) {
          PELTRA_CORE_LOG(Error, "create contextWithProcessorName need a name");
          return kPeltraCoreErrorMissingOrInvalid;
        }
        name = static_cast<const char*>(init);
      } else {
        name = peltra_core_internal::processorNameOf(identify);
      }
      const int32_t created =
          contextWithProcessorName(&handle->object, name.c_str());
      if (created != 0) {
        return created;
      }
    } else if (isExtractorIdentify(identify)) {
      if (init == nullptr) {
        PELTRA_CORE_LOG(Error, "create extractor need channel and sample rate");
        return kPeltraCoreErrorMissingOrInvalid;
      }
      const auto* settings =
          static_cast<const PeltraCoreExtractorSettings*>(init);
      const int32_t created =
          createExtractor(&handle->object, identify, settings->sampleRate,
                          settings->numberChannels);
      if (created != 0) {
        return created;
      }
    } else {
      return kPeltraCoreErrorUnsupported;
    }
    handle->identify = identify;
    *out = handle.release();
    return 0;
  });
}

int32_t PeltraCoreDestroyHandle(PeltraCoreHandle handle) {
  if (handle == nullptr) {
    return 0;
  }
  return guarded("PeltraCoreDestroyHandle", [&]() -> int32_t {
    std::unique_ptr<PeltraCoreHandleRecord> record(handle);
    if (isContextIdentify(record->identify)) {
      return destroyEffectContext(static_cast<EffectContext*>(record->object));
    }
    if (isExtractorIdentify(record->identify)) {
      return destroyExtractor(
          static_cast<PeltraCoreExtractor*>(record->object));
    }
    return kPeltraCoreErrorUnsupported;
  });
}

int32_t PeltraCoreSetPropertyById(PeltraCoreHandle handle,
                                  PeltraCorePropertyId id,
                                  const PeltraCoreProperty* property) {
  if (handle == nullptr) {
    return kPeltraCoreErrorMissingOrInvalid;
  }
  return guarded("PeltraCoreSetPropertyById", [&]() -> int32_t {
    if (isContextIdentify(handle->identify)) {
      if (handle->object == nullptr) {
        return kPeltraCoreErrorContextMissing;
      }
      return peltra_core_internal::setContextProperty(
          static_cast<EffectContext*>(handle->object), id, property);
    }
    if (!isExtractorIdentify(handle->identify)) {
      return kPeltraCoreErrorUnsupported;
    }
    auto* extractor = static_cast<PeltraCoreExtractor*>(handle->object);
    if (id == PeltraCorePropertyId_ExtractorParameter ||
        id == PeltraCorePropertyId_ExtractorReserved) {
      return setExtractorParameter(extractor, property);
    }
    // Property 700 belongs to extractor kinds 206, 207 and 210 (which cannot
    // be made) and to effect objects, which are not handles.
    if (id == PeltraCorePropertyId_RawOctets &&
        (handle->identify == 206 || handle->identify == 207 ||
         handle->identify == 210)) {
      return PeltraCoreExtractorSetProperty(extractor, property);
    }
    return kPeltraCoreErrorUnsupported;
  });
}

int32_t PeltraCoreGetPropertyById(PeltraCoreHandle handle,
                                  PeltraCorePropertyId id,
                                  PeltraCoreProperty* property) {
  if (handle == nullptr) {
    return kPeltraCoreErrorMissingOrInvalid;
  }
  return guarded("PeltraCoreGetPropertyById", [&]() -> int32_t {
    if (!isExtractorIdentify(handle->identify)) {
      return kPeltraCoreErrorUnsupported;
    }
    if (id != PeltraCorePropertyId_Features &&
        id != PeltraCorePropertyId_ExtraFeatures) {
      PELTRA_CORE_LOG(Error, "id: " + std::to_string(id) +
                                 ", not match "
                                 "PeltraCoreIdentify_Extractor_Loudness, pls "
                                 "check it");
      return kPeltraCoreErrorMissingOrInvalid;
    }
    if (property == nullptr) {
      return kPeltraCoreErrorMissingOrInvalid;
    }
    auto* extractor = static_cast<PeltraCoreExtractor*>(handle->object);
    if (extractor == nullptr) {
      return kPeltraCoreErrorExtractorMissing;
    }
    auto* set = new PeltraCoreFeatureSet{0, nullptr};
    property->type = kPeltraCoreTagFeatureSet;
    property->dataLength = sizeof(PeltraCoreFeatureSet);
    property->data = set;
    return id == PeltraCorePropertyId_Features
               ? getExtractorFeatures(extractor, set)
               : getExtractorExtraFeatures(extractor, set);
  });
}

int32_t PeltraCoreProcess(PeltraCoreHandle handle,
                          const PeltraCoreBlock* in,
                          PeltraCoreBlock* out) {
  if (handle == nullptr) {
    return kPeltraCoreErrorUnsupported;
  }
  return guarded("PeltraCoreProcess", [&]() -> int32_t {
    if (isContextIdentify(handle->identify)) {
      if (handle->object == nullptr) {
        return kPeltraCoreErrorContextMissing;
      }
      return processEffectContext(static_cast<EffectContext*>(handle->object),
                                  in, out);
    }
    if (isExtractorIdentify(handle->identify)) {
      if (handle->object == nullptr) {
        return kPeltraCoreErrorExtractorMissing;
      }
      return processExtractor(static_cast<PeltraCoreExtractor*>(handle->object),
                              in);
    }
    return kPeltraCoreErrorUnsupported;
  });
}

int32_t PeltraCoreProcessRealtime(PeltraCoreHandle handle,
                                  const PeltraCoreBlock* in,
                                  PeltraCoreBlock* out) {
  if (handle != nullptr &&
      PeltraCoreBlockValidFor(in, kPeltraCoreBlockAudioBuffer) &&
      PeltraCoreBlockValidFor(out, kPeltraCoreBlockAudioBuffer)) {
    return 0;
  }
  PELTRA_CORE_LOG(Error, "handle is null or audio block invalid");
  return kPeltraCoreErrorMissingOrInvalid;
}

int32_t PeltraCoreBlockRelease(PeltraCoreBlock* block) {
  if (block == nullptr || block->data == nullptr) {
    return 0;
  }
  switch (block->dataType) {
    case 0:
    case 1:
    case 2:
    case 150:
      delete[] static_cast<uint8_t*>(block->data);
      break;
    case kPeltraCoreBlockAudioBuffer:
      PeltraCoreBufferRelease(static_cast<PeltraCoreAudioBuffer*>(block->data));
      break;
    default:
      break;
  }
  block->data = nullptr;
  return 0;
}

int32_t PeltraCorePropertyRelease(PeltraCoreProperty* property) {
  if (property == nullptr || property->data == nullptr) {
    return 0;
  }
  if (property->type == kPeltraCoreTagFeatureSet) {
    auto* set = static_cast<PeltraCoreFeatureSet*>(property->data);
    releaseFeatureSet(set);
    delete set;
  } else {
    delete[] static_cast<uint8_t*>(property->data);
  }
  property->data = nullptr;
  return 0;
}

int32_t PeltraCorePropertyListRelease(PeltraCorePropertyList* list) {
  if (list == nullptr) {
    return 0;
  }
  if (list->items != nullptr && list->size >= sizeof(PeltraCoreProperty)) {
    const size_t count = list->size / sizeof(PeltraCoreProperty);
    for (size_t i = 0; i < count; ++i) {
      PeltraCorePropertyRelease(&list->items[i]);
    }
  }
  delete[] list->items;
  list->items = nullptr;
  return 0;
}

int32_t PeltraCoreSetLogCallback(PeltraCoreLogCallback callback) {
  // Only the callback is stored: the library installs no signal handler, so
  // the host keeps its own interrupt and crash handling.
  peltraCoreStoreLogCallback(callback);
  return 0;
}

int32_t PeltraCoreReservedQuery(const void* pointer) {
  return pointer == nullptr ? 0 : kPeltraCoreErrorUnsupported;
}

int32_t PeltraCoreReservedHandleQuery(PeltraCoreHandle handle) {
  if (handle == nullptr || handle->object == nullptr) {
    return kPeltraCoreErrorMissingOrInvalid;
  }
  return kPeltraCoreErrorUnsupported;
}

}  // namespace peltra
