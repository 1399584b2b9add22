#include "stats/nat_probe/probe_session.h"

#include <utility>

#include "base/engine/engine_log.h"
#include "base/engine/source_location.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "base/rtc/async_packet_socket.h"
#include "base/rtc/helpers.h"
#include "base/rtc/location.h"
#include "base/rtc/stun.h"
#include "base/rtc/stun_request.h"
#include "base/rtc/thread.h"
#include "stats/nat_probe/probe_requests.h"

namespace vexo {
namespace probe_session {

constexpr char kFile[] = "probe_session";
constexpr char kTag[] = "Conn";
constexpr size_t kSessionIdLength = 12;
// Offset of the 12-octet transaction id in a STUN header.
constexpr size_t kTransactionIdOffset = 8;

}  // namespace probe_session

#define PROBE_SESSION_LOG(severity, function)                                  \
  EngineLogMessage((severity), SourceLocation(probe_session::kFile, __LINE__), \
                   (function), probe_session::kTag)

const char kProbeRequestOrigin[] = "rtc_nat_probe";

ProbeSession::ProbeSession(rtc::Thread* network_thread,
                           rtc::AsyncPacketSocket* socket,
                           ProbeServerInfo server_info,
                           const std::vector<rtc::IPAddress>* local_addresses)
    : network_thread_(network_thread),
      socket_(socket),
      server_info_(std::move(server_info)),
      local_addresses_(local_addresses),
      request_manager_(std::make_unique<StunRequestManager>(network_thread)),
      id_(rtc::CreateRandomString(probe_session::kSessionIdLength)) {
  request_manager_->set_origin(kProbeRequestOrigin);
  // Both signals are raised on the network thread; connect there so that a
  // packet being delivered never sees a half-made connection list.
  network_thread_->Invoke<void>(
      RTC_FROM_HERE_WITH_FUNCTION("ProbeSession"), [this] {
        request_manager_->SignalSendPacket.Connect(this,
                                                   &ProbeSession::OnSendPacket);
        if (socket_) {
          socket_->SignalReadPacket.Connect(this, &ProbeSession::OnReadPacket);
        }
      });
}

ProbeSession::~ProbeSession() {
  DetachFromNetwork();
}

void ProbeSession::DetachFromNetwork() {
  // Drop the requests, then leave every signal, on the network thread where
  // packets are delivered: once this returns no slot of the session runs.
  network_thread_->Invoke<void>(RTC_FROM_HERE_WITH_FUNCTION("Clean"), [this] {
    if (!request_manager_)
      return;
    request_manager_->Clear();
    answer_addresses_.clear();
    request_manager_->SignalSendPacket.Disconnect(this);
    DisconnectAll();
    request_manager_.reset();
  });
}

std::string ProbeSession::Id() const {
  return id_;
}

void ProbeSession::Clean() {
  network_thread_->Invoke<void>(RTC_FROM_HERE_WITH_FUNCTION("Clean"), [this] {
    if (!request_manager_)
      return;
    request_manager_->Clear();
    answer_addresses_.clear();
  });
}

void ProbeSession::SendRequest(ProbeRequest* request) {
  network_thread_->Invoke<void>(
      RTC_FROM_HERE_WITH_FUNCTION("SendRequest"), [this, request] {
        if (!request_manager_) {
          delete request;
          return;
        }
        answer_addresses_[request->id()] = request->AnswerAddress();
        request_manager_->Send(request);
      });
}

void ProbeSession::OnSendPacket(const void* data,
                                size_t size,
                                StunRequest* request) {
  ProbeRequest* probe = static_cast<ProbeRequest*>(request);
  rtc::PacketOptions options;
  options.info_signaled_after_sent.packet_type = 4;  // A STUN message.
  options.info_signaled_after_sent.protocol = 1;     // UDP.
  if (socket_->SendTo(data, size, probe->server_address(), options) < 0) {
    PROBE_SESSION_LOG(kEngineLogError, "OnSendPacket")
        << " failed to send probe packet! error: " << socket_->GetError();
  }
}

void ProbeSession::OnReadPacket(rtc::AsyncPacketSocket* socket,
                                const char* data,
                                size_t size,
                                const rtc::SocketAddress& remote,
                                int64_t /*packet_time_us*/) {
  if (!IsProbeServerAddress(remote)) {
    PROBE_SESSION_LOG(kEngineLogWarning, "OnReadPacket")
        << " recv incoming packet from unknown address [" << remote.ToString()
        << "]"
        << ", local addr: " << socket->GetLocalAddress().ToString();
    return;
  }
  // Shorter packets are ignored by the request manager.
  if (size < kStunHeaderSize)
    return;
  const std::string transaction_id(data + probe_session::kTransactionIdOffset,
                                   kStunTransactionIdLength);
  auto expected = answer_addresses_.find(transaction_id);
  if (expected != answer_addresses_.end() && !(expected->second == remote)) {
    PROBE_SESSION_LOG(kEngineLogWarning, "OnReadPacket")
        << " drop probe response from [" << remote.ToString()
        << "], expected from [" << expected->second.ToString()
        << "], local addr: " << socket->GetLocalAddress().ToString();
    return;
  }
  // The handlers may send further requests; an answered one is gone.
  if (request_manager_->CheckResponse(data, size))
    answer_addresses_.erase(transaction_id);
}

bool ProbeSession::IsProbeServerAddress(
    const rtc::SocketAddress& address) const {
  const std::string ip = address.ipaddr().ToString();
  const bool ip_matches =
      ip == server_info_.primary_ip || ip == server_info_.alternate_ip;
  const bool port_matches = address.port() == server_info_.primary_port ||
                            address.port() == server_info_.alternate_port;
  return ip_matches && port_matches;
}

bool ProbeSession::IsBehindNat(const rtc::SocketAddress& reflexive) const {
  if (!local_addresses_)
    return true;
  for (const rtc::IPAddress& local : *local_addresses_) {
    if (local == reflexive.ipaddr())
      return false;
  }
  return true;
}

void ProbeSession::PostTimeout(TaskQueue* queue,
                               int64_t delay_ns,
                               std::function<void()> task,
                               int64_t task_id) {
  if (timeout_scheduler_) {
    timeout_scheduler_->PostDelayed(delay_ns, std::move(task), task_id);
    return;
  }
  queue->PostDelayedTask(SourceLocation(probe_session::kFile, __LINE__),
                         delay_ns, std::move(task), task_id);
}

void ProbeSession::CancelTimeout(TaskQueue* queue, int64_t task_id) {
  if (timeout_scheduler_) {
    timeout_scheduler_->Cancel(task_id);
    return;
  }
  queue->CancelTask(task_id);
}

#undef PROBE_SESSION_LOG

}  // namespace vexo
