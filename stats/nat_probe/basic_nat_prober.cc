#include "stats/nat_probe/basic_nat_prober.h"

#include <cstdio>
#include <utility>

#include "base/engine/engine_log.h"
#include "base/engine/source_location.h"
#include "base/rtc/async_packet_socket.h"
#include "base/rtc/basic_packet_socket_factory.h"
#include "base/rtc/location.h"
#include "base/rtc/network.h"
#include "base/rtc/thread.h"

namespace vexo {
namespace basic_nat_prober {

constexpr char kFile[] = "basic_nat_prober";
constexpr char kTag[] = "Conn";

}  // namespace basic_nat_prober

const char kNatProbeCreateSocketFailed[] = "Create socket failed";

std::unique_ptr<NatProber> BasicNatProberFactory::Create(
    std::shared_ptr<TaskQueue> task_queue,
    rtc::Thread* network_thread,
    rtc::NetworkManager* network_manager,
    BasicPacketSocketFactory* socket_factory) {
  return std::make_unique<BasicNatProber>(task_queue.get(), network_thread,
                                          network_manager, socket_factory);
}

std::unique_ptr<NatProberFactory> CreateNatProberFactory() {
  return std::make_unique<BasicNatProberFactory>();
}

NatProbeSessionFactory::NatProbeSessionFactory(TaskQueue* task_queue,
                                               rtc::Thread* network_thread)
    : task_queue_(task_queue), network_thread_(network_thread) {}

NatProbeSessionFactory::~NatProbeSessionFactory() = default;

std::unique_ptr<NatMappingProbeSession>
NatProbeSessionFactory::CreateMappingProbeSession(
    rtc::AsyncPacketSocket* socket,
    const ProbeServerInfo& server_info,
    const std::vector<rtc::IPAddress>* local_addresses,
    int32_t timeout_ms) {
  return std::make_unique<BasicNatMappingProbeSession>(
      server_info, task_queue_, network_thread_, socket, local_addresses,
      timeout_ms);
}

std::unique_ptr<NatFilterProbeSession>
NatProbeSessionFactory::CreateFilterProbeSession(
    rtc::AsyncPacketSocket* socket,
    const ProbeServerInfo& server_info,
    const std::vector<rtc::IPAddress>* local_addresses,
    int32_t timeout_ms) {
  return std::make_unique<BasicNatFilterProbeSession>(
      server_info, task_queue_, network_thread_, socket, local_addresses,
      timeout_ms);
}

BasicNatProber::BasicNatProber(TaskQueue* task_queue,
                               rtc::Thread* network_thread,
                               rtc::NetworkManager* network_manager,
                               BasicPacketSocketFactory* socket_factory)
    : task_queue_(task_queue),
      network_thread_(network_thread),
      network_manager_(network_manager),
      socket_factory_(socket_factory) {}

BasicNatProber::~BasicNatProber() {
  // The sessions go before the sockets whose signals they are connected to.
  TearDown();
}

std::string BasicNatProber::ToString() const {
  char pointer[32];
  std::snprintf(pointer, sizeof(pointer), "%p", static_cast<const void*>(this));
  return std::string("NatProber(") + pointer + ")";
}

void BasicNatProber::SetConfig(const NatProbeConfig& config) {
  server_info_ = config.server;
  min_port_ = config.min_port;
  max_port_ = config.max_port;
  probe_timeout_ms_ = config.timeout_ms;
}

void BasicNatProber::SetObserver(NatProberObserver* observer) {
  observer_ = observer;
}

void BasicNatProber::SetSessionFactory(
    std::unique_ptr<NatProbeSessionFactory> factory) {
  session_factory_ = std::move(factory);
}

void BasicNatProber::TearDown() {
  mapping_session_.reset();
  filter_session_.reset();
  if (socket1_ || socket2_) {
    network_thread_->Invoke<void>(RTC_FROM_HERE_WITH_FUNCTION("Stop"), [this] {
      delete socket1_;
      socket1_ = nullptr;
      delete socket2_;
      socket2_ = nullptr;
    });
  }
  local_addresses_.clear();
  initialized_ = false;
}

bool BasicNatProber::Initialize() {
  if (initialized_)
    TearDown();
  // Only one socket can hold a single fixed port; both probes then share it.
  const bool single_port = min_port_ != 0 && min_port_ == max_port_;
  bool ready = false;
  std::vector<rtc::IPAddress> addresses;
  network_thread_->Invoke<void>(RTC_FROM_HERE_WITH_FUNCTION("Initialize"), [&] {
    const rtc::SocketAddress any(rtc::IPAddress(INADDR_ANY), 0);
    delete socket1_;
    socket1_ = socket_factory_
                   ? socket_factory_->CreateUdpSocket(any, min_port_, max_port_)
                   : nullptr;
    if (socket1_ && !single_port) {
      delete socket2_;
      socket2_ = socket_factory_->CreateUdpSocket(any, min_port_, max_port_);
    }
    ready = socket1_ && (socket2_ || single_port);
    // The host's addresses, read on the thread the manager lives on.
    if (ready && network_manager_) {
      rtc::NetworkManager::NetworkList networks;
      network_manager_->GetNetworks(&networks);
      for (const rtc::Network* network : networks)
        addresses.push_back(network->GetBestIP());
    }
  });
  if (!ready) {
    EngineLogMessage(kEngineLogError,
                     SourceLocation(basic_nat_prober::kFile, __LINE__),
                     "Initialize", basic_nat_prober::kTag)
        << ToString() << " create probe sockets failed";
    // Torn down before the observer hears of it: it may stop or drop us.
    TearDown();
    if (observer_)
      observer_->OnProbeError(kNatProbeCreateSocketFailed);
    return false;
  }
  if (!session_factory_) {
    session_factory_ =
        std::make_unique<NatProbeSessionFactory>(task_queue_, network_thread_);
  }
  local_addresses_ = std::move(addresses);
  initialized_ = true;
  return true;
}

void BasicNatProber::Start() {
  if (!Initialize())
    return;
  mapping_session_ = session_factory_->CreateMappingProbeSession(
      socket1_, server_info_, &local_addresses_, probe_timeout_ms_);
  rtc::AsyncPacketSocket* filter_socket =
      (min_port_ != 0 && min_port_ == max_port_) ? socket1_ : socket2_;
  filter_session_ = session_factory_->CreateFilterProbeSession(
      filter_socket, server_info_, &local_addresses_, probe_timeout_ms_);
  if (filter_session_) {
    filter_session_->SetObserver(this);
    filter_session_->Start();
  }
  if (mapping_session_) {
    mapping_session_->SetObserver(this);
    mapping_session_->Start();
  }
}

void BasicNatProber::Stop() {
  TearDown();
}

void BasicNatProber::OnFilterProbeSuccess(const NatProbeResult& result) {
  if (observer_)
    observer_->OnFilterProbeSuccess(result);
}

void BasicNatProber::OnMappingProbeSuccess(const NatProbeResult& result) {
  if (observer_)
    observer_->OnMappingProbeSuccess(result);
}

}  // namespace vexo
