#include "rtc/util/logsdk/network_thread_component.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <string.h>

#include <cerrno>

#include "base/engine/engine_log.h"
#include "base/rtc/ifaddrs_converter.h"

namespace vexo {

void CreateNetworkThread(const EngineContextRef& engine) {
  if (engine.HasComponent(kSlotNetworkThread))
    return;
  std::shared_ptr<rtc::Thread> thread(rtc::Thread::CreateWithSocketServer());
  thread->SetName("webrtc_network_thread", nullptr);
  thread->Start();
  engine.SetComponent(kSlotNetworkThread, thread);
}

void DestroyNetworkThread(const EngineContextRef& engine) {
  if (!engine.HasComponent(kSlotNetworkThread))
    return;
  if (auto thread = engine.GetComponentAs<rtc::Thread>(kSlotNetworkThread))
    thread->Stop();
  engine.RemoveComponent(kSlotNetworkThread);
}

std::weak_ptr<rtc::Thread> GetNetworkThread(const EngineContextRef& engine) {
  return engine.GetComponentAs<rtc::Thread>(kSlotNetworkThread);
}

bool GetInterfaceAddresses(std::vector<rtc::InterfaceAddress>* addresses) {
  if (!addresses)
    return false;
  struct ifaddrs* list = nullptr;
  const int result = getifaddrs(&list);
  if (result != 0) {
    const int error = errno;
    EngineLogMessage(kEngineLogError, VEXO_FROM_HERE, "GetInterfaceAddresses",
                     "RtcUtil")
        << "getifaddrs failed to gather interface data: " << result << " "
        << strerror(error);
    return false;
  }
  std::unique_ptr<rtc::IfAddrsConverter> converter(
      rtc::CreateIfAddrsConverter());
  for (const struct ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    if (!entry->ifa_addr || !entry->ifa_netmask ||
        !(entry->ifa_flags & IFF_RUNNING))
      continue;
    const int family = entry->ifa_addr->sa_family;
    if (family != AF_INET && family != AF_INET6)
      continue;
    rtc::InterfaceAddress address;
    rtc::IPAddress mask;
    if (!converter->ConvertIfAddrsToIPAddress(entry, &address, &mask))
      continue;
    if (family == AF_INET6 &&
        (rtc::IPIsLinkLocal(address) || rtc::IPIsMacBased(address) ||
         (address.ipv6_flags() & rtc::IPV6_ADDRESS_FLAG_DEPRECATED)))
      continue;
    addresses->push_back(address);
  }
  freeifaddrs(list);
  return true;
}

}  // namespace vexo
