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
#include "effects/peltra_interface/src/capi/peltra_core_log.h"

namespace peltra {

namespace peltra_core_internal {

// The effect context: a graph document passed through until the graph
// renderer exists, or one processor rendered block by block.
struct EffectContext {
  nlohmann::json graph;
  std::vector<std::string> resourcePaths;
  std::shared_ptr<Melodan::VuzezAVO::Processors::IProcessor> processor;
  bool prepared = false;
  uint32_t sampleRate = 0;
  int32_t maximumBlockSize = 0;
  std::unique_ptr<Melodan::VuzezAVO::Core::Block> input;
  std::unique_ptr<Melodan::VuzezAVO::Core::Block> output;
};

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

// A node object of the graph format, checked down through its children.
bool validGraphNode(const nlohmann::json& node, int depth) {
  if (depth > 32 || !node.is_object()) {
    return false;
  }
  auto id = node.find("node_id");
  auto type = node.find("node_type");
  if (id == node.end() || !id->is_string() || type == node.end() ||
      !type->is_string()) {
    return false;
  }
  const std::string kind = type->get<std::string>();
  if (kind == "processor_node") {
    auto name = node.find("processor_name");
    return name != node.end() && name->is_string();
  }
  if (kind != "graph_container_node") {
    return false;
  }
  auto nodes = node.find("nodes");
  if (nodes == node.end() || !nodes->is_array()) {
    return false;
  }
  for (const auto& child : *nodes) {
    if (!validGraphNode(child, depth + 1)) {
      return false;
    }
  }
  auto connections = node.find("connections");
  if (connections != node.end() && !connections->is_null() &&
      !connections->is_array()) {
    return false;
  }
  return true;
}

bool parseGraphText(const char* text, nlohmann::json* out) {
  if (text == nullptr) {
    return false;
  }
  nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
  if (parsed.is_discarded() || !validGraphNode(parsed, 0)) {
    return false;
  }
  *out = std::move(parsed);
  return true;
}

std::vector<std::string> pathsOf(const PeltraCoreGraphSource& source) {
  std::vector<std::string> paths;
  if (source.resourcePaths == nullptr) {
    return paths;
  }
  for (int32_t i = 0; i < source.numberPaths; ++i) {
    if (source.resourcePaths[i] != nullptr) {
      paths.emplace_back(source.resourcePaths[i]);
    }
  }
  return paths;
}

// Graph text, or the text of the graph file, into `context`.
int32_t loadGraph(EffectContext* context,
                  const PeltraCoreGraphSource& source,
                  bool fromFile) {
  std::string text;
  if (fromFile) {
    if (source.text == nullptr) {
      return kPeltraCoreErrorGraphFile;
    }
    std::ifstream file(source.text, std::ios::binary);
    if (!file) {
      PELTRA_CORE_LOG(Error,
                      std::string("cannot read graph file ") + source.text);
      return kPeltraCoreErrorGraphFile;
    }
    std::ostringstream contents;
    contents << file.rdbuf();
    text = contents.str();
  } else if (source.text != nullptr) {
    text = source.text;
  }
  nlohmann::json graph;
  if ((!fromFile && source.text == nullptr) ||
      !parseGraphText(text.c_str(), &graph)) {
    PELTRA_CORE_LOG(Error, "the graph text does not describe a graph");
    return kPeltraCoreErrorGraphText;
  }
  context->graph = std::move(graph);
  context->resourcePaths = pathsOf(source);
  return 0;
}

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

int32_t createProcessorContext(EffectContext* context,
                               const std::string& name) {
  try {
    context->processor =
        Melodan::VuzezAVO::Processors::ProcessorFactory::defaultConstruct(
            name, std::vector<std::string>{});
  } catch (const std::exception& e) {
    PELTRA_CORE_LOG(Error, std::string("create processor failed: ") + e.what());
    return kPeltraCoreErrorProcessorCreation;
  }
  return context->processor ? 0 : kPeltraCoreErrorProcessorCreation;
}

// A block whose data is one audio buffer object with its channel arrays.
const PeltraCoreAudioBuffer* audioBufferOf(const PeltraCoreBlock* block) {
  if (block == nullptr || block->count == 0 || block->data == nullptr ||
      block->dataType != kPeltraCoreBlockAudioBuffer) {
    return nullptr;
  }
  const auto* buffer = static_cast<const PeltraCoreAudioBuffer*>(block->data);
  if (buffer->numberChannels == 0 || buffer->channels == nullptr) {
    return nullptr;
  }
  for (uint32_t c = 0; c < buffer->numberChannels; ++c) {
    if (buffer->channels[c] == nullptr) {
      return nullptr;
    }
  }
  return buffer;
}

int32_t prepareContext(EffectContext* context,
                       const PeltraCoreProperty* property) {
  if (property == nullptr || property->data == nullptr ||
      property->dataLength < sizeof(PeltraCorePrepareSettings)) {
    return kPeltraCoreErrorMissingOrInvalid;
  }
  PeltraCorePrepareSettings settings;
  std::memcpy(&settings, property->data, sizeof(settings));
  if (settings.sampleRate == 0 || settings.maximumBlockSize <= 0) {
    return kPeltraCoreErrorSettingRefused;
  }
  context->sampleRate = settings.sampleRate;
  context->maximumBlockSize = settings.maximumBlockSize;
  if (context->processor) {
    context->input = std::make_unique<Melodan::VuzezAVO::Core::Block>(
        2, settings.maximumBlockSize);
    context->output = std::make_unique<Melodan::VuzezAVO::Core::Block>(
        2, settings.maximumBlockSize);
    context->processor->prepare(settings.maximumBlockSize,
                                static_cast<double>(settings.sampleRate));
  }
  context->prepared = true;
  return 0;
}

int32_t processContext(EffectContext* context,
                       const PeltraCoreBlock* in,
                       PeltraCoreBlock* out) {
  const PeltraCoreAudioBuffer* input = audioBufferOf(in);
  const PeltraCoreAudioBuffer* output = audioBufferOf(out);
  if (input == nullptr || output == nullptr ||
      output->numberSamples < input->numberSamples) {
    return kPeltraCoreErrorMissingOrInvalid;
  }
  if (!context->prepared) {
    return kPeltraCoreErrorNotPrepared;
  }
  const size_t n = input->numberSamples;
  if (!context->processor) {
    if (output->numberChannels < input->numberChannels) {
      return kPeltraCoreErrorMissingOrInvalid;
    }
    for (uint32_t c = 0; c < input->numberChannels; ++c) {
      std::memmove(output->channels[c], input->channels[c], sizeof(float) * n);
    }
    return 0;
  }
  if (input->numberSamples > static_cast<uint32_t>(context->maximumBlockSize)) {
    return kPeltraCoreErrorMissingOrInvalid;
  }
  Melodan::VuzezAVO::Core::Block& block = *context->input;
  Melodan::VuzezAVO::Core::Block& result = *context->output;
  const auto frames = static_cast<int32_t>(n);
  block.clear();
  result.clear();
  block.setNumSamples(frames);
  result.setNumSamples(frames);
  // The processor renders stereo blocks; a mono caller feeds both sides and
  // reads the left one back.
  for (int32_t c = 0; c < 2; ++c) {
    const uint32_t from =
        std::min<uint32_t>(static_cast<uint32_t>(c), input->numberChannels - 1);
    std::memcpy(block.audio.getArrayOfChannels()[c], input->channels[from],
                sizeof(float) * n);
  }
  context->processor->process(block, result);
  for (uint32_t c = 0; c < output->numberChannels; ++c) {
    const int32_t from = c < 2 ? static_cast<int32_t>(c) : 1;
    std::memcpy(output->channels[c], result.audio.getArrayOfChannels()[from],
                sizeof(float) * n);
  }
  return 0;
}

int32_t setProcessorParameters(EffectContext* context,
                               const PeltraCoreProperty* property) {
  if (!context->processor) {
    return kPeltraCoreErrorUnsupported;
  }
  if (property == nullptr || property->data == nullptr) {
    return kPeltraCoreErrorMissingOrInvalid;
  }
  if (property->type == kPeltraCoreTagSettingsText) {
    const char* text = static_cast<const char*>(property->data);
    const size_t length = strnlen(text, property->dataLength);
    try {
      Melodan::VuzezAVO::Processors::setParametersByName(
          *context->processor, std::string(text, length));
    } catch (const std::exception& e) {
      PELTRA_CORE_LOG(
          Error, std::string("set processor parameters failed: ") + e.what());
      return kPeltraCoreErrorSettingRefused;
    }
    if (context->prepared) {
      context->processor->prepare(context->maximumBlockSize,
                                  static_cast<double>(context->sampleRate));
    }
    return 0;
  }
  if (property->type == kPeltraCoreTagParameterRecords) {
    vexo::ReportNotAvailable("PeltraCore", "parameter records");
    return kPeltraCoreErrorUnsupported;
  }
  return kPeltraCoreErrorMissingOrInvalid;
}

int32_t setContextProperty(EffectContext* context,
                           PeltraCoreHandleRecord* handle,
                           int32_t id,
                           const PeltraCoreProperty* property) {
  switch (id) {
    case PeltraCorePropertyId_Prepare:
    case PeltraCorePropertyId_PrepareContext:
      return prepareContext(context, property);
    case PeltraCorePropertyId_ProcessorParameters:
      return setProcessorParameters(context, property);
    case PeltraCorePropertyId_GraphFile:
    case PeltraCorePropertyId_GraphString: {
      if (context->processor || handle->identify >= 100) {
        return kPeltraCoreErrorUnsupported;
      }
      if (property == nullptr || property->data == nullptr) {
        return kPeltraCoreErrorMissingOrInvalid;
      }
      return loadGraph(
          context, *static_cast<const PeltraCoreGraphSource*>(property->data),
          id == PeltraCorePropertyId_GraphFile);
    }
    case PeltraCorePropertyId_ParameterValue:
      if (property == nullptr || property->data == nullptr) {
        return kPeltraCoreErrorMissingOrInvalid;
      }
      // The pass-through graph has no parameter inputs yet.
      vexo::ReportNotAvailable("PeltraCore", "graph parameter value");
      return kPeltraCoreErrorUnsupported;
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
      auto context = std::make_unique<EffectContext>();
      const int32_t loaded = peltra_core_internal::loadGraph(
          context.get(), *static_cast<const PeltraCoreGraphSource*>(init),
          identify == 1);
      if (loaded != 0) {
        return loaded;
      }
      handle->object = context.release();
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
      auto context = std::make_unique<EffectContext>();
      const int32_t created =
          peltra_core_internal::createProcessorContext(context.get(), name);
      if (created != 0) {
        return created;
      }
      handle->object = context.release();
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
      delete static_cast<EffectContext*>(record->object);
      return 0;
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
          static_cast<EffectContext*>(handle->object), handle, id, property);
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
      return peltra_core_internal::processContext(
          static_cast<EffectContext*>(handle->object), in, out);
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
  auto valid = [](const PeltraCoreBlock* block) {
    return block != nullptr && block->count != 0 && block->data != nullptr &&
           block->dataType == kPeltraCoreBlockAudioBuffer;
  };
  if (handle != nullptr && valid(in) && valid(out)) {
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
    case kPeltraCoreBlockAudioBuffer: {
      auto* buffer = static_cast<PeltraCoreAudioBuffer*>(block->data);
      if (buffer->channels != nullptr) {
        for (uint32_t c = 0; c < buffer->numberChannels; ++c) {
          delete[] buffer->channels[c];
        }
        delete[] buffer->channels;
      }
      delete buffer;
      break;
    }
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
