#include "stats/nat_probe/nat_filter_prober.h"

#include <memory>
#include <utility>

#include "base/engine/engine_log.h"
#include "base/engine/source_location.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "base/rtc/async_packet_socket.h"
#include "base/rtc/helpers.h"
#include "base/rtc/location.h"
#include "base/rtc/string_encode.h"
#include "base/rtc/stun.h"
#include "base/rtc/thread.h"

namespace vexo {
namespace nat_filter_prober {

constexpr char kFile[] = "nat_filter_prober";
constexpr char kTag[] = "Conn";
constexpr int64_t kNanosPerMilli = 1000000;

}  // namespace nat_filter_prober

#define NAT_FILTER_LOG(severity, function)                             \
  EngineLogMessage((severity),                                         \
                   SourceLocation(nat_filter_prober::kFile, __LINE__), \
                   (function), nat_filter_prober::kTag)

const char* FilterProbeStateName(int32_t state) {
  switch (state) {
    case kFilterProbeBindSuccess:
      return "BindSuccess";
    case kFilterProbeChangeIPSuccess:
      return "ChangeIPSuccess";
    case kFilterProbeChangePortSuccess:
      return "ChangePortSuccess";
    default:
      return "Unknown";
  }
}

BasicNatFilterProbeSession::BasicNatFilterProbeSession(
    ProbeServerInfo server_info,
    TaskQueue* task_queue,
    rtc::Thread* network_thread,
    rtc::AsyncPacketSocket* socket,
    const std::vector<rtc::IPAddress>* local_addresses,
    int32_t timeout_ms)
    : ProbeSession(network_thread,
                   socket,
                   std::move(server_info),
                   local_addresses),
      TaskLivenessGuard(this),
      task_queue_(task_queue),
      primary_server_address_(this->server_info().primary_ip,
                              this->server_info().primary_port),
      timeout_ms_(timeout_ms),
      timeout_task_id_(static_cast<int64_t>(rtc::CreateRandomId64())) {}

BasicNatFilterProbeSession::~BasicNatFilterProbeSession() {
  DetachFromNetwork();
  CancelTimeout(task_queue_, timeout_task_id_);
  Invalidate();
}

std::string BasicNatFilterProbeSession::LogPrefix() const {
  return "BasicNatFilterProbeSession[ " + Id() + "]";
}

void BasicNatFilterProbeSession::Start() {
  StartProbe();
}

void BasicNatFilterProbeSession::SetObserver(NatFilterProbeObserver* observer) {
  observer_ = observer;
}

void BasicNatFilterProbeSession::StartProbe() {
  SendRequest(new BindingProbeRequest(primary_server_address_, this));
  NAT_FILTER_LOG(kEngineLogInfo, "StartProbe")
      << LogPrefix()
      << " start probe, send Normal binding request, probe_server: "
      << primary_server_address_.ToString();
  PostTimeout(
      task_queue_,
      static_cast<int64_t>(timeout_ms_) * nat_filter_prober::kNanosPerMilli,
      Wrap([this] { OnProbeTimeout(); }), timeout_task_id_);
}

void BasicNatFilterProbeSession::OnStunProbeSuccess(
    const rtc::SocketAddress& server,
    const rtc::SocketAddress& reflexive) {
  NAT_FILTER_LOG(kEngineLogInfo, "OnStunProbeSuccess")
      << LogPrefix()
      << " recv Normal binding response, probe_server: " << server.ToString()
      << ", srflx_addr=" << reflexive.ToString();
  if (!IsBehindNat(reflexive)) {
    NAT_FILTER_LOG(kEngineLogInfo, "OnStunProbeSuccess")
        << LogPrefix() << " probe finished, the client not in NAT";
    Finish(kNatFilterNone);
    return;
  }
  state_.store(kFilterProbeBindSuccess);
  SendRequest(new ChangeIPProbeRequest(primary_server_address_, this,
                                       server_info().alternate_ip));
  NAT_FILTER_LOG(kEngineLogInfo, "OnStunProbeSuccess")
      << LogPrefix() << " send changeIP binding request(changed ip: "
      << server_info().alternate_ip
      << "), probe_server: " << primary_server_address_.ToString();
  SendRequest(new ChangePortProbeRequest(primary_server_address_, this,
                                         server_info().alternate_port));
  NAT_FILTER_LOG(kEngineLogInfo, "OnStunProbeSuccess")
      << LogPrefix() << " send changePort binding request(changed port: "
      << server_info().alternate_port
      << "), probe_server: " << primary_server_address_.ToString();
}

void BasicNatFilterProbeSession::OnChangeIPProbeSuccess() {
  Finish(kNatFilterEndpointIndependent);
}

void BasicNatFilterProbeSession::OnChangePortProbeSuccess() {
  state_.store(kFilterProbeChangePortSuccess);
  NAT_FILTER_LOG(kEngineLogInfo, "OnChangePortProbeSuccess")
      << LogPrefix() << " recv changePort binding response";
}

void BasicNatFilterProbeSession::OnProbeTimeout() {
  if (finished_)
    return;
  const int32_t state = state_.load();
  int32_t type = kNatFilterUnknown;
  switch (state) {
    case kFilterProbeBindSuccess:
      type = kNatFilterAddressPortDependent;
      break;
    case kFilterProbeChangeIPSuccess:
      type = kNatFilterEndpointIndependent;
      break;
    case kFilterProbeChangePortSuccess:
      type = kNatFilterAddressDependent;
      break;
    default:
      break;
  }
  NAT_FILTER_LOG(kEngineLogWarning, "OnProbeTimeout")
      << LogPrefix()
      << " probe timeout, current probe state: " << FilterProbeStateName(state);
  Finish(type);
}

void BasicNatFilterProbeSession::Finish(int32_t type) {
  task_queue_->PostTask(
      SourceLocation(nat_filter_prober::kFile, __LINE__), Wrap([this, type] {
        if (finished_)
          return;
        Clean();
        finished_ = true;
        NAT_FILTER_LOG(kEngineLogInfo, "operator()")
            << LogPrefix()
            << " probe finished, NAT Filter type: " << NatTypeName(type);
        CancelTimeout(task_queue_, timeout_task_id_);
        NatProbeResult result;
        result.type = type;
        result.local_address = network_thread()->Invoke<rtc::SocketAddress>(
            RTC_FROM_HERE_WITH_FUNCTION("operator()"),
            [this] { return socket()->GetLocalAddress(); });
        // Last: the observer may destroy this session.
        if (observer_)
          observer_->OnFilterProbeSuccess(result);
      }));
}

ChangeIPProbeRequest::ChangeIPProbeRequest(
    const rtc::SocketAddress& server_address,
    BasicNatFilterProbeSession* session,
    const std::string& changed_ip)
    : ProbeRequest(server_address, session),
      filter_session_(session),
      changed_ip_(changed_ip) {}

rtc::SocketAddress ChangeIPProbeRequest::AnswerAddress() const {
  return rtc::SocketAddress(changed_ip_, server_address().port());
}

void ChangeIPProbeRequest::Prepare(StunMessage* request) {
  request->SetType(STUN_BINDING_REQUEST);
  rtc::IPAddress ip;
  rtc::IPFromString(changed_ip_, &ip);
  request->AddAttribute(std::make_unique<StunAddressAttribute>(
      STUN_ATTR_PROBE_CHANGE_ADDRESS,
      rtc::SocketAddress(ip, server_address().port())));
}

void ChangeIPProbeRequest::OnResponse(StunMessage* /*response*/) {
  NAT_FILTER_LOG(kEngineLogInfo, "OnResponse")
      << "ChangeIPProbeRequest recv binding response with changed ip: "
      << changed_ip_ << ", probe server: " << server_address().ToString();
  filter_session_->OnChangeIPProbeSuccess();
}

void ChangeIPProbeRequest::OnErrorResponse(StunMessage* response) {
  NAT_FILTER_LOG(kEngineLogError, "OnErrorResponse")
      << "ChangeIP Bind request recv error response, id="
      << rtc::hex_encode(id()) << ", code=" << response->GetErrorCodeValue()
      << ", probe server" << server_address().ToString();
}

ChangePortProbeRequest::ChangePortProbeRequest(
    const rtc::SocketAddress& server_address,
    BasicNatFilterProbeSession* session,
    uint16_t changed_port)
    : ProbeRequest(server_address, session),
      filter_session_(session),
      changed_port_(changed_port) {}

rtc::SocketAddress ChangePortProbeRequest::AnswerAddress() const {
  return rtc::SocketAddress(server_address().ipaddr(), changed_port_);
}

void ChangePortProbeRequest::Prepare(StunMessage* request) {
  request->SetType(STUN_BINDING_REQUEST);
  request->AddAttribute(std::make_unique<StunAddressAttribute>(
      STUN_ATTR_PROBE_CHANGE_ADDRESS,
      rtc::SocketAddress(server_address().ipaddr(), changed_port_)));
}

void ChangePortProbeRequest::OnResponse(StunMessage* /*response*/) {
  NAT_FILTER_LOG(kEngineLogInfo, "OnResponse")
      << "ChangePortProbeRequest recv binding response with changed port: "
      << changed_port_ << ", probe server: " << server_address().ToString();
  filter_session_->OnChangePortProbeSuccess();
}

void ChangePortProbeRequest::OnErrorResponse(StunMessage* response) {
  NAT_FILTER_LOG(kEngineLogError, "OnErrorResponse")
      << "ChangePort Bind request recv error response, id="
      << rtc::hex_encode(id()) << ", code=" << response->GetErrorCodeValue()
      << ", probe server" << server_address().ToString();
}

#undef NAT_FILTER_LOG

}  // namespace vexo
