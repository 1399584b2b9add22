// Test doubles of the allocator tests: a network manager whose networks the
// test sets, a port kind whose candidates the test announces, a session
// observer that records every event, and a network-event sink.
#ifndef TESTS_PC_PORTS_BASIC_PORT_ALLOCATOR_TEST_UTIL_H_
#define TESTS_PC_PORTS_BASIC_PORT_ALLOCATOR_TEST_UTIL_H_

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/rtc/ip_address.h"
#include "base/rtc/net_event_sink.h"
#include "base/rtc/network.h"
#include "base/rtc/thread.h"
#include "pc/ice/connection.h"
#include "pc/ice/port.h"
#include "pc/ports/basic_port_allocator.h"

namespace vexo {
namespace allocator_test_util {

inline std::unique_ptr<rtc::Network> MakeTestNetwork(const std::string& name,
                                                     const std::string& address,
                                                     rtc::AdapterType type) {
  rtc::IPAddress ip;
  rtc::IPFromString(address, &ip);
  auto network = std::make_unique<rtc::Network>(
      name, name, ip, ip.family() == AF_INET ? 24 : 64, type);
  network->AddAddress(rtc::InterfaceAddress(ip));
  return network;
}

// Networks as the test sets them; SignalNetworksChanged only when told.
class FakeNetworkManager : public rtc::NetworkManager {
 public:
  void StartUpdating() override { ++start_count; }
  void StopUpdating() override { ++stop_count; }
  void GetNetworks(NetworkList* networks) const override {
    networks->clear();
    for (const auto& network : networks_)
      networks->push_back(network.get());
  }
  int GetEnumerationPermission() const override { return permission; }

  rtc::Network* Add(const std::string& name,
                    const std::string& address,
                    rtc::AdapterType type = rtc::ADAPTER_TYPE_ETHERNET) {
    networks_.push_back(MakeTestNetwork(name, address, type));
    networks_.back()->set_id(static_cast<uint16_t>(networks_.size()));
    return networks_.back().get();
  }
  // The network object stays alive (ports may point at it).
  void Remove(const std::string& name) {
    for (auto it = networks_.begin(); it != networks_.end(); ++it) {
      if ((*it)->name() == name) {
        removed_.push_back(std::move(*it));
        networks_.erase(it);
        return;
      }
    }
  }
  void Changed() { SignalNetworksChanged(); }

  int start_count = 0;
  int stop_count = 0;
  int permission = 0;

 private:
  std::vector<std::unique_ptr<rtc::Network>> networks_;
  std::vector<std::unique_ptr<rtc::Network>> removed_;
};

// A port whose candidates the test announces; sends go nowhere.
class FakePort : public Port {
 public:
  // `shared` makes a port on a shared socket.
  FakePort(rtc::Thread* thread,
           rtc::Network* network,
           const std::string& type,
           ProtocolType protocol,
           bool shared)
      : Port(thread, type, nullptr, network, "ufrag", "password"),
        protocol_(protocol) {
    set_shared_socket(shared);
  }
  FakePort(rtc::Thread* thread,
           rtc::Network* network,
           const std::string& type,
           ProtocolType protocol)
      : Port(thread, type, nullptr, network, 0, 0, "ufrag", "password"),
        protocol_(protocol) {}

  void Announce(const rtc::SocketAddress& address,
                const std::string& type,
                const rtc::SocketAddress& related = rtc::SocketAddress(),
                bool is_final = false) {
    AddAddress(address, address, related,
               protocol_ == PROTO_TCP ? TCP_PROTOCOL_NAME : UDP_PROTOCOL_NAME,
               "", "", type, ICE_TYPE_PREFERENCE_HOST, 0, is_final);
  }
  void Complete() { SignalPortComplete(this); }
  void Fail() { SignalPortError(this); }

