#include "base/rtc/network_monitor.h"

#include "base/rtc/location.h"
#include "base/rtc/logging.h"
#include "base/rtc/thread.h"

namespace rtc {

namespace {

const uint32_t kMonitorSignalNetworksMessage = 1;

// Set once before any network manager starts.
NetworkMonitorFactory* network_monitor_factory = nullptr;

}  // namespace

NetworkMonitorBase::NetworkMonitorBase() : worker_thread_(Thread::Current()) {}

NetworkMonitorBase::~NetworkMonitorBase() = default;

void NetworkMonitorBase::OnNetworksChanged() {
  RTC_LOG(LS_DEBUG) << "Network change is received at the network monitor";
  if (worker_thread_) {
    worker_thread_->Post(RTC_FROM_HERE_WITH_FUNCTION("OnNetworksChanged"), this,
                         kMonitorSignalNetworksMessage);
  }
}

void NetworkMonitorBase::OnMessage(Message* msg) {
  if (msg->message_id == kMonitorSignalNetworksMessage)
    SignalNetworksChanged();
}

AdapterType NetworkMonitorBase::GetVpnUnderlyingAdapterType(
    const std::string&) {
  return ADAPTER_TYPE_UNKNOWN;
}

void NetworkMonitorFactory::SetFactory(NetworkMonitorFactory* factory) {
  if (factory == network_monitor_factory)
    return;
  if (network_monitor_factory != nullptr)
    delete network_monitor_factory;
  network_monitor_factory = factory;
}

void NetworkMonitorFactory::ReleaseFactory(NetworkMonitorFactory* factory) {
  if (factory == network_monitor_factory) {
    SetFactory(nullptr);
  }
}

NetworkMonitorFactory* NetworkMonitorFactory::GetFactory() {
  return network_monitor_factory;
}

}  // namespace rtc
