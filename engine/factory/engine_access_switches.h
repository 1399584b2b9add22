// Process-wide access switches set by the C exports and read when an
// engine's signaling manager starts: access requests over QUIC, over KCP,
// and the KCP data channel. False at load, never cleared.
#ifndef ENGINE_FACTORY_ENGINE_ACCESS_SWITCHES_H_
#define ENGINE_FACTORY_ENGINE_ACCESS_SWITCHES_H_

namespace vexo {

bool DefaultEnableQuicGetAccess();
bool DefaultEnableKcpGetAccess();
bool DefaultEnableKcpDataChannel();
void SetDefaultEnableQuicGetAccess();
void SetDefaultEnableKcpGetAccess();
void SetDefaultEnableKcpDataChannel();

}  // namespace vexo

#endif  // ENGINE_FACTORY_ENGINE_ACCESS_SWITCHES_H_
