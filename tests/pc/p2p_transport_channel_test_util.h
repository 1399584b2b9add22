// Test allocators of the ICE channel tests: one whose sessions hand out
// recording ports the test adds by hand, and one whose sessions open real
// UDP ports on 127.0.0.1.
#ifndef TESTS_PC_P2P_TRANSPORT_CHANNEL_TEST_UTIL_H_
#define TESTS_PC_P2P_TRANSPORT_CHANNEL_TEST_UTIL_H_

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/rtc/basic_packet_socket_factory.h"
#include "base/rtc/network.h"
#include "base/rtc/thread.h"
#include "pc/ice/port_allocator.h"
#include "pc/ports/stun_port.h"
#include "tests/pc/port_test_util.h"

namespace vexo {
namespace p2p_channel_test_util {

// A session that starts empty; the test adds ports (and so candidates) and
// ends allocation when it wants.
class ManualSession : public PortAllocatorSession {
 public:
  ManualSession(rtc::Thread* thread,
                const std::string& content,
                int component,
                const std::string& ufrag,
                const std::string& pwd)
      : PortAllocatorSession(content, component, ufrag, pwd, 0),
        thread_(thread) {}
  ~ManualSession() override {
    std::vector<Port*> ports = ports_;
    ports_.clear();
    for (Port* port : ports) {
      port->SignalDestroyed.Disconnect(this);
      port->Destroy();
    }
  }

  void SetCandidateFilter(uint32_t) override {}
  void set_ice_switch_fast_when_net_changed(bool value) override {
    fast_switch_ = value;
  }
  bool ice_switch_fast_when_net_changed() const override {
    return fast_switch_;
  }
  void StartGettingPorts() override { getting_ = true; }
  void StopGettingPorts() override {
    getting_ = false;
    stopped_ = true;
  }
  void ClearGettingPorts() override { getting_ = false; }
  bool IsGettingPorts() override { return getting_; }
  bool IsStopped() const override { return stopped_; }
  std::vector<Port*> ReadyPorts() const override { return ports_; }
  std::vector<Candidate> ReadyCandidates() const override {
    std::vector<Candidate> out;
    for (Port* port : ports_)
      out.insert(out.end(), port->Candidates().begin(),
                 port->Candidates().end());
    return out;
  }
  bool CandidatesAllocationDone() const override { return done_; }

  // A recording port with one candidate of `type` at `address`.
  port_test_util::RecordingPort* AddPort(rtc::Network* network,
                                         const rtc::SocketAddress& address,
                                         const std::string& type) {
    auto* port = new port_test_util::RecordingPort(thread_, network, address,
                                                   ice_ufrag(), ice_pwd());
    port->set_component(component());
    port->set_generation(generation());
    port->SignalDestroyed.Connect(this, &ManualSession::OnPortDestroyed);
    const uint32_t preference = type == RELAY_PORT_TYPE
                                    ? ICE_TYPE_PREFERENCE_RELAY_UDP
                                    : ICE_TYPE_PREFERENCE_HOST;
    port->AddAddress(address, address, rtc::SocketAddress(), UDP_PROTOCOL_NAME,
                     type == RELAY_PORT_TYPE ? UDP_PROTOCOL_NAME : "", "", type,
                     preference, 0, true);
    ports_.push_back(port);
    SignalPortReady(this, port);
    SignalCandidatesReady(this, port->Candidates());
    return port;
  }
  void FinishAllocation() {
    done_ = true;
    SignalCandidatesAllocationDone(this);
  }

 private:
  void OnPortDestroyed(PortInterface* port) {
    ports_.erase(std::remove(ports_.begin(), ports_.end(), port), ports_.end());
  }

  rtc::Thread* thread_;
  std::vector<Port*> ports_;
  bool getting_ = false;
  bool stopped_ = false;
  bool fast_switch_ = false;
  bool done_ = false;
};

class ManualAllocator : public PortAllocator {
 public:
  explicit ManualAllocator(rtc::Thread* thread)
      : PortAllocator(nullptr, nullptr), thread_(thread) {}
  ManualSession* last_session() const { return last_session_; }

