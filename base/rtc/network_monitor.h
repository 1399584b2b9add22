#ifndef BASE_RTC_NETWORK_MONITOR_H_
#define BASE_RTC_NETWORK_MONITOR_H_

#include <string>

#include "base/rtc/message_queue.h"
#include "base/rtc/network_constants.h"
#include "base/rtc/sigslot.h"

namespace rtc {

class Thread;

// A platform watcher of network changes that helps the network manager: it
// reports changes at once, says which interfaces may be used and what kind
// of adapter an interface is.
class NetworkMonitor {
 public:
  NetworkMonitor() = default;
  NetworkMonitor(const NetworkMonitor&) = delete;
  NetworkMonitor& operator=(const NetworkMonitor&) = delete;
  virtual ~NetworkMonitor() = default;

  virtual void Start() = 0;
  virtual void Stop() = 0;
  // The platform's change notification enters here (any thread).
  virtual void OnNetworksChanged() = 0;
  // False hides the interface from the network manager.
  virtual bool IsAdapterAvailable(const std::string& /*interface_name*/) {
    return true;
  }
  // Unknown lets the name rules decide.
  virtual AdapterType GetAdapterType(const std::string& interface_name) = 0;
  virtual AdapterType GetVpnUnderlyingAdapterType(
      const std::string& interface_name) = 0;

  // Raised on the monitor's thread.
  Signal<> SignalNetworksChanged;
};

// The common base of monitors: notifications from any thread are re-posted
// to the thread current when the monitor was made.
class NetworkMonitorBase : public NetworkMonitor, public MessageHandler {
 public:
  NetworkMonitorBase();
  ~NetworkMonitorBase() override;

  void OnNetworksChanged() override;
  AdapterType GetVpnUnderlyingAdapterType(
      const std::string& interface_name) override;

 protected:
  void OnMessage(Message* msg) override;
  Thread* worker_thread() { return worker_thread_; }

 private:
  Thread* worker_thread_;
};

// Makes the monitors of this process. No factory is registered by default;
// the manager then runs without a monitor.
class NetworkMonitorFactory {
 public:
  // Deletes the registered factory, if any, and registers `factory`.
  static void SetFactory(NetworkMonitorFactory* factory);
  // Deletes and unregisters `factory` when it is the registered one.
  static void ReleaseFactory(NetworkMonitorFactory* factory);
  static NetworkMonitorFactory* GetFactory();

  virtual NetworkMonitor* CreateNetworkMonitor() = 0;
  virtual ~NetworkMonitorFactory() = default;

 protected:
  NetworkMonitorFactory() = default;
};

}  // namespace rtc

#endif  // BASE_RTC_NETWORK_MONITOR_H_
