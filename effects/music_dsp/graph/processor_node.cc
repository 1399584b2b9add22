#include "effects/music_dsp/graph/processor_node.h"

#include <algorithm>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "effects/music_dsp/core/state_transforms.h"
#include "effects/music_dsp/core/version.h"
#include "effects/music_dsp/file/local_file_loader.h"
#include "effects/music_dsp/graph/node_factory.h"
#include "effects/music_dsp/graph/node_reachability.h"
#include "effects/music_dsp/processors/audio_buses_documents.h"
#include "effects/music_dsp/processors/processor_factory.h"

namespace Melodan::VuzezAVO::Graph {

using nlohmann::json;

struct ProcessorNode::Ports {
  std::shared_ptr<Core::Block> inputBlock;
  std::shared_ptr<Core::Block> outputBlock;
  std::vector<AudioPort> inputAudio;
  std::vector<AudioPort> outputAudio;
};

namespace {

std::vector<AudioPort> makeBusPorts(const Processors::IAudioBuses& buses,
                                    int32_t side,
                                    const std::shared_ptr<Core::Block>& block) {
  std::vector<AudioPort> ports;
  int32_t offset = 0;
  const int32_t numBuses = Processors::getNumBuses(buses, side);
  for (int32_t bus = 0; bus < numBuses; ++bus) {
    const int32_t channels =
        side == 0 ? Processors::getNumInputBusChannels(buses, bus)
                  : Processors::getNumOutputBusChannels(buses, bus);
    ports.emplace_back(block, channels, offset);
    offset += channels;
  }
  return ports;
}

// Latencies add up along a chain; the sum saturates instead of wrapping.
int32_t addLatencies(int32_t a, int32_t b) {
  const int64_t sum = static_cast<int64_t>(a) + b;
  return static_cast<int32_t>(
      std::clamp<int64_t>(sum, 0, std::numeric_limits<int32_t>::max()));
}

std::string describeConnection(const AudioConnection& c) {
  const INode& upstream = *c.upstreamNode;
  std::ostringstream address;
  address << static_cast<const void*>(&upstream);
  json channels;
  for (int32_t i = 0; i < upstream.getNumberOfOutputAudioPorts(); ++i) {
    channels.push_back(upstream.getNumberOfChannelsInOutputAudioPort(i));
  }
  json description;
  description["upstream_node"] = {
      {"address", address.str()},
      {"id", upstream.getId()},
      {"num_output_ports", upstream.getNumberOfOutputAudioPorts()},
      {"output_port_audio_channels", channels}};
  description["upstream_output_port_index"] = c.upstreamPortIndex;
  description["downstream_input_port_index"] = c.downstreamPortIndex;
  return Core::jsonToText(description);
}

// An upstream output that leads to no port (an unmapped container output)
// would fail every later latency query and pull.
void checkUpstreamOutputExists(const INode& upstream,
                               int32_t portType,
                               int32_t portIndex,
                               const char* kind,
                               const std::string& id) {
  if (!outputPortLeadsToNode(upstream, portType, portIndex)) {
    throw std::runtime_error(
        std::string("ProcessorNode: ") + kind + " output port " +
        std::to_string(portIndex) + " of upstream node `" + upstream.getId() +
        "` leads to no node. ProcessorNode unique identifier: " + id);
  }
}

Core::StateTransformList processorNodeTransforms() {
  Core::StateTransformList list;
  Core::addStateTransform(
      list, "13.0.0", Core::StateTransforms::updateNonParametersFormatToV13());
  Core::addStateTransform(
      list, "13.0.0",
      ProcessorNodeUtilities::convertV12PortsToAudioBusesConfig());
  return list;
}

}  // namespace

ProcessorNode::ProcessorNode(std::shared_ptr<Processors::IProcessor> processor)
    : processor_(std::move(processor)) {
  if (!processor_) {
    throw std::invalid_argument("ProcessorNode needs a processor");
  }
  adoptPorts(makePorts(*processor_));
}

ProcessorNode::Ports ProcessorNode::makePorts(
    const Processors::IProcessor& processor) {
  const Processors::IAudioBuses& buses = processor.getAudioBuses();
  Ports ports;
  ports.inputBlock = std::make_shared<Core::Block>(
      Processors::getTotalNumInputChannels(buses), 0);
  ports.outputBlock = std::make_shared<Core::Block>(
      Processors::getTotalNumOutputChannels(buses), 0);
  ports.inputAudio = makeBusPorts(buses, 0, ports.inputBlock);
  ports.outputAudio = makeBusPorts(buses, 1, ports.outputBlock);
  return ports;
}

void ProcessorNode::adoptPorts(Ports ports) {
  inputBlock_ = std::move(ports.inputBlock);
  outputBlock_ = std::move(ports.outputBlock);
  inputAudioPorts_ = std::move(ports.inputAudio);
  outputAudioPorts_ = std::move(ports.outputAudio);
  inputMidiPorts_.assign(1, MidiPort(inputBlock_));
  outputMidiPorts_.assign(1, MidiPort(outputBlock_));
  inputParameterChangePorts_.assign(1, ParameterChangePort(inputBlock_));
  outputParameterChangePorts_.assign(1, ParameterChangePort(outputBlock_));
}

void ProcessorNode::checkConnectionIndices(int32_t downstream,
                                           int32_t upstream,
                                           const char* kind) const {
  if (downstream < 0 || upstream < 0) {
    throw std::out_of_range(
        std::string("ProcessorNode: negative port index in ") + kind +
        " connection (upstream: " + std::to_string(upstream) +
        ", downstream: " + std::to_string(downstream) +
        "). ProcessorNode unique identifier: " + id_);
  }
}

void ProcessorNode::addUpstreamAudioConnection(const AudioConnection& c) {
  if (!c.upstreamNode) {
    throw std::invalid_argument(
        "ProcessorNode: AudioConnection without an upstream node. "
        "ProcessorNode unique identifier: " +
        id_);
  }
  checkConnectionIndices(c.downstreamPortIndex, c.upstreamPortIndex, "audio");
  const int32_t d = c.downstreamPortIndex;
  const int32_t u = c.upstreamPortIndex;
  if (d >= getNumberOfInputAudioPorts()) {
    throw std::runtime_error(
        "Can't connect to missing input audio port " + std::to_string(d) +
        " on ProcessorNode with only " +
        std::to_string(getNumberOfInputAudioPorts()) +
        " input ports. ProcessorNode unique identifier: " + id_);
  }
  const int32_t upstreamPorts = c.upstreamNode->getNumberOfOutputAudioPorts();
  if (u >= upstreamPorts) {
    throw std::runtime_error(
        "Can't add AudioConnection with upstream port index " +
        std::to_string(u) + " to upstream ProcessorNode with only " +
        std::to_string(upstreamPorts) +
        " output audio ports. ProcessorNode unique identifier: " + id_);
  }
  const AudioPort& input = inputAudioPorts_[d];
  if (!c.isCompatibleWith(input)) {
    throw std::runtime_error(
        "AudioConnection for downstream node with id \"" + id_ +
        "\" is incompatible. Connection description: " + describeConnection(c) +
        ". Number of audio channels in downstream port = " +
        std::to_string(input.getNumChannels()));
  }
  for (const AudioConnection& stored : audioConnections_) {
    if (stored.downstreamPortIndex == d) {
      throw std::runtime_error("Input audio port " + std::to_string(d) +
                               " is already connected to ProcessorNode. "
                               "ProcessorNode unique identifier: " +
                               id_);
    }
  }
  checkUpstreamOutputExists(*c.upstreamNode, kAudioPortType, u, "audio", id_);
  if (nodeHolds(c.upstreamNode, *this)) {
    throw std::runtime_error(
        "ProcessorNode: AudioConnection from node `" + c.upstreamNode->getId() +
        "` would close a cycle. ProcessorNode unique identifier: " + id_);
  }
  const Processors::AudioChannelsLayout& layout =
      processor_->getAudioBuses()
          .getActiveConfiguration()
          .inputs[static_cast<size_t>(d)]
          .audioChannelsLayout;
  ChannelAdapter adapter(layout);
  if (preparedBlockSize_ >= 0) {
    adapter.prepare(preparedBlockSize_);
  }
  AudioPortDelay delay(input.getNumChannels());
  channelAdapters_.reserve(channelAdapters_.size() + 1);
  audioDelays_.reserve(audioDelays_.size() + 1);
  audioConnections_.reserve(audioConnections_.size() + 1);
  channelAdapters_.push_back(std::move(adapter));
  audioDelays_.push_back(std::move(delay));
  audioConnections_.push_back(c);
}

void ProcessorNode::addUpstreamMidiConnection(const MidiConnection& c) {
  if (!c.upstreamNode) {
    throw std::invalid_argument(
        "ProcessorNode: MidiConnection without an upstream node. "
        "ProcessorNode unique identifier: " +
        id_);
  }
  for (const MidiConnection& stored : midiConnections_) {
    if (stored == c) {
      throw std::runtime_error(
          "Attempting to make duplicate upstream midi connection to "
          "ProcessorNode with unique identifier: " +
          id_);
    }
  }
  checkConnectionIndices(c.downstreamPortIndex, c.upstreamPortIndex, "midi");
  const int32_t d = c.downstreamPortIndex;
  const int32_t u = c.upstreamPortIndex;
  if (d >= getNumberOfInputMidiPorts()) {
    throw std::runtime_error(
        "Can't connect to missing midi input port " + std::to_string(d) +
        " on ProcessorNode with only " +
        std::to_string(getNumberOfInputMidiPorts()) +
        " input ports.ProcessorNode unique identifier: " + id_);
  }
  const int32_t upstreamPorts = c.upstreamNode->getNumberOfOutputMidiPorts();
  if (u >= upstreamPorts) {
    throw std::runtime_error(
        "Can't add MidiConnection with upstream port index " +
        std::to_string(u) + " to upstream ProcessorNode with only " +
        std::to_string(upstreamPorts) +
        " output midi ports.ProcessorNode unique identifier: " + id_);
  }
  checkUpstreamOutputExists(*c.upstreamNode, kMidiPortType, u, "midi", id_);
  if (nodeHolds(c.upstreamNode, *this)) {
    throw std::runtime_error(
        "ProcessorNode: MidiConnection from node `" + c.upstreamNode->getId() +
        "` would close a cycle. ProcessorNode unique identifier: " + id_);
  }
  MidiDelayLine line(0);
  midiDelayLines_.reserve(midiDelayLines_.size() + 1);
  midiConnections_.reserve(midiConnections_.size() + 1);
  midiDelayLines_.push_back(std::move(line));
  midiConnections_.push_back(c);
}

void ProcessorNode::addUpstreamParameterChangeConnection(
    const ParameterChangeConnection& c) {
  if (!c.upstreamNode) {
    throw std::invalid_argument(
        "ProcessorNode: ParameterChangeConnection without an upstream node. "
        "ProcessorNode unique identifier: " +
        id_);
  }
  for (const ParameterChangeConnection& stored : parameterChangeConnections_) {
    if (stored == c) {
      throw std::runtime_error(
          "Attempting to make duplicate upstream parameter change connection "
          "to ProcessorNodewith unique identifier: " +
          id_);
    }
  }
  checkConnectionIndices(c.downstreamPortIndex, c.upstreamPortIndex,
                         "parameter change");
  const int32_t d = c.downstreamPortIndex;
  const int32_t u = c.upstreamPortIndex;
  if (d >= getNumberOfInputParameterChangePorts()) {
    throw std::runtime_error(
        "Can't connect to missing parameter change input port " +
        std::to_string(d) + " on ProcessorNode with only " +
        std::to_string(getNumberOfInputParameterChangePorts()) +
        " input ports.ProcessorNode unique identifier: " + id_);
  }
  const int32_t upstreamPorts =
      c.upstreamNode->getNumberOfOutputParameterChangePorts();
  if (u >= upstreamPorts) {
    throw std::runtime_error(
        "Can't add ParameterChangesConnection with upstream port index " +
        std::to_string(u) + " to upstream ProcessorNode with only " +
        std::to_string(upstreamPorts) +
        " output parameter change ports.ProcessorNode unique identifier: " +
        id_);
  }
  checkUpstreamOutputExists(*c.upstreamNode, kParameterChangePortType, u,
                            "parameter change", id_);
  if (nodeHolds(c.upstreamNode, *this)) {
    throw std::runtime_error(
        "ProcessorNode: ParameterChangeConnection from node `" +
        c.upstreamNode->getId() +
        "` would close a cycle. ProcessorNode unique identifier: " + id_);
  }
  ParameterChangeDelayLine line(0);
  parameterChangeDelayLines_.reserve(parameterChangeDelayLines_.size() + 1);
  parameterChangeConnections_.reserve(parameterChangeConnections_.size() + 1);
  parameterChangeDelayLines_.push_back(std::move(line));
  parameterChangeConnections_.push_back(c);
}

void ProcessorNode::prepare(int32_t maximumBlockSize, double sampleRate) {
  if (maximumBlockSize < 0) {
    throw std::invalid_argument(
        "ProcessorNode::prepare: negative maximum block size " +
        std::to_string(maximumBlockSize));
  }
  inputBlock_->setNumSamples(maximumBlockSize);
  outputBlock_->setNumSamples(maximumBlockSize);
  for (ChannelAdapter& adapter : channelAdapters_) {
    adapter.prepare(maximumBlockSize);
  }
  preparedBlockSize_ = maximumBlockSize;

  const int32_t latency = computeUpstreamLatency();
  for (size_t i = 0; i < audioConnections_.size(); ++i) {
    const AudioConnection& c = audioConnections_[i];
    audioDelays_[i].setDelay(
        latency -
        c.upstreamNode->getLatencyOfOutputAudioPort(c.upstreamPortIndex));
  }
  for (size_t i = 0; i < midiConnections_.size(); ++i) {
    const MidiConnection& c = midiConnections_[i];
    midiDelayLines_[i].setLength(
        latency -
        c.upstreamNode->getLatencyOfOutputMidiPort(c.upstreamPortIndex));
  }
  for (size_t i = 0; i < parameterChangeConnections_.size(); ++i) {
    const ParameterChangeConnection& c = parameterChangeConnections_[i];
    parameterChangeDelayLines_[i].setLength(
        latency - c.upstreamNode->getLatencyOfOutputParameterChangePort(
                      c.upstreamPortIndex));
  }
  for (AudioPortDelay& delay : audioDelays_) {
    delay.reset();
  }
  for (MidiDelayLine& line : midiDelayLines_) {
    line.reset();
  }
  for (ParameterChangeDelayLine& line : parameterChangeDelayLines_) {
    line.reset();
  }
  processor_->prepare(maximumBlockSize, sampleRate);
}

void ProcessorNode::reset() {
  for (AudioPortDelay& delay : audioDelays_) {
    delay.reset();
  }
  for (MidiDelayLine& line : midiDelayLines_) {
    line.reset();
  }
  for (ParameterChangeDelayLine& line : parameterChangeDelayLines_) {
    line.reset();
  }
  processor_->reset();
}

void ProcessorNode::setProcessingContext(
    std::shared_ptr<HostTransport> transport) {
  hostTransport_ = std::move(transport);
}

AudioPort& ProcessorNode::pullAudioPort(int32_t index) {
  if (index < 0) {
    throw std::out_of_range(
        "ProcessorNode::pullAudioPort: negative output port index " +
        std::to_string(index));
  }
  if (index >= getNumberOfOutputAudioPorts()) {
    throw std::runtime_error(
        "ProcessorNode::pullAudioPort: output port index " +
        std::to_string(index) + " does not exist.");
  }
  if (!processedThisBlock_) {
    processBlock();
  }
  return outputAudioPorts_[static_cast<size_t>(index)];
}

MidiPort& ProcessorNode::pullMidiPort(int32_t index) {
  if (index < 0) {
    throw std::out_of_range(
        "ProcessorNode::pullMidiPort: negative output port index " +
        std::to_string(index));
  }
  if (index >= getNumberOfOutputMidiPorts()) {
    throw std::runtime_error("ProcessorNode::pullMidiPort: output port index " +
                             std::to_string(index) + " does not exist.");
  }
  if (!processedThisBlock_) {
    processBlock();
  }
  return outputMidiPorts_[static_cast<size_t>(index)];
}

ParameterChangePort& ProcessorNode::pullParameterChangePort(int32_t index) {
  if (index < 0) {
    throw std::out_of_range(
        "ProcessorNode::pullParameterChangePort: negative output port index " +
        std::to_string(index));
  }
  if (index >= getNumberOfOutputParameterChangePorts()) {
    throw std::runtime_error(
        "ProcessorNode::pullParameterChangePort: output port index " +
        std::to_string(index) + " does not exist.");
  }
  if (!processedThisBlock_) {
    processBlock();
  }
  return outputParameterChangePorts_[static_cast<size_t>(index)];
}

void ProcessorNode::processBlock() {
  inputBlock_->clear();
  outputBlock_->clear();
  if (hostTransport_) {
    hostTransport_->copyToProcessingContext(inputBlock_->context);
    hostTransport_->copyToProcessingContext(outputBlock_->context);
    const int32_t nominal = inputBlock_->context.numSamples;
    if (nominal < 0) {
      throw std::runtime_error(
          "Cannot process block with negative nominal "
          "length " +
          std::to_string(nominal) +
          " on ProcessorNode. ProcessorNode unique "
          "identifier: " +
          id_);
    }
    for (const Core::Block* block : {inputBlock_.get(), outputBlock_.get()}) {
      if (block->audio.getNumChannels() > 0 &&
          block->audio.getNumSamples() < nominal) {
        throw std::runtime_error(
            "Cannot process block with nominal length " +
            std::to_string(nominal) +
            " samples on ProcessorNode. This node has non-empty audio "
            "buffers in its blocks, with length of only " +
            std::to_string(block->audio.getNumSamples()) +
            " samples. Use ProcessorNode::prepare (...) to allocate more.");
      }
    }
  }
  const int32_t numSamples = inputBlock_->context.numSamples;

  for (size_t i = 0; i < audioConnections_.size(); ++i) {
    const AudioConnection& c = audioConnections_[i];
    const AudioPort& upstream = c.pull();
    const AudioPort& adapted = channelAdapters_[i].adapt(upstream);
    // The upstream block may be shorter than this one when its node was
    // never prepared: refuse rather than read past it.
    if (adapted.getNumChannels() > 0 &&
        adapted.getBlock()->audio.getNumSamples() < numSamples) {
      throw std::runtime_error(
          "Cannot process block with nominal length " +
          std::to_string(numSamples) +
          " samples on ProcessorNode: the upstream audio of node `" +
          c.upstreamNode->getId() + "` holds only " +
          std::to_string(adapted.getBlock()->audio.getNumSamples()) +
          " samples. ProcessorNode unique identifier: " + id_);
    }
    audioDelays_[i].process(
        adapted, inputAudioPorts_[static_cast<size_t>(c.downstreamPortIndex)],
        numSamples);
  }
  for (size_t i = 0; i < midiConnections_.size(); ++i) {
    const MidiConnection& c = midiConnections_[i];
    const MidiPort& upstream = c.pull();
    midiDelayLines_[i].process(
        upstream.getMidiEventBuffer(),
        inputMidiPorts_[static_cast<size_t>(c.downstreamPortIndex)]
            .getMidiEventBuffer(),
        numSamples);
  }
  for (size_t i = 0; i < parameterChangeConnections_.size(); ++i) {
    const ParameterChangeConnection& c = parameterChangeConnections_[i];
    const ParameterChangePort& upstream = c.pull();
    parameterChangeDelayLines_[i].process(
        upstream.getParameterChanges(),
        inputParameterChangePorts_[static_cast<size_t>(c.downstreamPortIndex)]
            .getParameterChanges(),
        numSamples);
  }

  if (active_.load()) {
    processor_->process(*inputBlock_, *outputBlock_);
  } else if (!inputAudioPorts_.empty() && !outputAudioPorts_.empty()) {
    Core::copyAdaptingChannels(inputAudioPorts_.front().getView(),
                               outputAudioPorts_.front().getView());
  }
  processedThisBlock_ = true;
}

int32_t ProcessorNode::computeUpstreamLatency() const {
  int32_t latency = 0;
  for (const AudioConnection& c : audioConnections_) {
    latency = std::max(latency, c.upstreamNode->getLatencyOfOutputAudioPort(
                                    c.upstreamPortIndex));
  }
  for (const MidiConnection& c : midiConnections_) {
    latency = std::max(latency, c.upstreamNode->getLatencyOfOutputMidiPort(
                                    c.upstreamPortIndex));
  }
  for (const ParameterChangeConnection& c : parameterChangeConnections_) {
    latency =
        std::max(latency, c.upstreamNode->getLatencyOfOutputParameterChangePort(
                              c.upstreamPortIndex));
  }
  return latency;
}

int32_t ProcessorNode::nodeLatency() const {
  return addLatencies(computeUpstreamLatency(),
                      processor_->getLatencySamples());
}

int32_t ProcessorNode::getLatencyOfOutputAudioPort(int32_t) const {
  return nodeLatency();
}

int32_t ProcessorNode::getLatencyOfOutputMidiPort(int32_t) const {
  return nodeLatency();
}

int32_t ProcessorNode::getLatencyOfOutputParameterChangePort(int32_t) const {
  return nodeLatency();
}

int32_t ProcessorNode::getNumberOfChannelsInInputAudioPort(
    int32_t index) const {
  if (index < 0 || index >= getNumberOfInputAudioPorts()) {
    throw std::out_of_range(
        "ProcessorNode::getNumberOfChannelsInInputAudioPort: port index " +
        std::to_string(index) +
        " out of range. ProcessorNode unique "
        "identifier: " +
        id_);
  }
  return inputAudioPorts_[static_cast<size_t>(index)].getNumChannels();
}

int32_t ProcessorNode::getNumberOfChannelsInOutputAudioPort(
    int32_t index) const {
  if (index < 0 || index >= getNumberOfOutputAudioPorts()) {
    throw std::out_of_range(
        "ProcessorNode::getNumberOfChannelsInOutputAudioPort: port index " +
        std::to_string(index) +
        " out of range. ProcessorNode unique "
        "identifier: " +
        id_);
  }
  return outputAudioPorts_[static_cast<size_t>(index)].getNumChannels();
}

Core::StateData ProcessorNode::getState() const {
  const Core::StateData processorState = processor_->getState();
  json document;
  document["version"] = Core::Version::toString(Core::currentStateVersion());
  document["node_id"] = id_;
  document["node_type"] = "processor_node";
  document["processor_name"] = processor_->getName();
  document["processor_state"] =
      Core::parseJsonStrict(processorState.data(), processorState.size());
  document["processor_audio_buses_configuration"] =
      Processors::writeAudioBusesConfiguration(
          processor_->getAudioBuses().getActiveConfiguration());
  return Core::jsonToOctets(document);
}

void ProcessorNode::setState(const Core::StateData& state) {
  const json document = Core::parseJsonStrict(state.data(), state.size());
  const Core::Version version =
      Core::Version::parse(document.at("version").get<std::string>());
  if (version.major > Core::currentStateVersionMajor()) {
    throw std::runtime_error(
        "ProcessorNode: state was made with a newer major version (" +
        Core::Version::toString(version) + ") than this build of Vuzez AVO (" +
        Core::Version::toString(Core::currentStateVersion()) +
        "). Please update Vuzez AVO in order to build a node from this state.");
  }
  if (document.at("node_type").get<std::string>() != "processor_node") {
    throw std::runtime_error("ProcessorNode: invalid state given to setState");
  }
  const json upgraded =
      Core::applyStateTransforms(processorNodeTransforms(), document);
  setId(upgraded.at("node_id").get<std::string>());
  const std::string name = upgraded.at("processor_name").get<std::string>();
  const auto processorState = upgraded.find("processor_state");
  const std::string stateText =
      processorState == upgraded.end() || processorState->is_null()
          ? std::string("{}")
          : Core::jsonToText(*processorState);
  // The bus configuration is read before anything is replaced, so a
  // malformed one leaves the node whole.
  const Processors::AudioBusesConfiguration configuration =
      Processors::readAudioBusesConfiguration(
          upgraded.at("processor_audio_buses_configuration"));
  std::shared_ptr<Processors::IProcessor> processor =
      Processors::ProcessorFactory::build(
          name, Core::StateData(stateText.begin(), stateText.end()),
          std::shared_ptr<File::IResourceLoader>(File::makeLocalFileLoader()));
  processor->setAudioBusesConfiguration(configuration);
  Ports ports = makePorts(*processor);
  // Stored audio connections keep their adapters and delays, which fit the
  // input bus they were made for only.
  for (size_t i = 0; i < audioConnections_.size(); ++i) {
    const size_t port =
        static_cast<size_t>(audioConnections_[i].downstreamPortIndex);
    if (port >= ports.inputAudio.size() ||
        ports.inputAudio[port].getNumChannels() !=
            audioDelays_[i].getNumChannels()) {
      throw std::runtime_error(
          "ProcessorNode::setState: processor \"" + name +
          "\" has no input audio port " + std::to_string(port) + " of " +
          std::to_string(audioDelays_[i].getNumChannels()) +
          " channels for the stored connection. ProcessorNode unique "
          "identifier: " +
          id_);
    }
  }
  processor_ = std::move(processor);
  adoptPorts(std::move(ports));
  processedThisBlock_ = false;
}

}  // namespace Melodan::VuzezAVO::Graph
