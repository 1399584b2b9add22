#include "stats/nat_probe/nat_mapping_prober.h"

#include <utility>

#include "base/engine/engine_log.h"
#include "base/engine/source_location.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "base/rtc/async_packet_socket.h"
#include "base/rtc/helpers.h"
#include "base/rtc/location.h"
#include "base/rtc/thread.h"

namespace vexo {
namespace nat_mapping_prober {

constexpr char kFile[] = "nat_mapping_prober";
constexpr char kTag[] = "Conn";
constexpr int64_t kNanosPerMilli = 1000000;

}  // namespace nat_mapping_prober

#define NAT_MAPPING_LOG(severity, function)                             \
  EngineLogMessage((severity),                                          \
                   SourceLocation(nat_mapping_prober::kFile, __LINE__), \
                   (function), nat_mapping_prober::kTag)

BasicNatMappingProbeSession::BasicNatMappingProbeSession(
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
      timeout_ms_(timeout_ms),
      timeout_task_id_(static_cast<int64_t>(rtc::CreateRandomId64())),
      s1_(this->server_info().primary_ip, this->server_info().primary_port),
      s2_(this->server_info().alternate_ip, this->server_info().alternate_port),
      s3_(this->server_info().primary_ip, this->server_info().alternate_port) {}

BasicNatMappingProbeSession::~BasicNatMappingProbeSession() {
  DetachFromNetwork();
  CancelTimeout(task_queue_, timeout_task_id_);
  Invalidate();
}

std::string BasicNatMappingProbeSession::LogPrefix() const {
  return "BasicNatMappingProbeSession[ " + Id() + "]";
}

void BasicNatMappingProbeSession::Start() {
  StartProbe();
}

void BasicNatMappingProbeSession::SetObserver(
    NatMappingProbeObserver* observer) {
  observer_ = observer;
}

void BasicNatMappingProbeSession::StartProbe() {
  SendRequest(new BindingProbeRequest(s1_, this));
  PostTimeout(
      task_queue_,
      static_cast<int64_t>(timeout_ms_) * nat_mapping_prober::kNanosPerMilli,
      Wrap([this] { OnProbeTimeout(); }), timeout_task_id_);
}

void BasicNatMappingProbeSession::OnStunProbeSuccess(
    const rtc::SocketAddress& server,
    const rtc::SocketAddress& reflexive) {
  NAT_MAPPING_LOG(kEngineLogInfo, "OnStunProbeSuccess")
      << LogPrefix()
      << " recv probe response, probe_server: " << server.ToString()
      << ", srflx_addr=" << reflexive.ToString();
  if (server == s1_ && m1_.IsNil()) {
    m1_ = reflexive;
    if (!IsBehindNat(m1_)) {
      Finish(kNatMappingNone);
      return;
    }
    SendRequest(new BindingProbeRequest(s2_, this));
  } else if (server == s2_) {
    m2_ = reflexive;
    if (m2_ == m1_) {
      Finish(kNatMappingEndpointIndependent);
      return;
    }
    SendRequest(new BindingProbeRequest(s3_, this));
  } else if (server == s3_) {
    m3_ = reflexive;
    Finish(m1_ == m3_ ? kNatMappingAddressDependent
                      : kNatMappingAddressPortDependent);
  }
}

void BasicNatMappingProbeSession::OnProbeTimeout() {
  NAT_MAPPING_LOG(kEngineLogWarning, "OnProbeTimeout")
      << LogPrefix() << " probe timeout";
  Finish(kNatMappingUnknown);
}

void BasicNatMappingProbeSession::Finish(int32_t type) {
  task_queue_->PostTask(
      SourceLocation(nat_mapping_prober::kFile, __LINE__), Wrap([this, type] {
        if (finished_)
          return;
        Clean();
        finished_ = true;
        NAT_MAPPING_LOG(kEngineLogInfo, "operator()")
            << LogPrefix()
            << " probe finished, NAT mapping type: " << NatTypeName(type);
        CancelTimeout(task_queue_, timeout_task_id_);
        NatProbeResult result;
        result.type = type;
        result.local_address = network_thread()->Invoke<rtc::SocketAddress>(
            RTC_FROM_HERE_WITH_FUNCTION("operator()"),
            [this] { return socket()->GetLocalAddress(); });
        // Last: the observer may destroy this session.
        if (observer_)
          observer_->OnMappingProbeSuccess(result);
      }));
}

#undef NAT_MAPPING_LOG

}  // namespace vexo
