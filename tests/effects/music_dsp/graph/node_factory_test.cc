#include "effects/music_dsp/graph/node_factory.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "effects/music_dsp/file/missing_resource_exception.h"
#include "effects/music_dsp/graph/graph_container_node.h"
#include "effects/music_dsp/graph/processor_node.h"
#include "gtest/gtest.h"
#include "tests/effects/music_dsp/graph/graph_test_processors.h"

namespace Melodan::VuzezAVO::Graph {
namespace {

using nlohmann::json;
using testing::errorOf;

json busesDocument(const std::vector<const char*>& inputs,
                   const std::vector<const char*>& outputs) {
  json document = {{"inputs", json::array()}, {"outputs", json::array()}};
  for (const char* layout : inputs) {
    document["inputs"].push_back(
        {{"audio_channels_layout", layout}, {"is_active", true}});
  }
  for (const char* layout : outputs) {
    document["outputs"].push_back(
        {{"audio_channels_layout", layout}, {"is_active", true}});
  }
  return document;
}

json factoryProcessor(const std::string& id, const std::string& name = "Gain") {
  return {{"version", "13.0.0"},
          {"node_type", "processor_node"},
          {"node_id", id},
          {"processor_name", name},
          {"processor_state",
           {{"parameters", json::object()}, {"version", "13.0.0"}}},
          {"processor_audio_buses_configuration",
           busesDocument({"Mono"}, {"Mono"})}};
}

json audioConnection(const std::string& from,
                     json fromPort,
                     const std::string& to,
                     json toPort) {
  return {{"port_type", "audio"},
          {"upstream_node_id", from},
          {"upstream_port_index", fromPort},
          {"downstream_node_id", to},
          {"downstream_port_index", toPort}};
}

json portRecord(const char* direction,
                json index,
                const std::string& internal,
                json internalPort = 0,
                const char* type = "audio") {
  return {{"port_direction", direction},
          {"port_type", type},
          {"port_index", index},
          {"internal_node_id", internal},
          {"internal_node_port_index", internalPort}};
}

// "a" (Filter) into "b" (Gain), container input 0 into "a", output 0 from
// "b".
json twoNodeGraph() {
  return {
      {"version", "13.0.0"},
      {"node_type", "graph_container_node"},
      {"node_id", "root_id"},
      {"nodes", {factoryProcessor("a", "Filter"), factoryProcessor("b")}},
      {"connections", {audioConnection("a", 0, "b", 0)}},
      {"ports", {portRecord("input", 0, "a"), portRecord("output", 0, "b")}}};
}

std::shared_ptr<INode> buildText(const std::string& text) {
  return NodeFactory::build(Core::StateData(text.begin(), text.end()),
                            NodeFactory::SearchPaths{});
}

std::string writtenText(const INode& node) {
  const Core::StateData state = node.getState();
  return std::string(state.begin(), state.end());
}

enum class Kind {
  kRuntime,
  kInvalidArgument,
  kOutOfRange,
  kJsonParse,
  kJsonType,
  kJsonMissingKey,
};

const char* kindName(Kind kind) {
  switch (kind) {
    case Kind::kRuntime:
      return "runtime error";
    case Kind::kInvalidArgument:
      return "invalid argument";
    case Kind::kOutOfRange:
      return "out of range";
    case Kind::kJsonParse:
      return "JSON parse error";
    case Kind::kJsonType:
      return "JSON type error";
    default:
      return "JSON missing key";
  }
}

// The kind and text of what the build raises; "none" when it builds.
std::pair<std::string, std::string> failureOf(
    const std::function<void()>& call) {
  try {
    call();
  } catch (const json::parse_error& error) {
    return {kindName(Kind::kJsonParse), ""};
  } catch (const json::type_error& error) {
    return {kindName(Kind::kJsonType), ""};
  } catch (const json::out_of_range& error) {
    return {kindName(Kind::kJsonMissingKey), ""};
  } catch (const std::invalid_argument& error) {
    return {kindName(Kind::kInvalidArgument), error.what()};
  } catch (const std::out_of_range& error) {
    return {kindName(Kind::kOutOfRange), error.what()};
  } catch (const std::runtime_error& error) {
    return {kindName(Kind::kRuntime), error.what()};
  }
  return {"none", ""};
}

TEST(NodeFactoryTest, EveryFailureHasItsKindAndText) {
  struct Case {
    const char* condition;
    std::function<void(json&)> change;
    Kind kind;
    std::string message;  // ours; empty for the JSON library's own
  };
  const std::string newer =
      "NodeFactory::buildNode: state was made with a newer major version "
      "(14.0.0) than this build of Vuzez AVO (13.0.0). Please update Vuzez "
      "AVO in order to build a node from this state.";
  const Case cases[] = {
      {"version missing", [](json& d) { d.erase("version"); }, Kind::kJsonType,
       ""},
      {"version not a string", [](json& d) { d["version"] = 13; },
       Kind::kJsonType, ""},
      {"nested version missing",
       [](json& d) { d["nodes"][0].erase("version"); }, Kind::kJsonType, ""},
      {"version malformed", [](json& d) { d["version"] = "13.0"; },
       Kind::kInvalidArgument,
       "Version::parse cannot interpret short_string argument `13.0`"},
      {"newer major", [](json& d) { d["version"] = "14.0.0"; }, Kind::kRuntime,
       newer},
      {"nested newer major",
       [](json& d) { d["nodes"][1]["version"] = "14.0.0"; }, Kind::kRuntime,
       newer},
      {"node_type missing", [](json& d) { d.erase("node_type"); },
       Kind::kJsonType, ""},
      {"node_type unknown", [](json& d) { d["node_type"] = "mixer_node"; },
       Kind::kRuntime, "NodeFactory::build: unknown node_type"},
      {"processor node_id missing",
       [](json& d) { d["nodes"][0]["processor_name"] = 1; }, Kind::kJsonType,
       ""},
      {"nodes element without node_id",
       [](json& d) { d["nodes"][0].erase("node_id"); }, Kind::kJsonMissingKey,
       ""},
      {"nodes element not an object", [](json& d) { d["nodes"] = 5; },
       Kind::kJsonType, ""},
      {"connection not an object", [](json& d) { d["connections"] = "a"; },
       Kind::kJsonType, ""},
      {"port_type unknown",
       [](json& d) { d["connections"][0]["port_type"] = "video"; },
       Kind::kRuntime, "NodeFactory::build: unknown port_type"},
      {"port_direction unknown",
       [](json& d) { d["ports"][0]["port_direction"] = "sideways"; },
       Kind::kRuntime, "NodeFactory::build: unknown port_direction"},
      {"connection key missing",
       [](json& d) { d["connections"][0].erase("upstream_port_index"); },
       Kind::kJsonMissingKey, ""},
      {"port key missing",
       [](json& d) { d["ports"][1].erase("internal_node_id"); },
       Kind::kJsonMissingKey, ""},
      {"integer field a string",
       [](json& d) { d["connections"][0]["downstream_port_index"] = "0"; },
       Kind::kJsonType, ""},
      {"integer field outside 32 bits",
       [](json& d) { d["ports"][0]["port_index"] = 1e300; }, Kind::kOutOfRange,
       "NodeFactory::build: the number 1e+300 is not a 32-bit integer"},
      {"bus configuration missing",
       [](json& d) {
         d["nodes"][1].erase("processor_audio_buses_configuration");
       },
       Kind::kJsonMissingKey, ""},
      {"bus configuration malformed",
       [](json& d) {
         d["nodes"][1]["processor_audio_buses_configuration"]["inputs"] = 3;
       },
       Kind::kJsonType, ""},
      {"negative port_index", [](json& d) { d["ports"][0]["port_index"] = -1; },
       Kind::kOutOfRange,
       "GraphBuilder::withPort: container port index -1 is outside 0 to "
       "1023."},
      {"port_index of 1024 or more",
       [](json& d) { d["ports"][1]["port_index"] = 2147483647; },
       Kind::kOutOfRange,
       "GraphBuilder::withPort: container port index 2147483647 is outside 0 "
       "to 1023."},
      {"negative internal port index",
       [](json& d) { d["ports"][1]["internal_node_port_index"] = -2; },
       Kind::kOutOfRange,
       "GraphBuilder::withPort: negative port index -2 of internal node `b`."},
      {"no processor of the name",
       [](json& d) { d["nodes"][1]["processor_name"] = "Flanger"; },
       Kind::kInvalidArgument,
       "ProcessorFactory::build: no processor exists with name `Flanger`"},
      {"processor refuses the state",
       [](json& d) { d["nodes"][1].erase("processor_state"); },
       Kind::kInvalidArgument,
       "ProcessorFactory::build: Invalid state argument detected for "
       "processor: \"Gain\""},
      {"duplicate node ids", [](json& d) { d["nodes"][1]["node_id"] = "a"; },
       Kind::kInvalidArgument,
       "GraphBuilder::insertNode: Node id `a` already exists. Node ids must be "
       "unique."},
      {"connection from an absent node",
       [](json& d) {
         d["connections"][0]["upstream_node_id"] = "x";
         d["connections"][0]["downstream_node_id"] = "y";
       },
       Kind::kOutOfRange,
       "GraphBuilder::withConnection: upstream node id `x` does not exist."},
      {"connection to an absent node",
       [](json& d) { d["connections"][0]["downstream_node_id"] = "y"; },
       Kind::kOutOfRange,
       "GraphBuilder::withConnection: downstream node id `y` does not exist."},
      {"port of an absent node",
       [](json& d) { d["ports"][1]["internal_node_id"] = "z"; },
       Kind::kOutOfRange,
       "There is no node named 'z' in the graph. Available nodes: 'a', 'b'"},
      {"connection the node refuses",
       [](json& d) { d["connections"][0]["downstream_port_index"] = 3; },
       Kind::kRuntime,
       "Can't connect to missing input audio port 3 on ProcessorNode with only "
       "1 input ports. ProcessorNode unique identifier: b"},
      {"connection already made",
       [](json& d) {
         d["connections"].push_back(audioConnection("a", 0, "b", 0));
       },
       Kind::kRuntime,
       "Input audio port 0 is already connected to ProcessorNode. "
       "ProcessorNode unique identifier: b"},
      {"connection closing a cycle",
       [](json& d) {
         d["connections"].push_back(audioConnection("b", 0, "a", 0));
       },
       Kind::kRuntime,
       "ProcessorNode: AudioConnection from node `b` would close a cycle. "
       "ProcessorNode unique identifier: a"},
      {"inconsistent input channels",
       [](json& d) {
         d["nodes"][1]["processor_audio_buses_configuration"] =
             busesDocument({"Stereo"}, {"Mono"});
         d["connections"] = nullptr;
         d["ports"].push_back(portRecord("input", 0, "b"));
       },
       Kind::kRuntime,
       "GraphBuilderUtilities::assertInputAudioPortsHaveConsistentChannels: "
       "inconsistent number of input audio channels in nodes exposed via "
       "graph port index 0."},
  };
  EXPECT_EQ(failureOf([] { buildText(twoNodeGraph().dump()); }).first, "none");
  for (const Case& test : cases) {
    json document = twoNodeGraph();
    test.change(document);
    const auto failure = failureOf([&] { buildText(document.dump()); });
    EXPECT_EQ(failure.first, kindName(test.kind)) << test.condition;
    EXPECT_EQ(failure.second, test.message) << test.condition;
  }
}

TEST(NodeFactoryTest, TextThatIsNotJson) {
  for (const std::string text :
       {std::string("{\"version\":"), std::string("{} // comment"),
        std::string(""), std::string(300, '[') + std::string(300, ']')}) {
    EXPECT_THROW(buildText(text), json::parse_error) << text;
  }
}

class GraphFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ =
        ::testing::TempDir() + "graph_factory_" + std::to_string(::getpid()) +
        "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::remove(path().c_str());
  }
  void TearDown() override { std::remove(path().c_str()); }
  std::string path() const { return directory_ + ".json"; }
  void write(const std::string& text) const {
    std::ofstream(path(), std::ios::binary) << text;
  }
  std::string directory_;
};

