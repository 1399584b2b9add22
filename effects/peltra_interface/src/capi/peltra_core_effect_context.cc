#include "effects/peltra_interface/src/capi/peltra_core_effect_context.h"

#include <string.h>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>

#include <nlohmann/json.hpp>

#include "effects/music_dsp/file/file_utilities.h"
#include "effects/music_dsp/graph/graph_builder.h"
#include "effects/music_dsp/graph/node_factory.h"
#include "effects/music_dsp/graph/processor_node.h"
#include "effects/music_dsp/processors/processor_factory.h"
#include "effects/vorpa/vorpa_log.h"

namespace peltra {
namespace {

namespace Graph = Melodan::VuzezAVO::Graph;
namespace Processors = Melodan::VuzezAVO::Processors;
using Vorpa::vorpaLog;

constexpr int kVorpaInfo = 4;
constexpr int kVorpaError = 6;

// Valid for data type 50: a block with a count, data and that type, whose
// buffer has its channel arrays.
const PeltraCoreAudioBuffer* audioBufferIn(const PeltraCoreBlock* block) {
  if (block == nullptr || block->count == 0 || block->data == nullptr ||
      block->dataType != kPeltraCoreBlockAudioBuffer) {
    return nullptr;
  }
  const auto* buffer = static_cast<const PeltraCoreAudioBuffer*>(block->data);
  if (buffer->numberChannels > 0 && buffer->channels == nullptr) {
    return nullptr;
  }
  for (uint32_t c = 0; c < buffer->numberChannels; ++c) {
    if (buffer->channels[c] == nullptr) {
      return nullptr;
    }
  }
  return buffer;
}

bool copyPaths(int32_t numberPaths,
               const char* const* resourcePaths,
               std::vector<std::string>* paths) {
  if (numberPaths < 0 || (numberPaths > 0 && resourcePaths == nullptr)) {
    return false;
  }
  for (int32_t i = 0; i < numberPaths; ++i) {
    if (resourcePaths[i] != nullptr) {
      paths->emplace_back(resourcePaths[i]);
    }
  }
  return true;
}

bool readGraphFile(const char* fileName, std::string* text) {
  if (fileName == nullptr) {
    vorpaLog(kVorpaError, "invalid input path");
    return false;
  }
  try {
    *text = Melodan::VuzezAVO::File::readFileToString(fileName);
  } catch (const std::exception&) {
    vorpaLog(kVorpaError, "invalid input path");
    return false;
  }
  return true;
}

// Copies the caller's input of the block into the stream source of graph
// input 0. Reaches the context through the handle's object field.
class InputSourceCallable {
 public:
  explicit InputSourceCallable(void** objectField) : field_(objectField) {}

  void operator()(Melodan::VuzezAVO::Core::AudioBuffer& buffer,
                  const Melodan::VuzezAVO::Core::ProcessingContext&) const {
    const auto* context = static_cast<PeltraCoreEffectContext*>(*field_);
    if (context == nullptr || context->currentInput == nullptr) {
      return;
    }
    const PeltraCoreAudioBuffer& input = *context->currentInput;
    buffer.clear();
    // Bounded by the buffer: during a swap the current graph may be one
    // whose input is narrower than the checked one.
    const int32_t channels =
        std::min<int64_t>(input.numberChannels, buffer.getNumChannels());
    const int32_t samples =
        std::min<int64_t>(input.numberSamples, buffer.getNumSamples());
    for (int32_t c = 0; c < channels; ++c) {
      memcpy(buffer.getChannelPointer(c, 0), input.channels[c],
             sizeof(float) * static_cast<size_t>(samples));
    }
  }

