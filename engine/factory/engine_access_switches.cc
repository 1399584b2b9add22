#include "engine/factory/engine_access_switches.h"

#include <atomic>

namespace vexo {
namespace engine_access_switches {

std::atomic<bool> g_quic_get_access{false};
std::atomic<bool> g_kcp_get_access{false};
std::atomic<bool> g_kcp_data_channel{false};

}  // namespace engine_access_switches

bool DefaultEnableQuicGetAccess() {
  return engine_access_switches::g_quic_get_access.load();
}
bool DefaultEnableKcpGetAccess() {
  return engine_access_switches::g_kcp_get_access.load();
}
bool DefaultEnableKcpDataChannel() {
  return engine_access_switches::g_kcp_data_channel.load();
}
void SetDefaultEnableQuicGetAccess() {
  engine_access_switches::g_quic_get_access = true;
}
void SetDefaultEnableKcpGetAccess() {
  engine_access_switches::g_kcp_get_access = true;
}
void SetDefaultEnableKcpDataChannel() {
  engine_access_switches::g_kcp_data_channel = true;
}

}  // namespace vexo