TEST_F(GraphFileTest, FilesAndResources) {
  const File::Path file(path(), File::PathType::Posix);
  EXPECT_THROW(NodeFactory::build(file, NodeFactory::SearchPaths{}),
               File::MissingResourceException);
  write("{\"version\": 13");
  EXPECT_EQ(errorOf<std::runtime_error>(
                [&] { NodeFactory::build(file, NodeFactory::SearchPaths{}); }),
            "Unable to build node from file. Malformed JSON: {\"version\": 13");
  write(twoNodeGraph().dump(2));
  std::shared_ptr<INode> fromFile =
      NodeFactory::build(file, NodeFactory::SearchPaths{});
  EXPECT_EQ(fromFile->getNumberOfOutputAudioPorts(), 1);

  // A resource name is a "file://" URI under the search paths.
  const std::string directory = ::testing::TempDir();
  const std::string name = path().substr(directory.size());
  std::shared_ptr<INode> fromResource =
      NodeFactory::build("file://" + name, NodeFactory::SearchPaths{directory});
  EXPECT_EQ(writtenText(*fromResource), writtenText(*fromFile));
  EXPECT_THROW(NodeFactory::build(std::string("file://absent.json"),
                                  NodeFactory::SearchPaths{directory}),
               File::MissingResourceException);
}

