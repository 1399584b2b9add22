// Builds live graph nodes from graph documents: a ProcessorNode for a
// processor node document, a GraphContainerNode (through the GraphBuilder)
// for a graph container document, recursively, nested nodes first.
//
// Documents come as parsed JSON, as octets, as a resource name looked up by
// a resource loader, or as a file path; search paths make a LocalFileLoader.
// Every document is upgraded to version 13.0.0 before it is read, and one
// of a newer major version is refused. Every failure is an exception (the
// document's, the processor factory's, the builder's or a node's; texts in
// the graph document format) and nothing partly built is returned. The
// built nodes are not prepared. No state is kept between calls; builds run
// on the caller's thread, never on the rendering thread.
#ifndef EFFECTS_MUSIC_DSP_GRAPH_NODE_FACTORY_H_
#define EFFECTS_MUSIC_DSP_GRAPH_NODE_FACTORY_H_

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "effects/music_dsp/core/json_utilities.h"
#include "effects/music_dsp/core/state_transforms.h"
#include "effects/music_dsp/file/local_file_loader.h"
#include "effects/music_dsp/file/path.h"
#include "effects/music_dsp/graph/node.h"

namespace Melodan::VuzezAVO::Graph {

namespace NodeFactory {

using Loader = std::shared_ptr<File::IResourceLoader>;
using SearchPaths = std::vector<std::string>;

// The core build from a node document; the loader goes to every processor.
std::shared_ptr<INode> build(nlohmann::json document, Loader loader);
// Parses the octets as one strict JSON document (the JSON library's parse
// error when they are not one), then builds.
std::shared_ptr<INode> build(const Core::StateData& octets, Loader loader);
std::shared_ptr<INode> build(const Core::StateData& octets,
                             const SearchPaths& searchPaths);
// Loads the resource through the loader and builds its text; text that is
// not JSON raises std::runtime_error "Unable to build node from file.
// Malformed JSON: " followed by the text.
std::shared_ptr<INode> build(const std::string& resourceName, Loader loader);
std::shared_ptr<INode> build(const std::string& resourceName,
                             const SearchPaths& searchPaths);
// Reads the whole file (MissingResourceException when it cannot be opened)
// and builds its text as above.
std::shared_ptr<INode> build(const File::Path& path, Loader loader);
std::shared_ptr<INode> build(const File::Path& path,
                             const SearchPaths& searchPaths);

}  // namespace NodeFactory

namespace ProcessorNodeUtilities {

// The version 12 upgrade of a processor node document: "ports"
// {"input_audio_channels", "output_audio_channels"} (channel count lists; a
// missing list is none, a lone number a list of one) becomes an active
// standard-layout bus per count under "processor_audio_buses_configuration",
// and "ports" is removed.
Core::StateTransform convertV12PortsToAudioBusesConfig();

}  // namespace ProcessorNodeUtilities

// A graph document's integer: integers as they are (wrapped to 32 bits),
// booleans as 0 or 1, other numbers truncated toward zero; a number outside
// the 32-bit range raises std::out_of_range, any other value the JSON
// library's type error.
int32_t readGraphInteger(const nlohmann::json& value);

}  // namespace Melodan::VuzezAVO::Graph

#endif  // EFFECTS_MUSIC_DSP_GRAPH_NODE_FACTORY_H_
