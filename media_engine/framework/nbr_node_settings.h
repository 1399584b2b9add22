/*
 * NBRNodeSettings: base of the settings records handed to node factories.
 * The pipeline fills one on its stack, passes its address as the factory's
 * argument and destroys it once the node exists; a node keeps copies or its
 * own shared references of what it needs. NBRSettingsAs reads the argument
 * back as the factory's record type.
 */
#ifndef MEDIA_ENGINE_FRAMEWORK_NBR_NODE_SETTINGS_H_
#define MEDIA_ENGINE_FRAMEWORK_NBR_NODE_SETTINGS_H_

#include <memory>
#include <utility>

#include "media_engine/framework/nbr_composite_node.h"

namespace nbr {

struct NBRNodeSettings {
  virtual ~NBRNodeSettings() = default;
};

// The argument as a T, or null when absent or of another record type.
// Factories pass only NBRNodeSettings records (or null) as arguments.
template <typename T>
const T* NBRSettingsAs(void* argument) {
  if (!argument)
    return nullptr;
  return dynamic_cast<const T*>(static_cast<NBRNodeSettings*>(argument));
}

// A factory making NodeT from (factory, settings); a missing or foreign
// record is replaced by a default SettingsT.
template <typename NodeT, typename SettingsT>
class NBRSettingsNodeFactory : public NBRNodeFactory {
 public:
  std::unique_ptr<NBRNode> create(void* argument) override {
    const SettingsT* settings = NBRSettingsAs<SettingsT>(argument);
    SettingsT defaults;
    return std::make_unique<NodeT>(this, settings ? *settings : defaults);
  }
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_FRAMEWORK_NBR_NODE_SETTINGS_H_