TEST(NodeFactoryTest, VersionsAreTestedAndUpgraded) {
  json minor = twoNodeGraph();
  minor["version"] = "13.4.1";
  minor["nodes"][0]["version"] = "v13.7.2";
  EXPECT_EQ(writtenText(*buildText(minor.dump())),
            writtenText(*buildText(twoNodeGraph().dump())));

  // Version 12 stored numbers as text; the upgrade types them.
  json old = twoNodeGraph();
  old["version"] = "12.2.0";
  old["connections"][0]["upstream_port_index"] = "0";
  old["ports"][1]["port_index"] = "0";
  EXPECT_EQ(writtenText(*buildText(old.dump())),
            writtenText(*buildText(twoNodeGraph().dump())));
}

TEST(NodeFactoryTest, Version12PortsBecomeBuses) {
  json node = factoryProcessor("old", "Filter");
  node["version"] = "12.0.0";
  node.erase("processor_audio_buses_configuration");
  node["ports"] = {{"input_audio_channels", {1}},
                   {"output_audio_channels", {2}}};
  std::shared_ptr<INode> built = buildText(node.dump());
  EXPECT_EQ(built->getId(), "old");
  EXPECT_EQ(built->getNumberOfChannelsInInputAudioPort(0), 1);
  EXPECT_EQ(built->getNumberOfChannelsInOutputAudioPort(0), 2);
  const json written = json::parse(writtenText(*built));
  EXPECT_EQ(written["version"], "13.0.0");
  EXPECT_FALSE(written.contains("ports"));
  EXPECT_EQ(written["processor_audio_buses_configuration"],
            busesDocument({"Mono"}, {"Stereo"}));

  node["ports"] = {{"input_audio_channels", {"2"}},
                   {"output_audio_channels", 2}};
  built = buildText(node.dump());
  EXPECT_EQ(built->getNumberOfChannelsInInputAudioPort(0), 2);
  EXPECT_EQ(built->getNumberOfChannelsInOutputAudioPort(0), 2);

  json document = {{"ports", {{"output_audio_channels", nullptr}}}};
  ProcessorNodeUtilities::convertV12PortsToAudioBusesConfig()(document);
  EXPECT_EQ(
      document,
      json({{"processor_audio_buses_configuration", busesDocument({}, {})}}));
  json tooMany = {{"ports", {{"input_audio_channels", {9}}}}};
  EXPECT_THROW(
      ProcessorNodeUtilities::convertV12PortsToAudioBusesConfig()(tooMany),
      std::runtime_error);
}

