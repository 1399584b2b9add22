// The STUN binding requests of the NAT probes. A request knows the server
// address it goes to, the address its answer must come from, and the session
// it reports to. Requests live on the network thread, owned by the session's
// request manager.
#ifndef STATS_NAT_PROBE_PROBE_REQUESTS_H_
#define STATS_NAT_PROBE_PROBE_REQUESTS_H_

#include "base/rtc/socket_address.h"
#include "base/rtc/stun_request.h"

namespace vexo {

class ProbeSession;

// A binding request with no outcome handling of its own.
class ProbeRequest : public StunRequest {
 public:
  ProbeRequest(const rtc::SocketAddress& server_address, ProbeSession* session);
  ~ProbeRequest() override;

  const rtc::SocketAddress& server_address() const { return server_address_; }
  ProbeSession* session() const { return session_; }
  // Where the answer must come from: the server address itself, unless the
  // request asks the server to answer from another one.
  virtual rtc::SocketAddress AnswerAddress() const;

 protected:
  void Prepare(StunMessage* request) override;
  void OnResponse(StunMessage* response) override;
  void OnErrorResponse(StunMessage* response) override;
  void OnTimeout() override;

 private:
  const rtc::SocketAddress server_address_;
  ProbeSession* const session_;
};

// A plain binding request: its answer's mapped address goes to the session's
// OnStunProbeSuccess. An unanswered request only ends with the session.
class BindingProbeRequest : public ProbeRequest {
 public:
  using ProbeRequest::ProbeRequest;

 protected:
  void OnResponse(StunMessage* response) override;
  void OnErrorResponse(StunMessage* response) override;
};

}  // namespace vexo

#endif  // STATS_NAT_PROBE_PROBE_REQUESTS_H_
