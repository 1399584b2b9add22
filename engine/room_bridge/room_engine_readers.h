// The engine's property store seen from the room library, which cannot
// reach the store: the engine installs readers that copy what the signaling
// manager, its configuration request and the rooms' join requests need.
#ifndef ENGINE_ROOM_BRIDGE_ROOM_ENGINE_READERS_H_
#define ENGINE_ROOM_BRIDGE_ROOM_ENGINE_READERS_H_

#include <memory>

#include "rtc/util/logsdk/rtc_proxy_info.h"

namespace vexo {

struct ParameterProxyInfo;

// Installs the signaling settings, configuration-request and join-request
// readers once per process; engines created before stay as they were.
void InstallRoomEngineReaders();

// The proxy record of a "rtc.proxy_info" entry in the HTTP client's form
// (type, address, port and credentials); empty for an empty entry.
std::shared_ptr<const RtcProxyInfo> ToRtcProxyInfo(
    const std::shared_ptr<const ParameterProxyInfo>& info);

}  // namespace vexo

#endif  // ENGINE_ROOM_BRIDGE_ROOM_ENGINE_READERS_H_
