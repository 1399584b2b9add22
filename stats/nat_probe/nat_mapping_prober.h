// The NAT mapping probe: whether the NAT keeps one mapped address when the
// destination changes.
//
// From one socket, plain binding requests go one after another to
//   S1: primary IP, primary port;
//   S2: alternate IP, alternate port (only after S1 answered);
//   S3: primary IP, alternate port (only after S2 answered),
// and the mapped addresses M1, M2, M3 they report are compared: M1 one of the
// host's own addresses gives None; M2 == M1 EndpointIndependent; otherwise
// M3 == M1 AddressDependent and M3 != M1 AddressPortDependent. One timeout
// bounds the whole exchange and gives Unknown.
//
// Start and the result run on the task queue thread; answers and the
// decisions (and M1 to M3) on the network thread. Exactly one result reaches
// the observer, unless the session is destroyed first.
#ifndef STATS_NAT_PROBE_NAT_MAPPING_PROBER_H_
#define STATS_NAT_PROBE_NAT_MAPPING_PROBER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "stats/nat_probe/nat_prober_interface.h"
#include "stats/nat_probe/probe_requests.h"
#include "stats/nat_probe/probe_session.h"
#include "stats/task_liveness_guard.h"

namespace vexo {

// Values of a mapping result (the shared NatType numbers).
enum NatMappingType : int32_t {
  kNatMappingUnknown = kNatTypeUnknown,  // Timed out before a decision.
  kNatMappingNone = kNatTypeNone,        // Not behind a NAT.
  // The alternate address saw the first mapped address.
  kNatMappingEndpointIndependent = kNatTypeEndpointIndependent,
  // The primary IP with the alternate port saw the first mapped address.
  kNatMappingAddressDependent = kNatTypeAddressDependent,
  // Both later destinations saw other mapped addresses.
  kNatMappingAddressPortDependent = kNatTypeAddressPortDependent,
};

class NatMappingProbeObserver {
 public:
  virtual ~NatMappingProbeObserver() = default;
  virtual void OnMappingProbeSuccess(const NatProbeResult& result) = 0;
};

class NatMappingProbeSession {
 public:
  virtual ~NatMappingProbeSession() = default;
  // Once, on the task queue thread, after SetObserver.
  virtual void Start() = 0;
  virtual void SetObserver(NatMappingProbeObserver* observer) = 0;
};

class BasicNatMappingProbeSession : public ProbeSession,
                                    public NatMappingProbeSession,
                                    public TaskLivenessGuard {
 public:
  BasicNatMappingProbeSession(
      ProbeServerInfo server_info,
      TaskQueue* task_queue,
      rtc::Thread* network_thread,
      rtc::AsyncPacketSocket* socket,
      const std::vector<rtc::IPAddress>* local_addresses,
      int32_t timeout_ms);
  ~BasicNatMappingProbeSession() override;

  void OnStunProbeSuccess(const rtc::SocketAddress& server,
                          const rtc::SocketAddress& reflexive) override;
  void OnStunProbeFailure() override {}

  virtual void StartProbe();

  // NatMappingProbeSession:
  void Start() override;
  void SetObserver(NatMappingProbeObserver* observer) override;

  const rtc::SocketAddress& s1() const { return s1_; }
  const rtc::SocketAddress& s2() const { return s2_; }
  const rtc::SocketAddress& s3() const { return s3_; }

 private:
  // "BasicNatMappingProbeSession[ <id>]"
  std::string LogPrefix() const;
  void OnProbeTimeout();
  void Finish(int32_t type);

  NatMappingProbeObserver* observer_ = nullptr;
  TaskQueue* const task_queue_;
  const int32_t timeout_ms_;
  const int64_t timeout_task_id_;
  // Task queue thread only.
  bool finished_ = false;
  const rtc::SocketAddress s1_;
  const rtc::SocketAddress s2_;
  const rtc::SocketAddress s3_;
  // Network thread only.
  rtc::SocketAddress m1_;
  rtc::SocketAddress m2_;
  rtc::SocketAddress m3_;
};

}  // namespace vexo

#endif  // STATS_NAT_PROBE_NAT_MAPPING_PROBER_H_