 private:
  void** field_;
};

std::shared_ptr<Graph::RealtimeRenderingContext> createContext(
    void** objectField,
    const std::shared_ptr<Graph::INode>& graph) {
  auto context = std::make_shared<Graph::RealtimeRenderingContext>(graph);
  context->setAudioSourceCallback(0, InputSourceCallable(objectField));
  context->play();
  return context;
}

// Stores the new context in the field first (the source callable reads it
// from there); a refused graph leaves the field null and frees the record.
int32_t assembleEffectContext(
    void** objectField,
    const std::shared_ptr<Graph::INode>& graph,
    const std::shared_ptr<Processors::IProcessor>& processor,
    int32_t refusedResult) {
  auto record = std::make_unique<PeltraCoreEffectContext>();
  *objectField = record.get();
  try {
    record->renderingContext = createContext(objectField, graph);
  } catch (const std::exception& e) {
    *objectField = nullptr;
    vorpaLog(kVorpaError, "cannot render graph, error: %s\n", e.what());
    return refusedResult;
  }
  record->graph = graph;
  record->processor = processor;
  record.release();
  return kPeltraCoreOk;
}

int32_t contextFromText(void** objectField,
                        const std::string& text,
                        int32_t numberPaths,
                        const char* const* resourcePaths) {
  std::vector<std::string> paths;
  if (!copyPaths(numberPaths, resourcePaths, &paths)) {
    return kPeltraCoreErrorMissingOrInvalid;
  }
  std::shared_ptr<Graph::INode> graph = buildGraphFromString(text, paths);
  if (!graph) {
    return kPeltraCoreErrorGraphText;
  }
  return assembleEffectContext(objectField, graph, nullptr,
                               kPeltraCoreErrorGraphText);
}

int32_t replaceGraphWithText(PeltraCoreEffectContext* context,
                             const std::string& text,
                             const std::vector<std::string>& paths) {
  std::shared_ptr<Graph::INode> graph = buildGraphFromString(text, paths);
  if (!graph) {
    return kPeltraCoreErrorGraphText;
  }
  bool queued = false;
  try {
    queued = context->renderingContext->setGraph(graph);
  } catch (const std::exception& e) {
    vorpaLog(kVorpaError, "cannot render graph, error: %s\n", e.what());
    return kPeltraCoreErrorGraphText;
  }
  if (!queued) {
    // Sixteen replacements wait for the audio thread already: the current
    // graph stays.
    vorpaLog(kVorpaError, "too many graph replacements waiting\n");
    return kPeltraCoreErrorSettingRefused;
  }
  context->graph = std::move(graph);
  return kPeltraCoreOk;
}

float floatAt(const uint8_t* record, size_t offset) {
  float value;
  memcpy(&value, record + offset, sizeof(value));
  return value;
}

int32_t setSettingsText(PeltraCoreEffectContext* context,
                        const PeltraCoreProperty& property) {
  const char* text = static_cast<const char*>(property.data);
  const std::string settings(text, strnlen(text, property.dataLength));
  try {
    // JSON documents only; any parser that accepts JSON objects will do.
    const nlohmann::json document = nlohmann::json::parse(settings);
    const auto parameters =
        document.is_object() ? document.find("parameters") : document.end();
    if (parameters == document.end() || parameters->is_null()) {
      throw std::invalid_argument(
          "Invalid processor build settings: 'parameters' field expected to "
          "be an object.");
    }
    Processors::setParametersByName(*context->processor, parameters->dump());
  } catch (const std::exception& e) {
    vorpaLog(kVorpaError, "set processor parameters failed: %s\n", e.what());
    return kPeltraCoreErrorSettingRefused;
  }
  if (context->prepared) {
    // Setting parameters by name leaves the processor prepared for one
    // sample at 44100 Hz: back to the stream's block size and rate.
    context->renderingContext->prepare(context->maximumBlockSize,
                                       context->sampleRate);
  }
  return kPeltraCoreOk;
}

int32_t setParameterRecords(PeltraCoreEffectContext* context,
                            const PeltraCoreProperty& property) {
  const uint32_t count = property.dataLength / kPeltraCoreParameterRecordSize;
  Melodan::VuzezAVO::Core::StateData state;
  try {
    const Processors::Parameters parameters = parametersFromRecords(
        static_cast<const uint8_t*>(property.data), count);
    state = Processors::createParametersState(parameters);
  } catch (const std::exception& e) {
    vorpaLog(kVorpaError, "parameter records refused: %s\n", e.what());
    return kPeltraCoreErrorSettingRefused;
  }
  return context->processor->setState(state) ? kPeltraCoreOk
                                             : kPeltraCoreErrorSettingRefused;
}

}  // namespace

std::shared_ptr<Graph::INode> buildGraphFromString(
    const std::string& text,
    const std::vector<std::string>& paths) {
  try {
    const std::vector<uint8_t> octets(text.begin(), text.end());
    return Graph::NodeFactory::build(octets, paths);
  } catch (const std::exception& e) {
    vorpaLog(kVorpaInfo,
             "cannot create context from string, error: %s,\n string %s\n",
             e.what(), text.c_str());
  }
  return nullptr;
}

std::shared_ptr<Processors::IProcessor> createProcessorByName(
    const std::string& name) {
  try {
    std::shared_ptr<Processors::IProcessor> processor =
        Processors::ProcessorFactory::defaultConstruct(
            name, std::vector<std::string>{});
    if (processor) {
      return processor;
    }
  } catch (const std::exception&) {
  }
  vorpaLog(kVorpaError, "[PELTRA]: create processor failed, name %s\n",
           name.c_str());
  return nullptr;
}

std::shared_ptr<Graph::INode> wrapProcessorInGraph(
    const std::shared_ptr<Processors::IProcessor>& processor) {
  auto node = std::make_shared<Graph::ProcessorNode>(processor);
  const std::string id = processor->getName();
  Graph::GraphBuilder builder;
  builder.insertNode(id, node);
  builder.withPort(Graph::kInputPortDirection, Graph::kAudioPortType, 0,
                   {id, 0});
  builder.withPort(Graph::kOutputPortDirection, Graph::kAudioPortType, 0,
                   {id, 0});
  builder.withPort(Graph::kInputPortDirection, Graph::kParameterChangePortType,
                   0, {id, 0});
  return builder.build();
}

Processors::Parameters parametersFromRecords(const uint8_t* records,
                                             uint32_t count) {
  Processors::Parameters parameters;
  if (records == nullptr) {
    return parameters;
  }
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* record =
        records + size_t{i} * kPeltraCoreParameterRecordSize;
    const char* name = reinterpret_cast<const char*>(record + 4);
    int32_t mode;
    memcpy(&mode, record + 152, sizeof(mode));
    parameters.addFloatParameter(
        std::string(name, strnlen(name, 128)),
        static_cast<Processors::Parameter::ScalingMode>(mode),
        floatAt(record, 136), floatAt(record, 140), floatAt(record, 132),
        floatAt(record, 144));
  }
  return parameters;
}

