// The engine's network thread (engine-context component 26) and the list of
// the machine's usable interface addresses.
#ifndef RTC_UTIL_LOGSDK_NETWORK_THREAD_COMPONENT_H_
#define RTC_UTIL_LOGSDK_NETWORK_THREAD_COMPONENT_H_

#include <memory>
#include <vector>

#include "base/engine/vexo_basic_engine_context.h"
#include "base/rtc/ip_address.h"
#include "base/rtc/thread.h"

namespace vexo {

// Creates, names "webrtc_network_thread" and starts one thread with its own
// socket server in slot 26; nothing when the slot is set already. Runs on
// the component manager's queue.
void CreateNetworkThread(const EngineContextRef& engine);
// Stops the slot-26 thread (quits its loop and joins it) and removes the
// slot; the thread object goes with its last owner.
void DestroyNetworkThread(const EngineContextRef& engine);
// Empty when slot 26 is empty.
std::weak_ptr<rtc::Thread> GetNetworkThread(const EngineContextRef& engine);

// Appends the addresses of the running interfaces, in the order of the
// system's list: IPv4, and IPv6 except link-local (fe80::/10), addresses
// made from a hardware address and deprecated ones, each with its IPv6
// flags (1 temporary, 2 deprecated; 0 for IPv4). False, with an error log
// line and the list untouched, when the system's list cannot be read.
// Synchronous; any thread.
bool GetInterfaceAddresses(std::vector<rtc::InterfaceAddress>* addresses);

}  // namespace vexo

#endif  // RTC_UTIL_LOGSDK_NETWORK_THREAD_COMPONENT_H_
