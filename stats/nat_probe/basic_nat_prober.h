// The NAT type prober: owns the probe sockets and the two probe sessions,
// starts the filtering probe and then the mapping probe, and forwards their
// results to its observer.
//
// Threads: Start, Stop, SetConfig, SetObserver and the result forwarding run
// on the task queue thread. The sockets are created, used and destroyed on
// the network thread (Thread::Invoke), so a release never races a packet
// being delivered. No locks. Destroy the prober on the task queue thread
// while the network thread still runs. The observer may stop or drop the
// prober from inside any of its callbacks.
//
// States: idle (nothing held), initialized (sockets and local address list)
// and probing (sessions present). Start always starts from scratch; a session
// that has delivered its result stays, inert, until the next Stop or Start.
#ifndef STATS_NAT_PROBE_BASIC_NAT_PROBER_H_
#define STATS_NAT_PROBE_BASIC_NAT_PROBER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/rtc/ip_address.h"
#include "stats/nat_probe/nat_filter_prober.h"
#include "stats/nat_probe/nat_mapping_prober.h"
#include "stats/nat_probe/nat_prober_interface.h"

namespace rtc {
class AsyncPacketSocket;
}  // namespace rtc

namespace vexo {

// Error text of OnProbeError when no probe socket can be bound.
extern const char kNatProbeCreateSocketFailed[];

// Makes BasicNatProber objects.
class BasicNatProberFactory : public NatProberFactory {
 public:
  std::unique_ptr<NatProber> Create(
      std::shared_ptr<TaskQueue> task_queue,
      rtc::Thread* network_thread,
      rtc::NetworkManager* network_manager,
      BasicPacketSocketFactory* socket_factory) override;
};

// The factory the engine hands to the P2P session.
std::unique_ptr<NatProberFactory> CreateNatProberFactory();

// Makes the probe sessions; tests may hand the prober their own.
class NatProbeSessionFactory {
 public:
  NatProbeSessionFactory(TaskQueue* task_queue, rtc::Thread* network_thread);
  virtual ~NatProbeSessionFactory();
  virtual std::unique_ptr<NatMappingProbeSession> CreateMappingProbeSession(
      rtc::AsyncPacketSocket* socket,
      const ProbeServerInfo& server_info,
      const std::vector<rtc::IPAddress>* local_addresses,
      int32_t timeout_ms);
  virtual std::unique_ptr<NatFilterProbeSession> CreateFilterProbeSession(
      rtc::AsyncPacketSocket* socket,
      const ProbeServerInfo& server_info,
      const std::vector<rtc::IPAddress>* local_addresses,
      int32_t timeout_ms);

 protected:
  TaskQueue* task_queue() const { return task_queue_; }
  rtc::Thread* network_thread() const { return network_thread_; }

 private:
  TaskQueue* const task_queue_;
  rtc::Thread* const network_thread_;
};

class BasicNatProber : public NatProber,
                       public NatMappingProbeObserver,
                       public NatFilterProbeObserver {
 public:
  BasicNatProber(TaskQueue* task_queue,
                 rtc::Thread* network_thread,
                 rtc::NetworkManager* network_manager,
                 BasicPacketSocketFactory* socket_factory);
  ~BasicNatProber() override;

  // NatProber:
  void Start() override;
  void Stop() override;
  void SetConfig(const NatProbeConfig& config) override;
  void SetObserver(NatProberObserver* observer) override;

  // NatFilterProbeObserver and NatMappingProbeObserver: passed on unchanged.
  void OnFilterProbeSuccess(const NatProbeResult& result) override;
  void OnMappingProbeSuccess(const NatProbeResult& result) override;

  // Binds the probe sockets and reads the host's addresses, after tearing
  // down what an earlier Start left. False (after OnProbeError) when a socket
  // cannot be bound.
  bool Initialize();

  // Replaces the session factory; without one Initialize makes the default.
  void SetSessionFactory(std::unique_ptr<NatProbeSessionFactory> factory);

  // "NatProber(0x...)"
  std::string ToString() const;

  bool initialized() const { return initialized_; }
  rtc::AsyncPacketSocket* socket1() const { return socket1_; }
  rtc::AsyncPacketSocket* socket2() const { return socket2_; }
  const std::vector<rtc::IPAddress>& local_addresses() const {
    return local_addresses_;
  }

 private:
  // Sessions first (they leave the sockets' signals), then the sockets on
  // the network thread, the address list and the flag.
  void TearDown();

  TaskQueue* const task_queue_;
  rtc::Thread* const network_thread_;
  rtc::NetworkManager* const network_manager_;
  BasicPacketSocketFactory* const socket_factory_;
  ProbeServerInfo server_info_;
  uint16_t min_port_ = 0;
  uint16_t max_port_ = 0;
  int32_t probe_timeout_ms_ = 0;
  NatProberObserver* observer_ = nullptr;
  std::unique_ptr<NatMappingProbeSession> mapping_session_;
  std::unique_ptr<NatFilterProbeSession> filter_session_;
  // Owned; created and deleted on the network thread.
  rtc::AsyncPacketSocket* socket1_ = nullptr;
  rtc::AsyncPacketSocket* socket2_ = nullptr;
  std::unique_ptr<NatProbeSessionFactory> session_factory_;
  bool initialized_ = false;
  // Read by the sessions (network thread) while they probe.
  std::vector<rtc::IPAddress> local_addresses_;
};

}  // namespace vexo

#endif  // STATS_NAT_PROBE_BASIC_NAT_PROBER_H_
