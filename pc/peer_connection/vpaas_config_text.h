// The engine's server configuration text as the peer connection factory
// wrapper keeps it: only a JSON document whose root is an object is accepted.
#ifndef PC_PEER_CONNECTION_VPAAS_CONFIG_TEXT_H_
#define PC_PEER_CONNECTION_VPAAS_CONFIG_TEXT_H_

#include <string>

#include "base/engine/vexo_basic_engine_context.h"

namespace vexo {

// Copies `candidate` into `*destination` and answers true when it parses as
// JSON with an object at the root; otherwise leaves `*destination` alone.
bool ValidateJsonObjectText(std::string* destination,
                            const std::string& candidate);

// Plain text copy and assignment, for the factory wrapper.
std::string CopyConfigText(const std::string& text);
void AssignConfigText(std::string* destination, const std::string& text);

class VpaasConfigText {
 public:
  // Reads the engine's server configuration text once, now; a missing
  // component or a text that is not a JSON object leaves the holder empty.
  explicit VpaasConfigText(const EngineContextRef& engine);
  ~VpaasConfigText();

  const std::string& text() const { return text_; }

 private:
  std::string text_;
  EngineContextRef engine_;
};

}  // namespace vexo

#endif  // PC_PEER_CONNECTION_VPAAS_CONFIG_TEXT_H_
