#include "effects/music_dsp/graph/graph_container_node.h"

#include <algorithm>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "effects/music_dsp/core/state_transforms.h"
#include "effects/music_dsp/core/version.h"
#include "effects/music_dsp/file/local_file_loader.h"
#include "effects/music_dsp/graph/node_factory.h"
#include "effects/music_dsp/graph/node_reachability.h"

namespace Melodan::VuzezAVO::Graph {

using nlohmann::json;

namespace {

const char* portTypeWord(int32_t portType) {
  switch (portType) {
    case kAudioPortType:
      return "audio";
    case kMidiPortType:
      return "midi";
    default:
      return "parameter_change";
  }
}

const char* kContainerPrefix = "GraphContainerNode::";

}  // namespace

GraphContainerNode::GraphContainerNode(
    std::vector<std::shared_ptr<INode>> nodes,
    InputPortTable inputAudioPorts,
    InputPortTable inputMidiPorts,
    InputPortTable inputParameterChangePorts,
    OutputPortTable outputAudioPorts,
    OutputPortTable outputMidiPorts,
    OutputPortTable outputParameterChangePorts)
    : nodes_(std::move(nodes)),
      inputAudioPorts_(std::move(inputAudioPorts)),
      inputMidiPorts_(std::move(inputMidiPorts)),
      inputParameterChangePorts_(std::move(inputParameterChangePorts)),
      outputAudioPorts_(std::move(outputAudioPorts)),
      outputMidiPorts_(std::move(outputMidiPorts)),
      outputParameterChangePorts_(std::move(outputParameterChangePorts)) {}

const InputPortTable& GraphContainerNode::inputTable(int32_t portType) const {
  switch (portType) {
    case kAudioPortType:
      return inputAudioPorts_;
    case kMidiPortType:
      return inputMidiPorts_;
    default:
      return inputParameterChangePorts_;
  }
}

const OutputPortTable& GraphContainerNode::outputTable(int32_t portType) const {
  switch (portType) {
    case kAudioPortType:
      return outputAudioPorts_;
    case kMidiPortType:
      return outputMidiPorts_;
    default:
      return outputParameterChangePorts_;
  }
}

void GraphContainerNode::checkPortIndex(int32_t index,
                                        int32_t portType,
                                        int32_t direction,
                                        const char* operation) const {
  const size_t size = direction == kInputPortDirection
                          ? inputTable(portType).size()
                          : outputTable(portType).size();
  if (index < 0 || static_cast<size_t>(index) >= size) {
    throw std::out_of_range(std::string(kContainerPrefix) + operation +
                            ": out of range port index " +
                            std::to_string(index) + " for Graph with " +
                            std::to_string(size) + " ports. Graph id: " + id_);
  }
}

const InternalPort& GraphContainerNode::mappedOutput(
    int32_t index,
    int32_t portType,
    const char* operation) const {
  checkPortIndex(index, portType, kOutputPortDirection, operation);
  const InternalPort& port = outputTable(portType)[static_cast<size_t>(index)];
  if (!port.node) {
    throw std::runtime_error(
        std::string(kContainerPrefix) + operation + ": output " +
        portTypeWord(portType) + " port index " + std::to_string(index) +
        " is not mapped to an internal node. Graph id: " + id_);
  }
  return port;
}

const InternalPort* GraphContainerNode::findOutputPort(int32_t portType,
                                                       int32_t index) const {
  if (portType < kAudioPortType || portType > kParameterChangePortType) {
    return nullptr;
  }
  const OutputPortTable& table = outputTable(portType);
  if (index < 0 || static_cast<size_t>(index) >= table.size() ||
      !table[static_cast<size_t>(index)].node) {
    return nullptr;
  }
  return &table[static_cast<size_t>(index)];
}

template <typename Connection>
void GraphContainerNode::forwardConnection(const Connection& c,
                                           int32_t portType,
                                           const char* operation,
                                           std::vector<Connection>& stored) {
  checkPortIndex(c.downstreamPortIndex, portType, kInputPortDirection,
                 operation);
  // The container stores the record, so an upstream node that already
  // holds the container would close a loop even when no internal input
  // receives the connection.
  if (c.upstreamNode && nodeHolds(c.upstreamNode, *this)) {
    throw std::runtime_error(
        std::string(kContainerPrefix) + operation + ": connection from node `" +
        c.upstreamNode->getId() + "` would close a cycle. Graph id: " + id_);
  }
  const std::vector<InternalPort> entries =
      inputTable(portType)[static_cast<size_t>(c.downstreamPortIndex)];
  for (const InternalPort& entry : entries) {
    const Connection internal(c.upstreamNode, c.upstreamPortIndex,
                              entry.portIndex);
    if constexpr (std::is_same_v<Connection, AudioConnection>) {
      entry.node->addUpstreamAudioConnection(internal);
    } else if constexpr (std::is_same_v<Connection, MidiConnection>) {
      entry.node->addUpstreamMidiConnection(internal);
    } else {
      entry.node->addUpstreamParameterChangeConnection(internal);
    }
  }
  stored.push_back(c);
}

void GraphContainerNode::addUpstreamAudioConnection(const AudioConnection& c) {
  forwardConnection(c, kAudioPortType, "addUpstreamAudioConnection",
                    audioConnections_);
}

void GraphContainerNode::addUpstreamMidiConnection(const MidiConnection& c) {
  forwardConnection(c, kMidiPortType, "addUpstreamMidiConnection",
                    midiConnections_);
}

void GraphContainerNode::addUpstreamParameterChangeConnection(
    const ParameterChangeConnection& c) {
  forwardConnection(c, kParameterChangePortType,
                    "addUpstreamParameterChangeConnection",
                    parameterChangeConnections_);
}

void GraphContainerNode::prepare(int32_t maximumBlockSize, double sampleRate) {
  for (const std::shared_ptr<INode>& node : nodes_) {
    node->prepare(maximumBlockSize, sampleRate);
  }
}

void GraphContainerNode::reset() {
  for (const std::shared_ptr<INode>& node : nodes_) {
    node->reset();
  }
}

void GraphContainerNode::setActive(bool active) {
  for (const std::shared_ptr<INode>& node : nodes_) {
    node->setActive(active);
  }
}

bool GraphContainerNode::isActive() const {
  for (const std::shared_ptr<INode>& node : nodes_) {
    if (node->isActive()) {
      return true;
    }
  }
  return false;
}

void GraphContainerNode::setProcessingContext(
    std::shared_ptr<HostTransport> transport) {
  for (const std::shared_ptr<INode>& node : nodes_) {
    node->setProcessingContext(transport);
  }
}

void GraphContainerNode::beginNextBlock() {
  for (const std::shared_ptr<INode>& node : nodes_) {
    node->beginNextBlock();
  }
}

AudioPort& GraphContainerNode::pullAudioPort(int32_t index) {
  const InternalPort& port =
      mappedOutput(index, kAudioPortType, "pullAudioPort");
  const std::shared_ptr<INode> node = port.node;
  return node->pullAudioPort(port.portIndex);
}

MidiPort& GraphContainerNode::pullMidiPort(int32_t index) {
  const InternalPort& port = mappedOutput(index, kMidiPortType, "pullMidiPort");
  const std::shared_ptr<INode> node = port.node;
  return node->pullMidiPort(port.portIndex);
}

ParameterChangePort& GraphContainerNode::pullParameterChangePort(
    int32_t index) {
  const InternalPort& port =
      mappedOutput(index, kParameterChangePortType, "pullParameterChangePort");
  const std::shared_ptr<INode> node = port.node;
  return node->pullParameterChangePort(port.portIndex);
}

int32_t GraphContainerNode::getLatencyOfOutputAudioPort(int32_t index) const {
  const InternalPort& port =
      mappedOutput(index, kAudioPortType, "getLatencyOfOutputAudioPort");
  const std::shared_ptr<INode> node = port.node;
  return node->getLatencyOfOutputAudioPort(port.portIndex);
}

int32_t GraphContainerNode::getLatencyOfOutputMidiPort(int32_t index) const {
  const InternalPort& port =
      mappedOutput(index, kMidiPortType, "getLatencyOfOutputMidiPort");
  const std::shared_ptr<INode> node = port.node;
  return node->getLatencyOfOutputMidiPort(port.portIndex);
}

int32_t GraphContainerNode::getLatencyOfOutputParameterChangePort(
    int32_t index) const {
  const InternalPort& port = mappedOutput(
      index, kParameterChangePortType, "getLatencyOfOutputParameterChangePort");
  const std::shared_ptr<INode> node = port.node;
  return node->getLatencyOfOutputParameterChangePort(port.portIndex);
}

int32_t GraphContainerNode::getNumberOfChannelsInInputAudioPort(
    int32_t index) const {
  checkPortIndex(index, kAudioPortType, kInputPortDirection,
                 "getNumberOfChannelsInInputAudioPort");
  const std::vector<InternalPort>& entries =
      inputAudioPorts_[static_cast<size_t>(index)];
  if (entries.empty() || !entries.front().node) {
    throw std::runtime_error(
        std::string(kContainerPrefix) +
        "getNumberOfChannelsInInputAudioPort: input audio port index " +
        std::to_string(index) + " feeds no internal node. Graph id: " + id_);
  }
  const std::shared_ptr<INode> node = entries.front().node;
  return node->getNumberOfChannelsInInputAudioPort(entries.front().portIndex);
}

int32_t GraphContainerNode::getNumberOfChannelsInOutputAudioPort(
    int32_t index) const {
  const InternalPort& port = mappedOutput(
      index, kAudioPortType, "getNumberOfChannelsInOutputAudioPort");
  const std::shared_ptr<INode> node = port.node;
  return node->getNumberOfChannelsInOutputAudioPort(port.portIndex);
}

Core::StateData GraphContainerNode::getState() const {
  json document;
  document["version"] = Core::Version::toString(Core::currentStateVersion());
  document["node_id"] = id_;
  document["node_type"] = "graph_container_node";

  json nodes;
  for (const std::shared_ptr<INode>& node : nodes_) {
    const Core::StateData state = node->getState();
    nodes.push_back(Core::parseJsonStrict(state.data(), state.size()));
  }
  // Connections from outside (handed on from the container's inputs) are
  // not the container's own. They are told apart by the node object, not by
  // its id: an outside node may carry the id of an internal one.
  const auto isInternal = [this](const std::shared_ptr<INode>& node) {
    return node &&
           std::find(nodes_.begin(), nodes_.end(), node) != nodes_.end();
  };

  json connections;
  const auto writeConnections = [&](const auto& list, int32_t portType,
                                    const INode& downstream) {
    for (const auto& c : list) {
      if (!isInternal(c.upstreamNode)) {
        continue;
      }
      connections.push_back({{"port_type", portTypeWord(portType)},
                             {"upstream_node_id", c.upstreamNode->getId()},
                             {"upstream_port_index", c.upstreamPortIndex},
                             {"downstream_node_id", downstream.getId()},
                             {"downstream_port_index", c.downstreamPortIndex}});
    }
  };
  for (const std::shared_ptr<INode>& node : nodes_) {
    writeConnections(node->getUpstreamAudioConnections(), kAudioPortType,
                     *node);
  }
  for (const std::shared_ptr<INode>& node : nodes_) {
    writeConnections(node->getUpstreamMidiConnections(), kMidiPortType, *node);
  }
  for (const std::shared_ptr<INode>& node : nodes_) {
    writeConnections(node->getUpstreamParameterChangeConnections(),
                     kParameterChangePortType, *node);
  }

  json ports;
  const auto writePort = [&ports](const char* direction, int32_t portType,
                                  size_t index, const InternalPort& entry) {
    ports.push_back({{"port_direction", direction},
                     {"port_type", portTypeWord(portType)},
                     {"port_index", static_cast<int32_t>(index)},
                     {"internal_node_id", entry.node->getId()},
                     {"internal_node_port_index", entry.portIndex}});
  };
  for (int32_t portType :
       {kAudioPortType, kMidiPortType, kParameterChangePortType}) {
    const InputPortTable& table = inputTable(portType);
    for (size_t i = 0; i < table.size(); ++i) {
      for (const InternalPort& entry : table[i]) {
        if (entry.node) {
          writePort("input", portType, i, entry);
        }
      }
    }
  }
  for (int32_t portType :
       {kAudioPortType, kMidiPortType, kParameterChangePortType}) {
    const OutputPortTable& table = outputTable(portType);
    for (size_t i = 0; i < table.size(); ++i) {
      if (table[i].node) {
        writePort("output", portType, i, table[i]);
      }
    }
  }

  document["nodes"] = std::move(nodes);
  document["connections"] = std::move(connections);
  document["ports"] = std::move(ports);
  return Core::jsonToOctets(document);
}

void GraphContainerNode::setState(const Core::StateData& state) {
  const json document = Core::parseJsonStrict(state.data(), state.size());
  const Core::Version version =
      Core::Version::parse(document.at("version").get<std::string>());
  if (version.major > Core::currentStateVersionMajor()) {
    throw std::runtime_error(
        "GraphContainerNode::setState state was made with a newer major "
        "version (" +
        Core::Version::toString(version) + ") than this build of Vuzez AVO (" +
        Core::Version::toString(Core::currentStateVersion()) +
        "). Please update Vuzez AVO in order to build a node from this state.");
  }
  Core::StateTransformList transforms;
  Core::addStateTransform(
      transforms, "13.0.0",
      Core::StateTransforms::updateNonParametersFormatToV13());
  const Core::StateData upgraded =
      Core::applyStateTransformsToOctets(transforms, state);
  const std::shared_ptr<INode> built = NodeFactory::build(
      upgraded,
      std::shared_ptr<File::IResourceLoader>(File::makeLocalFileLoader()));
  const auto* container = dynamic_cast<const GraphContainerNode*>(built.get());
  if (container == nullptr) {
    throw std::runtime_error(
        "GraphContainerNode::setState: state is malformed " +
        std::string(upgraded.begin(), upgraded.end()));
  }
  nodes_ = container->nodes_;
  inputAudioPorts_ = container->inputAudioPorts_;
  inputMidiPorts_ = container->inputMidiPorts_;
  inputParameterChangePorts_ = container->inputParameterChangePorts_;
  outputAudioPorts_ = container->outputAudioPorts_;
  outputMidiPorts_ = container->outputMidiPorts_;
  outputParameterChangePorts_ = container->outputParameterChangePorts_;

  const std::vector<AudioConnection> audio = std::move(audioConnections_);
  audioConnections_.clear();
  for (const AudioConnection& c : audio) {
    addUpstreamAudioConnection(c);
  }
  const std::vector<MidiConnection> midi = std::move(midiConnections_);
  midiConnections_.clear();
  for (const MidiConnection& c : midi) {
    addUpstreamMidiConnection(c);
  }
  const std::vector<ParameterChangeConnection> parameterChanges =
      std::move(parameterChangeConnections_);
  parameterChangeConnections_.clear();
  for (const ParameterChangeConnection& c : parameterChanges) {
    addUpstreamParameterChangeConnection(c);
  }
}

}  // namespace Melodan::VuzezAVO::Graph