int32_t contextWithString(void** objectField,
                          const char* text,
                          int32_t numberPaths,
                          const char* const* resourcePaths) {
  if (numberPaths < 0) {
    return kPeltraCoreErrorMissingOrInvalid;
  }
  return contextFromText(objectField, text != nullptr ? text : "", numberPaths,
                         resourcePaths);
}

int32_t contextWithFileName(void** objectField,
                            const char* fileName,
                            int32_t numberPaths,
                            const char* const* resourcePaths) {
  std::string text;
  if (!readGraphFile(fileName, &text)) {
    return kPeltraCoreErrorGraphFile;
  }
  return contextWithString(objectField, text.c_str(), numberPaths,
                           resourcePaths);
}

int32_t contextWithProcessorName(void** objectField, const char* name) {
  if (name == nullptr) {
    return kPeltraCoreErrorMissingOrInvalid;
  }
  std::shared_ptr<Processors::IProcessor> processor =
      createProcessorByName(name);
  if (!processor) {
    return kPeltraCoreErrorProcessorCreation;
  }
  std::shared_ptr<Graph::INode> graph;
  try {
    graph = wrapProcessorInGraph(processor);
  } catch (const std::exception& e) {
    vorpaLog(kVorpaError, "[PELTRA]: create processor failed, name %s\n", name);
    return kPeltraCoreErrorProcessorCreation;
  }
  return assembleEffectContext(objectField, graph, processor,
                               kPeltraCoreErrorProcessorCreation);
}

int32_t prepareEffectContext(PeltraCoreEffectContext* context,
                             int32_t maximumBlockSize,
                             double sampleRate) {
  if (context == nullptr) {
    return kPeltraCoreErrorContextMissing;
  }
  if (maximumBlockSize <= 0 || !(sampleRate > 0.0)) {
    return kPeltraCoreErrorMissingOrInvalid;
  }
  try {
    context->renderingContext->prepare(maximumBlockSize, sampleRate);
  } catch (const std::exception& e) {
    vorpaLog(kVorpaError, "prepare failed: %s\n", e.what());
    return kPeltraCoreErrorMissingOrInvalid;
  }
  context->maximumBlockSize = maximumBlockSize;
  context->sampleRate = sampleRate;
  context->prepared = true;
  return kPeltraCoreOk;
}

