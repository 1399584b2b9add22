// The engine properties the ICE connection manager and its channels read.
// The room library cannot reach the engine's property store, so the engine
// installs a reader; without one every value is its default.
#ifndef ROOM_CONNECTION_ICE_CONNECTION_MANAGER_ENGINE_INFO_H_
#define ROOM_CONNECTION_ICE_CONNECTION_MANAGER_ENGINE_INFO_H_

#include <cstdint>
#include <functional>
#include <string>

#include "base/engine/vexo_basic_engine_context.h"

namespace vexo {

struct IceConnectionEngineInfo {
  // The engine's room key, carried by the network-change event.
  std::string room_key;
  // "rtc.nat64": when enabled its prefix is the only NAT64 prefix used.
  bool nat64_enable = false;
  std::string nat64_prefix;
  // "rtc.iceconnection_p2sportrange", when set.
  bool has_p2s_port_range = false;
  uint16_t p2s_start_port = 0;
  uint16_t p2s_end_port = 0;
  // Its "ip" member: the cloud-game user's address of the access request.
  std::string p2s_ip;
  // "rtc.iceconnection_localportrange": the local ports of the direct path
  // to a peer, when set.
  bool has_local_port_range = false;
  uint16_t local_start_port = 0;
  uint16_t local_end_port = 0;
  // The engine's require-P2P switch, which the P2P session takes as its
  // host-candidates-only flag.
  bool require_p2p = false;
  // The SOCKS5 proxy setting as "ip:port" (never its credentials); empty
  // when unset.
  std::string socks5_proxy;
  // The media server address reported with the transport statistics.
  std::string media_server_ip;
  // The engine's overseas flag, sent with the access request.
  bool oversea = false;
  // The engine's A/B test label ("rtcAbLabel" of the access request).
  std::string ab_label;
};

using IceConnectionEngineInfoReader =
    std::function<IceConnectionEngineInfo(const EngineContextRef& engine)>;

void SetIceConnectionEngineInfoReader(IceConnectionEngineInfoReader reader);
// The engine's values through the installed reader; defaults without one.
IceConnectionEngineInfo ReadIceConnectionEngineInfo(
    const EngineContextRef& engine);

}  // namespace vexo

#endif  // ROOM_CONNECTION_ICE_CONNECTION_MANAGER_ENGINE_INFO_H_
