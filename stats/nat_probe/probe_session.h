// The common part of the two NAT probe sessions: one STUN request manager
// whose requests go out through one UDP socket to the probe servers, and the
// answers handed back to their requests.
//
// Threads: sessions are created, started and destroyed on the task queue
// thread. The request manager, the requests, the socket's read signal and the
// send slot belong to the network thread; SendRequest, Clean and the
// destructor move their work there with a blocking Thread::Invoke (inline when
// already on it).
//
// An answer counts only when it comes from the address its request asked for
// (ProbeRequest::AnswerAddress): a server that ignores the change-address
// attribute and answers from its primary address must not pass for one that
// honours it. Other answers are logged and dropped, and the request stays
// outstanding.
#ifndef STATS_NAT_PROBE_PROBE_SESSION_H_
#define STATS_NAT_PROBE_PROBE_SESSION_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/rtc/ip_address.h"
#include "base/rtc/sigslot.h"
#include "base/rtc/socket_address.h"
#include "stats/nat_probe/nat_prober_interface.h"

namespace rtc {
class AsyncPacketSocket;
class Thread;
}  // namespace rtc

namespace vexo {

class ProbeRequest;
class StunRequest;
class StunRequestManager;
class TaskQueue;

// Origin text of every probe request.
extern const char kProbeRequestOrigin[];

// Where a probe session's timeout waits. Without one the session posts the
// timeout to its task queue; tests hand in one that runs on a simulated
// clock. Both operations are called on the task queue thread, and the task
// must run there.
class ProbeTimeoutScheduler {
 public:
  virtual ~ProbeTimeoutScheduler() = default;
  virtual void PostDelayed(int64_t delay_ns,
                           std::function<void()> task,
                           int64_t task_id) = 0;
  virtual void Cancel(int64_t task_id) = 0;
};

class ProbeSession : public rtc::SignalReceiver {
 public:
  // `socket` and `local_addresses` are owned by the prober and outlive the
  // session.
  ProbeSession(rtc::Thread* network_thread,
               rtc::AsyncPacketSocket* socket,
               ProbeServerInfo server_info,
               const std::vector<rtc::IPAddress>* local_addresses);
  ~ProbeSession() override;
  ProbeSession(const ProbeSession&) = delete;
  ProbeSession& operator=(const ProbeSession&) = delete;

  // A binding answer from `server` (the address its request was sent to)
  // reporting the mapped address `reflexive`. Network thread.
  virtual void OnStunProbeSuccess(const rtc::SocketAddress& server,
                                  const rtc::SocketAddress& reflexive) = 0;
  // Reserved; the sessions leave it empty.
  virtual void OnStunProbeFailure() = 0;
  virtual std::string Id() const;
  // Drops every outstanding request and its resends.
  virtual void Clean();
  // Takes `request` and sends it; the request manager owns it from then on.
  virtual void SendRequest(ProbeRequest* request);
  virtual void OnSendPacket(const void* data,
                            size_t size,
                            StunRequest* request);
  virtual void OnReadPacket(rtc::AsyncPacketSocket* socket,
                            const char* data,
                            size_t size,
                            const rtc::SocketAddress& remote,
                            int64_t packet_time_us);

  // Either probe server IP (as text) on either probe server port.
  bool IsProbeServerAddress(const rtc::SocketAddress& address) const;
  // The address's IP is none of the host's own addresses (true for an empty
  // list).
  bool IsBehindNat(const rtc::SocketAddress& reflexive) const;

  const ProbeServerInfo& server_info() const { return server_info_; }
  rtc::AsyncPacketSocket* socket() const { return socket_; }
  rtc::Thread* network_thread() const { return network_thread_; }

  // Must be set before the session starts; not owned.
  void SetTimeoutScheduler(ProbeTimeoutScheduler* scheduler) {
    timeout_scheduler_ = scheduler;
  }

 protected:
  // Drops the requests and leaves the socket's and the request manager's
  // signals, on the network thread. The derived sessions call it first in
  // their destructors, so that no answer reaches a half-destroyed session.
  // Idempotent.
  void DetachFromNetwork();

  // The session's timeout on `queue` (or on the scheduler when one is set).
  void PostTimeout(TaskQueue* queue,
                   int64_t delay_ns,
                   std::function<void()> task,
                   int64_t task_id);
  void CancelTimeout(TaskQueue* queue, int64_t task_id);

 private:
  rtc::Thread* const network_thread_;
  rtc::AsyncPacketSocket* const socket_;
  ProbeServerInfo server_info_;
  const std::vector<rtc::IPAddress>* const local_addresses_;
  std::unique_ptr<StunRequestManager> request_manager_;
  const std::string id_;
  // Transaction id of every request sent -> the address its answer must
  // come from. Network thread.
  std::map<std::string, rtc::SocketAddress> answer_addresses_;
  ProbeTimeoutScheduler* timeout_scheduler_ = nullptr;
};

}  // namespace vexo

#endif  // STATS_NAT_PROBE_PROBE_SESSION_H_
