#include "stats/nat_probe/probe_requests.h"

#include <sys/socket.h>

#include "base/engine/engine_log.h"
#include "base/engine/source_location.h"
#include "base/rtc/string_encode.h"
#include "base/rtc/stun.h"
#include "stats/nat_probe/probe_session.h"

namespace vexo {
namespace probe_requests {

constexpr char kFile[] = "probe_requests";
constexpr char kTag[] = "Conn";

}  // namespace probe_requests

#define PROBE_REQUESTS_LOG(severity, function)                      \
  EngineLogMessage((severity),                                      \
                   SourceLocation(probe_requests::kFile, __LINE__), \
                   (function), probe_requests::kTag)

ProbeRequest::ProbeRequest(const rtc::SocketAddress& server_address,
                           ProbeSession* session)
    : server_address_(server_address), session_(session) {}

ProbeRequest::~ProbeRequest() = default;

rtc::SocketAddress ProbeRequest::AnswerAddress() const {
  return server_address_;
}

void ProbeRequest::Prepare(StunMessage* request) {
  request->SetType(STUN_BINDING_REQUEST);
}

void ProbeRequest::OnResponse(StunMessage* /*response*/) {}

void ProbeRequest::OnErrorResponse(StunMessage* /*response*/) {}

void ProbeRequest::OnTimeout() {}

void BindingProbeRequest::OnResponse(StunMessage* response) {
  // MAPPED-ADDRESS, or XOR-MAPPED-ADDRESS when that is absent.
  const StunAddressAttribute* mapped =
      response->GetAddress(STUN_ATTR_MAPPED_ADDRESS);
  if (!mapped || (mapped->GetAddress().family() != AF_INET &&
                  mapped->GetAddress().family() != AF_INET6)) {
    PROBE_REQUESTS_LOG(kEngineLogError, "OnResponse")
        << "Binding response missing mapped address or address family is "
           "invalid!";
    return;
  }
  session()->OnStunProbeSuccess(
      server_address(), rtc::SocketAddress(mapped->ipaddr(), mapped->port()));
}

void BindingProbeRequest::OnErrorResponse(StunMessage* response) {
  PROBE_REQUESTS_LOG(kEngineLogError, "OnErrorResponse")
      << "Binding request recv error response, id=" << rtc::hex_encode(id())
      << ", code=" << response->GetErrorCodeValue()
      << ", probe server: " << server_address().ToString();
}

#undef PROBE_REQUESTS_LOG

}  // namespace vexo
