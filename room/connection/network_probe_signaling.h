// The signaling side of an engine's network detection: the probe channel
// (an ICEChannel to the server node of the current signaling connection),
// its frame codec, the signaling queue and connection state, the access
// setting "enableNetworkDetect" and the publication of acknowledgements, as
// the network probe manager of the statistics layer uses them.
#ifndef ROOM_CONNECTION_NETWORK_PROBE_SIGNALING_H_
#define ROOM_CONNECTION_NETWORK_PROBE_SIGNALING_H_

#include <memory>
#include <string>

#include "base/engine/vexo_basic_engine_context.h"
#include "stats/network_probe/network_probe_manager.h"

namespace vexo {

class ICEChannel;
class SignalingManager;

// A ProbeChannel over an ICEChannel.
std::unique_ptr<ProbeChannel> MakeIceProbeChannel(
    std::unique_ptr<ICEChannel> channel);

// A ProbeFrameCodec over SignalingFrameCodec.
std::unique_ptr<ProbeFrameCodec> MakeSignalingProbeFrameCodec();

// The signaling side of `engine` over its SignalingManager; null when the
// engine has none.
std::shared_ptr<NetworkProbeSignaling> MakeNetworkProbeSignaling(
    const EngineContextRef& engine);

}  // namespace vexo

#endif  // ROOM_CONNECTION_NETWORK_PROBE_SIGNALING_H_
