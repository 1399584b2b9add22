// The engine's property store seen from the signaling manager: the room
// library cannot reach the store, so the engine installs readers that copy
// what the manager and its configuration request need.
#ifndef ENGINE_SIGNALING_ENGINE_READERS_H_
#define ENGINE_SIGNALING_ENGINE_READERS_H_

#include <memory>

namespace vexo {

struct ParameterProxyInfo;
struct RtcProxyInfo;

// Installs the settings reader and the configuration-request reader once per
// process; engines created before stay as they were.
void InstallSignalingEngineReaders();

// The proxy record of a "rtc.proxy_info" entry in the HTTP client's form
// (type, address, port and credentials); empty for an empty entry.
std::shared_ptr<const RtcProxyInfo> ToRtcProxyInfo(
    const std::shared_ptr<const ParameterProxyInfo>& info);

}  // namespace vexo

#endif  // ENGINE_SIGNALING_ENGINE_READERS_H_