TEST(NodeFactoryTest, WrittenStateFollowsTheFormat) {
  json document = twoNodeGraph();
  document["connections"][0]["upstream_port_index"] = 0.9;
  document["connections"][0]["downstream_port_index"] = false;
  std::shared_ptr<INode> root = buildText(document.dump());
  const std::string text = writtenText(*root);
  EXPECT_EQ(text.find('\n'), std::string::npos);
  // Compact with sorted keys: the text is its own canonical dump.
  EXPECT_EQ(json::parse(text).dump(), text);
  const json written = json::parse(text);
  EXPECT_EQ(written["node_id"], "unknown");
  EXPECT_EQ(written["nodes"][0]["node_id"], "a");
  EXPECT_EQ(written["nodes"][0]["processor_name"], "Filter");
  EXPECT_EQ(written["connections"][0]["upstream_port_index"], 0);
  EXPECT_EQ(written["ports"].size(), 2u);
  EXPECT_EQ(written["nodes"][1]["processor_state"]["version"], "13.0.0");

  // Rebuilding the written state gives the same octets again.
  EXPECT_EQ(writtenText(*buildText(text)), text);
  // Two builds are independent graphs with equal state.
  EXPECT_NE(buildText(text), buildText(text));
}

TEST(NodeFactoryTest, IntegersFollowTheLibrarysConversion) {
  EXPECT_EQ(readGraphInteger(json(1.9)), 1);
  EXPECT_EQ(readGraphInteger(json(-1.9)), -1);
  EXPECT_EQ(readGraphInteger(json(true)), 1);
  EXPECT_EQ(readGraphInteger(json(false)), 0);
  EXPECT_EQ(readGraphInteger(json(7)), 7);
  EXPECT_THROW(readGraphInteger(json("1")), json::type_error);
  EXPECT_THROW(readGraphInteger(json(nullptr)), json::type_error);
  EXPECT_THROW(readGraphInteger(json(3e9)), std::out_of_range);
}

