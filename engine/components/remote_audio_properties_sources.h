// The engine's two sources of the session mux's remote audio properties
// report: the media control configer's report switch and the remote stream
// identities the rooms register with the stream information registry.
#ifndef ENGINE_COMPONENTS_REMOTE_AUDIO_PROPERTIES_SOURCES_H_
#define ENGINE_COMPONENTS_REMOTE_AUDIO_PROPERTIES_SOURCES_H_

#include "base/engine/vexo_basic_engine_context.h"

namespace vexo {

class PCSessionMux;

// Hands `mux` the switch and the stream source of `engine`. Both hold the
// components weakly: once a component is gone, the switch reads off and the
// source answers false, so the mux posts no report. Runs on the worker
// queue, before the mux hears of any volume report.
void InstallRemoteAudioPropertiesSources(const EngineContextRef& engine,
                                         PCSessionMux* mux);

// Takes both away again (the component stop pass), so no report names a
// stream after the rooms are gone.
void RemoveRemoteAudioPropertiesSources(PCSessionMux* mux);

}  // namespace vexo

#endif  // ENGINE_COMPONENTS_REMOTE_AUDIO_PROPERTIES_SOURCES_H_