int32_t processEffectContext(PeltraCoreEffectContext* context,
                             const PeltraCoreBlock* in,
                             PeltraCoreBlock* out) {
  if (context == nullptr) {
    return kPeltraCoreErrorContextMissing;
  }
  if (!context->prepared) {
    vorpaLog(kVorpaError, "need prepare before process...");
    return kPeltraCoreErrorNotPrepared;
  }
  const PeltraCoreAudioBuffer* input = audioBufferIn(in);
  if (input == nullptr) {
    vorpaLog(kVorpaError, "invalid input block");
    return kPeltraCoreErrorMissingOrInvalid;
  }
  const PeltraCoreAudioBuffer* output = audioBufferIn(out);
  if (output == nullptr) {
    vorpaLog(kVorpaError, "invalid output block");
    return kPeltraCoreErrorMissingOrInvalid;
  }
  if (output->numberSamples < input->numberSamples) {
    vorpaLog(kVorpaError, "no enough space to hold output\n");
    return kPeltraCoreErrorMissingOrInvalid;
  }
  // Checked here rather than refused by the graph's nodes halfway through a
  // block: more samples than prepared, or more channels than input 0 has.
  const int64_t inputChannels =
      context->graph->getNumberOfInputAudioPorts() > 0
          ? context->graph->getNumberOfChannelsInInputAudioPort(0)
          : 0;
  if (input->numberSamples > static_cast<uint32_t>(context->maximumBlockSize) ||
      static_cast<int64_t>(input->numberChannels) > inputChannels) {
    vorpaLog(kVorpaError, "invalid input block");
    return kPeltraCoreErrorMissingOrInvalid;
  }
  context->currentInput = input;
  const auto n = static_cast<int32_t>(input->numberSamples);
  try {
    const Graph::AudioPort& port = context->renderingContext->process(n);
    const int64_t channels = std::min<int64_t>(
        {input->numberChannels, output->numberChannels, port.getNumChannels()});
    for (int32_t c = 0; c < channels; ++c) {
      memcpy(output->channels[c], port.getChannelPointer(c),
             sizeof(float) * static_cast<size_t>(n));
    }
  } catch (const std::exception& e) {
    vorpaLog(kVorpaError, "process failed: %s\n", e.what());
    return kPeltraCoreErrorMissingOrInvalid;
  }
  return kPeltraCoreOk;
}

int32_t replaceGraphWithString(PeltraCoreEffectContext* context,
                               const char* text,
                               int32_t numberPaths,
                               const char* const* resourcePaths) {
  std::vector<std::string> paths;
  if (context == nullptr || !copyPaths(numberPaths, resourcePaths, &paths)) {
    return kPeltraCoreErrorMissingOrInvalid;
  }
  return replaceGraphWithText(context, text != nullptr ? text : "", paths);
}

int32_t replaceGraphWithFileName(PeltraCoreEffectContext* context,
                                 const char* fileName,
                                 int32_t numberPaths,
                                 const char* const* resourcePaths) {
  std::vector<std::string> paths;
  if (context == nullptr || !copyPaths(numberPaths, resourcePaths, &paths)) {
    return kPeltraCoreErrorMissingOrInvalid;
  }
  std::string text;
  if (!readGraphFile(fileName, &text)) {
    return kPeltraCoreErrorGraphFile;
  }
  return replaceGraphWithText(context, text, paths);
}

int32_t setEffectContextParameterValue(PeltraCoreEffectContext* context,
                                       const PeltraCoreParameterValue* value) {
  if (context == nullptr) {
    return kPeltraCoreErrorContextMissing;
  }
  if (value == nullptr) {
    return kPeltraCoreErrorMissingOrInvalid;
  }
  const bool sent = context->renderingContext->sendParameterChange(
      value->inputIndex, value->parameterIndex, value->value, 0.0, 0.0);
  return sent ? kPeltraCoreOk : kPeltraCoreErrorSettingRefused;
}

int32_t setEffectContextProcessorParameters(
    PeltraCoreEffectContext* context,
    const PeltraCoreProperty* property) {
  if (context == nullptr || property == nullptr || property->data == nullptr) {
    return kPeltraCoreErrorMissingOrInvalid;
  }
  if (!context->processor) {
    // A context made from a graph document has no processor of its own.
    return kPeltraCoreErrorUnsupported;
  }
  switch (property->type) {
    case kPeltraCoreTagSettingsText:
      return setSettingsText(context, *property);
    case kPeltraCoreTagParameterRecords:
      return setParameterRecords(context, *property);
    default:
      return kPeltraCoreErrorMissingOrInvalid;
  }
}

int32_t destroyEffectContext(PeltraCoreEffectContext* context) {
  if (context == nullptr) {
    return kPeltraCoreOk;
  }
  context->graph.reset();
  context->processor.reset();
  context->renderingContext.reset();
  delete context;
  return kPeltraCoreOk;
}

}  // namespace peltra