TEST(NodeFactoryTest, ContainerCollections) {
  json empty = {{"version", "13.0.0"},
                {"node_type", "graph_container_node"},
                {"node_id", "x"}};
  std::shared_ptr<INode> built = buildText(empty.dump());
  EXPECT_EQ(writtenText(*built),
            "{\"connections\":null,\"node_id\":\"unknown\",\"node_type\":"
            "\"graph_container_node\",\"nodes\":null,\"ports\":null,"
            "\"version\":\"13.0.0\"}");
  empty["connections"] = nullptr;
  empty["nodes"] = json::array();
  EXPECT_EQ(writtenText(*buildText(empty.dump())), writtenText(*built));

  // Nodes given as an object are read in key order; a connection may come
  // before the node it names in the text.
  json graph = twoNodeGraph();
  json nodes = json::object();
  nodes["2"] = graph["nodes"][0];
  nodes["1"] = graph["nodes"][1];
  graph["nodes"] = nodes;
  EXPECT_EQ(writtenText(*buildText(graph.dump())),
            writtenText(*buildText(twoNodeGraph().dump())));

  // Two input records of one index feed two internal inputs; two output
  // records of one index: the second wins.
  json fan = twoNodeGraph();
  fan["connections"] = nullptr;
  fan["ports"] = {portRecord("input", 0, "b"), portRecord("input", 0, "a"),
                  portRecord("output", 0, "a"), portRecord("output", 0, "b")};
  const json written = json::parse(writtenText(*buildText(fan.dump())));
  ASSERT_EQ(written["ports"].size(), 3u);
  EXPECT_EQ(written["ports"][0]["internal_node_id"], "b");
  EXPECT_EQ(written["ports"][1]["internal_node_id"], "a");
  EXPECT_EQ(written["ports"][2]["port_direction"], "output");
  EXPECT_EQ(written["ports"][2]["internal_node_id"], "b");
  EXPECT_TRUE(written["connections"].is_null());
}

TEST(NodeFactoryTest, NestedContainersAndLoneProcessors) {
  json inner = twoNodeGraph();
  inner["node_id"] = "inner";
  json outer = {
      {"version", "13.0.0"},
      {"node_type", "graph_container_node"},
      {"node_id", "outer"},
      {"nodes", {inner, factoryProcessor("z")}},
      {"connections", {audioConnection("inner", 0, "z", 0)}},
      {"ports",
       {portRecord("input", 0, "inner"), portRecord("output", 0, "z")}}};
  std::shared_ptr<INode> root = buildText(outer.dump());
  auto container = std::dynamic_pointer_cast<GraphContainerNode>(root);
  ASSERT_NE(container, nullptr);
  ASSERT_EQ(container->getInternalNodes().size(), 2u);
  EXPECT_EQ(container->getInternalNodes()[0]->getId(), "inner");
  auto nested = std::dynamic_pointer_cast<GraphContainerNode>(
      container->getInternalNodes()[0]);
  ASSERT_NE(nested, nullptr);
  EXPECT_EQ(nested->getInternalNodes().size(), 2u);
  EXPECT_EQ(writtenText(*buildText(writtenText(*root))), writtenText(*root));

  std::shared_ptr<INode> lone = buildText(factoryProcessor("solo").dump());
  ASSERT_NE(std::dynamic_pointer_cast<ProcessorNode>(lone), nullptr);
  EXPECT_EQ(lone->getId(), "solo");
}

TEST(NodeFactoryTest, RefusedBusConfigurationDoesNotFailTheBuild) {
  json node = factoryProcessor("g");
  node["processor_audio_buses_configuration"] =
      busesDocument({"Mono", "Mono"}, {"Mono"});
  std::shared_ptr<INode> built = buildText(node.dump());
  EXPECT_EQ(built->getNumberOfInputAudioPorts(), 1);
}

}  // namespace
}  // namespace Melodan::VuzezAVO::Graph