 protected:
  std::unique_ptr<PortAllocatorSession> CreateSessionInternal(
      const std::string& content_name,
      int component,
      const std::string& ice_ufrag,
      const std::string& ice_pwd) override {
    auto session = std::make_unique<ManualSession>(
        thread_, content_name, component, ice_ufrag, ice_pwd);
    last_session_ = session.get();
    return session;
  }

 private:
  rtc::Thread* thread_;
  ManualSession* last_session_ = nullptr;
};

// A session that opens one UDP port on 127.0.0.1 when started.
class LoopbackUdpSession : public PortAllocatorSession {
 public:
  LoopbackUdpSession(rtc::Thread* thread,
                     BasicPacketSocketFactory* factory,
                     rtc::Network* network,
                     const std::string& content,
                     int component,
                     const std::string& ufrag,
                     const std::string& pwd)
      : PortAllocatorSession(content, component, ufrag, pwd, 0),
        thread_(thread),
        factory_(factory),
        network_(network) {}
  ~LoopbackUdpSession() override {
    if (port_) {
      port_->SignalDestroyed.Disconnect(this);
      port_->Destroy();
    }
  }

  void SetCandidateFilter(uint32_t) override {}
  void StartGettingPorts() override {
    auto* port = new UDPPort(thread_, factory_, network_, 0, 0, ice_ufrag(),
                             ice_pwd(), "", false);
    if (!port->Init()) {
      delete port;
      return;
    }
    port_ = port;
    port_->set_content_name(content_name());
    port_->set_component(component());
    port_->set_generation(generation());
    port_->SignalDestroyed.Connect(this, &LoopbackUdpSession::OnDestroyed);
    port_->SignalCandidateReady.Connect(this, &LoopbackUdpSession::OnCandidate);
    port_->SignalPortComplete.Connect(this, &LoopbackUdpSession::OnComplete);
    port_->PrepareAddress();
  }
  void StopGettingPorts() override { stopped_ = true; }
  void ClearGettingPorts() override {}
  bool IsStopped() const override { return stopped_; }
  std::vector<Port*> ReadyPorts() const override {
    return ready_ ? std::vector<Port*>{port_} : std::vector<Port*>();
  }
  std::vector<Candidate> ReadyCandidates() const override {
    return ready_ ? port_->Candidates() : std::vector<Candidate>();
  }
  bool CandidatesAllocationDone() const override { return done_; }

 private:
  void OnCandidate(Port* port, const Candidate& candidate) {
    if (!ready_) {
      ready_ = true;
      SignalPortReady(this, port);
    }
    SignalCandidatesReady(this, std::vector<Candidate>{candidate});
  }
  void OnComplete(Port*) {
    done_ = true;
    SignalCandidatesAllocationDone(this);
  }
  void OnDestroyed(PortInterface*) { port_ = nullptr; }

  rtc::Thread* thread_;
  BasicPacketSocketFactory* factory_;
  rtc::Network* network_;
  UDPPort* port_ = nullptr;
  bool ready_ = false;
  bool done_ = false;
  bool stopped_ = false;
};

class LoopbackUdpAllocator : public PortAllocator {
 public:
  LoopbackUdpAllocator(rtc::Thread* thread,
                       BasicPacketSocketFactory* factory,
                       rtc::Network* network)
      : PortAllocator(nullptr, factory),
        thread_(thread),
        factory_(factory),
        network_(network) {}

 protected:
  std::unique_ptr<PortAllocatorSession> CreateSessionInternal(
      const std::string& content_name,
      int component,
      const std::string& ice_ufrag,
      const std::string& ice_pwd) override {
    return std::make_unique<LoopbackUdpSession>(thread_, factory_, network_,
                                                content_name, component,
                                                ice_ufrag, ice_pwd);
  }

 private:
  rtc::Thread* thread_;
  BasicPacketSocketFactory* factory_;
  rtc::Network* network_;
};

}  // namespace p2p_channel_test_util
}  // namespace vexo

#endif  // TESTS_PC_P2P_TRANSPORT_CHANNEL_TEST_UTIL_H_
