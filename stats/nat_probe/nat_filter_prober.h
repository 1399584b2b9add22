// The NAT filtering probe: which remote addresses the NAT lets through to a
// mapped address.
//
// 1. A binding request goes to the primary server address.
// 2. When its answer shows a NAT, two more go to the same address: one asks
//    the server to answer from the alternate IP (primary port), the other
//    from the alternate port (primary IP).
// 3. The answers that arrive before the timeout decide: the alternate IP's
//    answer gives EndpointIndependent at once; otherwise at the timeout the
//    alternate port's answer gives AddressDependent, no answer to either
//    AddressPortDependent, and no answer at all Unknown. A reflexive address
//    that is one of the host's own gives None at once.
//
// Start and the result run on the task queue thread; the STUN answers are
// handled on the network thread. Exactly one result reaches the observer,
// unless the session is destroyed first, in which case none does.
#ifndef STATS_NAT_PROBE_NAT_FILTER_PROBER_H_
#define STATS_NAT_PROBE_NAT_FILTER_PROBER_H_

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "stats/nat_probe/nat_prober_interface.h"
#include "stats/nat_probe/probe_requests.h"
#include "stats/nat_probe/probe_session.h"
#include "stats/task_liveness_guard.h"

namespace vexo {

class BasicNatFilterProbeSession;

// STUN attribute asking the probe server to answer from the transport address
// it holds (encoded like MAPPED-ADDRESS).
constexpr int STUN_ATTR_PROBE_CHANGE_ADDRESS = 0x8031;

// Values of a filtering result (the shared NatType numbers).
enum NatFilterType : int32_t {
  kNatFilterUnknown = kNatTypeUnknown,  // No answer to the first request.
  kNatFilterNone = kNatTypeNone,        // Not behind a NAT.
  // The alternate IP's answer arrived.
  kNatFilterEndpointIndependent = kNatTypeEndpointIndependent,
  // Only the alternate port's answer arrived.
  kNatFilterAddressDependent = kNatTypeAddressDependent,
  // Neither changed-address answer arrived.
  kNatFilterAddressPortDependent = kNatTypeAddressPortDependent,
};

class NatFilterProbeObserver {
 public:
  virtual ~NatFilterProbeObserver() = default;
  virtual void OnFilterProbeSuccess(const NatProbeResult& result) = 0;
};

class NatFilterProbeSession {
 public:
  virtual ~NatFilterProbeSession() = default;
  // Once, on the task queue thread, after SetObserver.
  virtual void Start() = 0;
  virtual void SetObserver(NatFilterProbeObserver* observer) = 0;
};

// Progress of the filtering probe.
enum FilterProbeState : int32_t {
  kFilterProbeUnknown = 0,
  kFilterProbeBindSuccess = 1,
  kFilterProbeChangeIPSuccess = 2,  // Never entered: that answer finishes.
  kFilterProbeChangePortSuccess = 3,
};

// "BindSuccess", "ChangeIPSuccess", "ChangePortSuccess" for 1 to 3, else
// "Unknown".
const char* FilterProbeStateName(int32_t state);

class BasicNatFilterProbeSession : public ProbeSession,
                                   public NatFilterProbeSession,
                                   public TaskLivenessGuard {
 public:
  BasicNatFilterProbeSession(ProbeServerInfo server_info,
                             TaskQueue* task_queue,
                             rtc::Thread* network_thread,
                             rtc::AsyncPacketSocket* socket,
                             const std::vector<rtc::IPAddress>* local_addresses,
                             int32_t timeout_ms);
  ~BasicNatFilterProbeSession() override;

  // ProbeSession: the Normal binding answer.
  void OnStunProbeSuccess(const rtc::SocketAddress& server,
                          const rtc::SocketAddress& reflexive) override;
  void OnStunProbeFailure() override {}

  // Network thread.
  virtual void OnChangeIPProbeSuccess();
  virtual void OnChangePortProbeSuccess();
  virtual void StartProbe();

  // NatFilterProbeSession:
  void Start() override;
  void SetObserver(NatFilterProbeObserver* observer) override;

  int32_t state() const { return state_.load(); }
  const rtc::SocketAddress& primary_server_address() const {
    return primary_server_address_;
  }

 private:
  // "BasicNatFilterProbeSession[ <id>]"
  std::string LogPrefix() const;
  void OnProbeTimeout();
  // Posts the finishing step (from any thread).
  void Finish(int32_t type);

  NatFilterProbeObserver* observer_ = nullptr;
  TaskQueue* const task_queue_;
  const rtc::SocketAddress primary_server_address_;
  const int32_t timeout_ms_;
  const int64_t timeout_task_id_;
  // Written on the network thread, read by the timeout on the task queue.
  std::atomic<int32_t> state_{kFilterProbeUnknown};
  // Task queue thread only.
  bool finished_ = false;
};

// Asks the server to answer from the alternate IP on the request's port.
class ChangeIPProbeRequest : public ProbeRequest {
 public:
  ChangeIPProbeRequest(const rtc::SocketAddress& server_address,
                       BasicNatFilterProbeSession* session,
                       const std::string& changed_ip);

  rtc::SocketAddress AnswerAddress() const override;
  const std::string& changed_ip() const { return changed_ip_; }

 protected:
  void Prepare(StunMessage* request) override;
  void OnResponse(StunMessage* response) override;
  void OnErrorResponse(StunMessage* response) override;

 private:
  BasicNatFilterProbeSession* const filter_session_;
  const std::string changed_ip_;
};

// Asks the server to answer from the alternate port on the request's IP.
class ChangePortProbeRequest : public ProbeRequest {
 public:
  ChangePortProbeRequest(const rtc::SocketAddress& server_address,
                         BasicNatFilterProbeSession* session,
                         uint16_t changed_port);

  rtc::SocketAddress AnswerAddress() const override;
  uint16_t changed_port() const { return changed_port_; }

 protected:
  void Prepare(StunMessage* request) override;
  void OnResponse(StunMessage* response) override;
  void OnErrorResponse(StunMessage* response) override;

 private:
  BasicNatFilterProbeSession* const filter_session_;
  const uint16_t changed_port_;
};

}  // namespace vexo

#endif  // STATS_NAT_PROBE_NAT_FILTER_PROBER_H_
