/*
 * The table of built-in node factories that the pipeline manager registers
 * once, in its constructor, before any pipeline is built.
 *
 * The factories of the nodes that live in the media engine library are made
 * here. The nodes of the video, audio and engine libraries are made by
 * factories those libraries install by name (NBRInstallNodeFactoryMaker),
 * so that this library does not depend on them; a name with no installed
 * maker is left out of the registry and logged. Installation is process
 * wide and guarded by a mutex; install before the first media engine is
 * created.
 */
#ifndef MEDIA_ENGINE_PIPELINES_NBR_BUILTIN_NODE_FACTORIES_H_
#define MEDIA_ENGINE_PIPELINES_NBR_BUILTIN_NODE_FACTORIES_H_

#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "media_engine/framework/nbr_composite_node.h"
#include "media_engine/framework/nbr_media_unit.h"

struct VaeAudioFrame;

namespace nbr {

using NBRNodeFactoryMaker = std::function<std::unique_ptr<NBRNodeFactory>()>;

// The 26 factory names, in registration order.
const std::vector<std::string>& NBRBuiltinNodeFactoryNames();

// Installs (or, with an empty maker, removes) the maker of a factory name.
// Returns the maker it replaces (empty when there was none), so that a
// caller that installs for a while can put the table back as it was.
NBRNodeFactoryMaker NBRInstallNodeFactoryMaker(const std::string& name,
                                               NBRNodeFactoryMaker maker);

// Fills the registry with the table, in order.
void RegisterBuiltinNodeFactories(NBRNodeFactoryRegistry* registry);

// A raw-audio unit over the frame's samples (not copied, not owned): its
// timestamp (ms), channel count, sample rate and flag from the record.
std::unique_ptr<NBRAudioUnit> NBRAudioUnitFromFrame(const VaeAudioFrame& frame);

}  // namespace nbr

#endif  // MEDIA_ENGINE_PIPELINES_NBR_BUILTIN_NODE_FACTORIES_H_
