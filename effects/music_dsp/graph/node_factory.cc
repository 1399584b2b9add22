#include "effects/music_dsp/graph/node_factory.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

#include "effects/music_dsp/core/version.h"
#include "effects/music_dsp/file/file_utilities.h"
#include "effects/music_dsp/graph/graph_builder.h"
#include "effects/music_dsp/graph/processor_node.h"
#include "effects/music_dsp/processors/audio_buses_documents.h"
#include "effects/music_dsp/processors/audio_channels_layout.h"
#include "effects/music_dsp/processors/processor_factory.h"

namespace Melodan::VuzezAVO::Graph {

using nlohmann::json;

namespace {

// A collection of a graph document: an array's elements, an object's member
// values in key order, nothing for null, any other value as one element.
template <typename Visit>
void forEachElement(const json& collection, Visit visit) {
  if (collection.is_null()) {
    return;
  }
  if (collection.is_array() || collection.is_object()) {
    for (const json& element : collection) {
      visit(element);
    }
    return;
  }
  visit(collection);
}

// The member `key` of a container document, null when absent.
const json& graphMemberOrNull(const json& document, const char* key) {
  static const json kNull;
  const auto found = document.find(key);
  return found == document.end() ? kNull : *found;
}

// A text member of a node document; absent or not a string raises the
// library's type error.
std::string readNodeText(const json& document, const char* key) {
  return graphMemberOrNull(document, key).get<std::string>();
}

int32_t readPortType(const json& record) {
  const std::string type = record.at("port_type").get<std::string>();
  if (type == "audio") {
    return kAudioPortType;
  }
  if (type == "midi") {
    return kMidiPortType;
  }
  if (type == "parameter_change") {
    return kParameterChangePortType;
  }
  throw std::runtime_error("NodeFactory::build: unknown port_type");
}

std::shared_ptr<INode> buildProcessorNode(const json& document,
                                          Core::StateTransformList transforms,
                                          NodeFactory::Loader loader) {
  Core::addStateTransform(
      transforms, "13.0.0",
      ProcessorNodeUtilities::convertV12PortsToAudioBusesConfig());
  const json upgraded = Core::applyStateTransforms(transforms, document);
  const std::string name = readNodeText(upgraded, "processor_name");
  const json& processorState = graphMemberOrNull(upgraded, "processor_state");
  const std::string stateText = processorState.is_null()
                                    ? std::string("{}")
                                    : Core::jsonToText(processorState);
  std::shared_ptr<Processors::IProcessor> processor =
      Processors::ProcessorFactory::build(
          name, Core::StateData(stateText.begin(), stateText.end()),
          std::move(loader));
  processor->setAudioBusesConfiguration(Processors::readAudioBusesConfiguration(
      upgraded.at("processor_audio_buses_configuration")));
  auto node = std::make_shared<ProcessorNode>(std::move(processor));
  node->setId(readNodeText(upgraded, "node_id"));
  return node;
}

std::shared_ptr<INode> buildContainerNode(
    const json& document,
    const Core::StateTransformList& transforms,
    const NodeFactory::Loader& loader) {
  const json upgraded = Core::applyStateTransforms(transforms, document);
  GraphBuilder builder;
  forEachElement(
      graphMemberOrNull(upgraded, "nodes"), [&](const json& element) {
        const std::string id = element.at("node_id").get<std::string>();
        builder.insertNode(id, NodeFactory::build(element, loader));
      });
  forEachElement(
      graphMemberOrNull(upgraded, "connections"), [&](const json& connection) {
        const int32_t portType = readPortType(connection);
        NodeEndpoint downstream{
            connection.at("downstream_node_id").get<std::string>(),
            readGraphInteger(connection.at("downstream_port_index"))};
        NodeEndpoint upstream{
            connection.at("upstream_node_id").get<std::string>(),
            readGraphInteger(connection.at("upstream_port_index"))};
        builder.withConnection(portType, downstream, upstream);
      });
  forEachElement(graphMemberOrNull(upgraded, "ports"), [&](const json& port) {
    const std::string direction = port.at("port_direction").get<std::string>();
    int32_t directionCode = kInputPortDirection;
    if (direction == "output") {
      directionCode = kOutputPortDirection;
    } else if (direction != "input") {
      throw std::runtime_error("NodeFactory::build: unknown port_direction");
    }
    const int32_t portType = readPortType(port);
    const int32_t portIndex = readGraphInteger(port.at("port_index"));
    NodeEndpoint internal{
        port.at("internal_node_id").get<std::string>(),
        readGraphInteger(port.at("internal_node_port_index"))};
    builder.withPort(directionCode, portType, portIndex, internal);
  });
  return builder.build();
}

// The file and resource entry points' text check, merged with the parse.
json parseDocumentText(const std::string& text) {
  try {
    return Core::parseJsonStrict(text);
  } catch (const std::exception&) {
    throw std::runtime_error(
        "Unable to build node from file. Malformed JSON: " + text);
  }
}

NodeFactory::Loader makeSearchPathLoader(
    const NodeFactory::SearchPaths& searchPaths) {
  return std::make_shared<File::LocalFileLoader>(searchPaths);
}

}  // namespace

int32_t readGraphInteger(const json& value) {
  if (value.is_number_float()) {
    const double number = value.get<double>();
    const double truncated = std::trunc(number);
    if (!(truncated >= std::numeric_limits<int32_t>::min() &&
          truncated <= std::numeric_limits<int32_t>::max())) {
      throw std::out_of_range("NodeFactory::build: the number " + value.dump() +
                              " is not a 32-bit integer");
    }
    return static_cast<int32_t>(truncated);
  }
  if (value.is_number_unsigned()) {
    return static_cast<int32_t>(value.get<uint64_t>());
  }
  if (value.is_number_integer()) {
    return static_cast<int32_t>(value.get<int64_t>());
  }
  if (value.is_boolean()) {
    return value.get<bool>() ? 1 : 0;
  }
  // Raises the library's type error for every other kind of value.
  return value.get<int32_t>();
}

namespace NodeFactory {

std::shared_ptr<INode> build(json document, Loader loader) {
  const Core::Version version =
      Core::Version::parse(readNodeText(document, "version"));
  if (version.major > Core::currentStateVersionMajor()) {
    throw std::runtime_error(
        "NodeFactory::buildNode: state was made with a newer major version (" +
        Core::Version::toString(version) + ") than this build of Vuzez AVO (" +
        Core::Version::toString(Core::currentStateVersion()) +
        "). Please update Vuzez AVO in order to build a node from this state.");
  }
  Core::StateTransformList transforms;
  Core::addStateTransform(
      transforms, "13.0.0",
      Core::StateTransforms::updateNonParametersFormatToV13());
  const std::string nodeType = readNodeText(document, "node_type");
  if (nodeType == "processor_node") {
    return buildProcessorNode(document, std::move(transforms),
                              std::move(loader));
  }
  if (nodeType == "graph_container_node") {
    return buildContainerNode(document, transforms, loader);
  }
  throw std::runtime_error("NodeFactory::build: unknown node_type");
}

std::shared_ptr<INode> build(const Core::StateData& octets, Loader loader) {
  return build(Core::parseJsonStrict(octets.data(), octets.size()),
               std::move(loader));
}

std::shared_ptr<INode> build(const Core::StateData& octets,
                             const SearchPaths& searchPaths) {
  return build(octets, makeSearchPathLoader(searchPaths));
}

std::shared_ptr<INode> build(const std::string& resourceName, Loader loader) {
  if (!loader) {
    throw std::invalid_argument(
        "NodeFactory::build: no resource loader for resource `" + resourceName +
        "`");
  }
  const std::vector<uint8_t> data = loader->load(resourceName)->getData();
  const std::string text(data.begin(), data.end());
  return build(parseDocumentText(text), std::move(loader));
}

std::shared_ptr<INode> build(const std::string& resourceName,
                             const SearchPaths& searchPaths) {
  return build(resourceName, makeSearchPathLoader(searchPaths));
}

std::shared_ptr<INode> build(const File::Path& path, Loader loader) {
  const std::string text = File::readFileToString(path.str());
  return build(parseDocumentText(text), std::move(loader));
}

std::shared_ptr<INode> build(const File::Path& path,
                             const SearchPaths& searchPaths) {
  return build(path, makeSearchPathLoader(searchPaths));
}

}  // namespace NodeFactory

namespace ProcessorNodeUtilities {

namespace {

json readV12ChannelList(const json& ports, const char* key) {
  if (ports.is_null()) {
    return nullptr;
  }
  if (!ports.is_object()) {
    // Raises the library's type error.
    return ports.at(key);
  }
  const auto found = ports.find(key);
  return found == ports.end() ? json() : *found;
}

std::vector<Processors::AudioBusConfiguration> v12Buses(const json& list) {
  std::vector<Processors::AudioBusConfiguration> buses;
  forEachElement(list, [&buses](const json& element) {
    Processors::AudioBusConfiguration bus;
    bus.audioChannelsLayout = Processors::AudioChannelsLayout::standardLayout(
        readGraphInteger(element));
    bus.isActive = true;
    buses.push_back(std::move(bus));
  });
  return buses;
}

}  // namespace

Core::StateTransform convertV12PortsToAudioBusesConfig() {
  return [](json& document) {
    const json ports = graphMemberOrNull(document, "ports");
    Processors::AudioBusesConfiguration configuration;
    configuration.inputs =
        v12Buses(readV12ChannelList(ports, "input_audio_channels"));
    configuration.outputs =
        v12Buses(readV12ChannelList(ports, "output_audio_channels"));
    document["processor_audio_buses_configuration"] =
        Processors::writeAudioBusesConfiguration(configuration);
    document.erase("ports");
  };
}

}  // namespace ProcessorNodeUtilities

}  // namespace Melodan::VuzezAVO::Graph