  bool SupportsProtocol(const std::string&) const override { return true; }
  void PrepareAddress() override { ++prepared; }
  Connection* CreateConnection(const Candidate& remote,
                               CandidateOrigin) override {
    auto* conn = new ProxyConnection(this, 0, remote);
    AddOrReplaceConnection(conn);
    return conn;
  }
  int SetOption(rtc::Socket::Option, int) override { return 0; }
  int GetOption(rtc::Socket::Option, int*) override { return -1; }
  int GetError() override { return 0; }
  ProtocolType GetProtocol() const override { return protocol_; }
  int SendTo(const void*,
             size_t size,
             const rtc::SocketAddress&,
             const rtc::PacketOptions&,
             bool) override {
    return static_cast<int>(size);
  }

  int prepared = 0;

 private:
  ProtocolType protocol_;
};

// Records what a session raises.
class SessionRecorder : public rtc::SignalReceiver {
 public:
  void Watch(PortAllocatorSession* session) {
    session->SignalPortReady.Connect(this, &SessionRecorder::OnPortReady);
    session->SignalPortsPruned.Connect(this, &SessionRecorder::OnPortsPruned);
    session->SignalCandidatesReady.Connect(this,
                                           &SessionRecorder::OnCandidates);
    session->SignalCandidatesRemoved.Connect(this, &SessionRecorder::OnRemoved);
    session->SignalCandidatesAllocationDone.Connect(this,
                                                    &SessionRecorder::OnDone);
    session->SignalIceRegathering.Connect(this, &SessionRecorder::OnRegather);
  }
  void Reset() {
    ready_ports.clear();
    pruned_ports.clear();
    pruned_network_names.clear();
    candidates.clear();
    removed.clear();
    done = 0;
    regather_reasons.clear();
  }
  void OnPortReady(PortAllocatorSession*, Port* port) {
    ready_ports.push_back(port);
  }
  void OnPortsPruned(PortAllocatorSession*, const std::vector<Port*>& ports) {
    pruned_ports.insert(pruned_ports.end(), ports.begin(), ports.end());
    // Pruned ports may go away soon: keep what the tests ask about.
    for (const Port* port : ports)
      pruned_network_names.push_back(port->Network()->name());
  }
  void OnCandidates(PortAllocatorSession*, const std::vector<Candidate>& c) {
    candidates.insert(candidates.end(), c.begin(), c.end());
  }
  void OnRemoved(PortAllocatorSession*, const std::vector<Candidate>& c) {
    removed.insert(removed.end(), c.begin(), c.end());
  }
  void OnDone(PortAllocatorSession*) { ++done; }
  void OnRegather(PortAllocatorSession*, int reason) {
    regather_reasons.push_back(reason);
  }
  int CountType(const std::string& type, const std::string& protocol) const {
    int n = 0;
    for (const Candidate& c : candidates) {
      if (c.type() == type && c.protocol() == protocol)
        ++n;
    }
    return n;
  }

  std::vector<Port*> ready_ports;
  std::vector<Port*> pruned_ports;
  std::vector<std::string> pruned_network_names;
  std::vector<Candidate> candidates;
  std::vector<Candidate> removed;
  int done = 0;
  std::vector<int> regather_reasons;
};

// Installs itself as the network-event sink while it lives.
class RecordingNetEventSink : public rtc::NetEventSink {
 public:
  RecordingNetEventSink() { SetSink(this); }
  ~RecordingNetEventSink() override { SetSink(nullptr); }
  void OnEngineEvent(const std::string&, const std::string&) override {}
  void OnNetEvent(const std::string& name, const std::string& body) override {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.emplace_back(name, body);
  }
  void OnBandwidthStateChangeEvent(int) override {}
  void OnProxyEvent(const std::string&,
                    const std::string&,
                    const std::string&,
                    const std::string&,
                    int,
                    int64_t) override {}
  std::vector<std::pair<std::string, std::string>> events() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, std::string>> events_;
};

}  // namespace allocator_test_util
}  // namespace vexo

#endif  // TESTS_PC_PORTS_BASIC_PORT_ALLOCATOR_TEST_UTIL_H_
