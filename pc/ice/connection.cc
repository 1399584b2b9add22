#include "pc/ice/connection.h"

#include <sys/socket.h>

#include <algorithm>
#include <utility>

#include <json/json.h>

#include "base/rtc/byte_buffer.h"
#include "base/rtc/helpers.h"
#include "base/rtc/logging.h"
#include "base/rtc/net_event_sink.h"
#include "base/rtc/string_encode.h"
#include "base/rtc/time_utils.h"
#include "pc/event_log/ice_event_log.h"
#include "pc/ice/port.h"

namespace vexo {

namespace connection_internal {

// Connectivity-check packet types of the packet info.
constexpr int kConnectionPacketTypeCheck = 2;
// Outstanding ping ids written in a verbose line.
constexpr size_t kConnectionLoggedPingIds = 5;
constexpr int kConnectionMinRttEstimateMs = 100;
constexpr int kConnectionMaxRttEstimateMs = 60000;
constexpr int64_t kConnectionLossConsiderLostMs = 3000;
constexpr int64_t kConnectionLossForgetMs = 30000;
constexpr int kConnectionRateBucketMs = 100;
constexpr size_t kConnectionRateBuckets = 10;

std::string ConnHexId(const void* object) {
  char buf[16];
  snprintf(buf, sizeof(buf), "%x",
           static_cast<uint32_t>(reinterpret_cast<uintptr_t>(object)));
  return buf;
}

bool VerboseOn() {
  return !rtc::LogMessage::IsDropped(rtc::LS_VERBOSE);
}

std::string PingIds(const std::vector<Connection::SentPing>& pings) {
  std::string text;
  for (size_t i = 0; i < pings.size() && i < kConnectionLoggedPingIds; ++i) {
    text += rtc::hex_encode(pings[i].id);
    text += " ";
  }
  if (pings.size() > kConnectionLoggedPingIds) {
    text += "... " + std::to_string(pings.size() - kConnectionLoggedPingIds) +
            " more";
  }
  return text;
}

int32_t CandidateTypeCode(const std::string& type) {
  if (type == LOCAL_PORT_TYPE)
    return 1;
  if (type == STUN_PORT_TYPE)
    return 2;
  if (type == PRFLX_PORT_TYPE)
    return 3;
  if (type == RELAY_PORT_TYPE)
    return 4;
  return 0;
}

int32_t ProtocolCode(const std::string& protocol) {
  if (protocol == UDP_PROTOCOL_NAME)
    return 1;
  if (protocol == TCP_PROTOCOL_NAME)
    return 2;
  if (protocol == SSLTCP_PROTOCOL_NAME)
    return 3;
  if (protocol == TLS_PROTOCOL_NAME)
    return 4;
  return 0;
}

int32_t NetworkTypeCode(rtc::AdapterType type) {
  switch (type) {
    case rtc::ADAPTER_TYPE_ETHERNET:
      return 1;
    case rtc::ADAPTER_TYPE_LOOPBACK:
      return 2;
    case rtc::ADAPTER_TYPE_WIFI:
      return 3;
    case rtc::ADAPTER_TYPE_VPN:
      return 4;
    case rtc::ADAPTER_TYPE_CELLULAR:
      return 5;
    default:
      return 0;
  }
}

int32_t FamilyCode(const rtc::SocketAddress& addr) {
  if (addr.family() == AF_INET)
    return 1;
  if (addr.family() == AF_INET6)
    return 2;
  return 0;
}

const char* WriteStateLetter(Connection::WriteState state) {
  switch (state) {
    case Connection::STATE_WRITABLE:
      return "W";
    case Connection::STATE_WRITE_UNRELIABLE:
      return "w";
    case Connection::STATE_WRITE_INIT:
      return "-";
    case Connection::STATE_WRITE_TIMEOUT:
      return "x";
  }
  return "-";
}

const char* PairStateLetter(Connection::IceCandidatePairState state) {
  switch (state) {
    case Connection::IceCandidatePairState::WAITING:
      return "W";
    case Connection::IceCandidatePairState::IN_PROGRESS:
      return "I";
    case Connection::IceCandidatePairState::SUCCEEDED:
      return "S";
    case Connection::IceCandidatePairState::FAILED:
      return "F";
  }
  return "-";
}

}  // namespace connection_internal

#define CONN_LOG(sev) RTC_LOG_M(LM_WEBRTC, sev) << ToString() << ": "

// ConnectionRequest ----------------------------------------------------------

ConnectionRequest::ConnectionRequest(Connection* connection)
    : StunRequest(new IceMessage()), connection_(connection) {}

ConnectionRequest::~ConnectionRequest() = default;

void ConnectionRequest::Prepare(StunMessage* request) {
  Connection* conn = connection_;
  Port* port = conn->port();
  request->SetType(STUN_BINDING_REQUEST);
  request->AddAttribute(std::make_unique<StunOctetStringAttribute>(
      STUN_ATTR_USERNAME,
      port->CreateStunUsername(conn->remote_candidate().username())));
  if (port->send_retransmit_count_attribute()) {
    const size_t outstanding = conn->pings_since_last_response_.size();
    request->AddAttribute(std::make_unique<StunUInt32Attribute>(
        STUN_ATTR_RETRANSMIT_COUNT,
        static_cast<uint32_t>(outstanding > 0 ? outstanding - 1 : 0)));
  }
  const uint32_t network_info =
      (static_cast<uint32_t>(port->Network()->id()) << 16) |
      port->network_cost();
  request->AddAttribute(std::make_unique<StunUInt32Attribute>(
      STUN_ATTR_NETWORK_INFO, network_info));
  if (port->GetIceRole() == ICEROLE_CONTROLLING) {
    request->AddAttribute(std::make_unique<StunUInt64Attribute>(
        STUN_ATTR_ICE_CONTROLLING, port->IceTiebreaker()));
    if (conn->use_candidate_attr()) {
      request->AddAttribute(
          std::make_unique<StunOctetStringAttribute>(STUN_ATTR_USE_CANDIDATE));
    }
    if (conn->nomination() != 0 &&
        conn->nomination() != conn->acked_nomination()) {
      request->AddAttribute(std::make_unique<StunUInt32Attribute>(
          STUN_ATTR_NOMINATION, conn->nomination()));
    }
  } else if (port->GetIceRole() == ICEROLE_CONTROLLED) {
    request->AddAttribute(std::make_unique<StunUInt64Attribute>(
        STUN_ATTR_ICE_CONTROLLED, port->IceTiebreaker()));
  }
  const uint32_t type_preference =
      conn->local_candidate().protocol() == TCP_PROTOCOL_NAME
          ? ICE_TYPE_PREFERENCE_PRFLX_TCP
          : ICE_TYPE_PREFERENCE_PRFLX;
  const uint32_t priority = (type_preference << 24) |
                            (conn->local_candidate().priority() & 0x00FFFFFF);
  request->AddAttribute(
      std::make_unique<StunUInt32Attribute>(STUN_ATTR_PRIORITY, priority));
  if (conn->standby()) {
    request->AddAttribute(
        std::make_unique<StunOctetStringAttribute>(STUN_ATTR_STANDBY));
  }
  request->AddMessageIntegrity(conn->remote_candidate().password());
  request->AddFingerprint();
}

void ConnectionRequest::OnResponse(StunMessage* response) {
  connection_->OnConnectionRequestResponse(this, response);
}

void ConnectionRequest::OnErrorResponse(StunMessage* response) {
  connection_->OnConnectionRequestErrorResponse(this, response);
}

void ConnectionRequest::OnTimeout() {
  connection_->OnConnectionRequestTimeout(this);
}

void ConnectionRequest::OnSent() {
  // Sent once; the next delivery of the send message times it out.
  count_ += 1;
  timeout_ = true;
  connection_->OnConnectionRequestSent(this);
}

int ConnectionRequest::resend_delay() {
  return kConnectionPingTimeoutMs;
}

// Connection -----------------------------------------------------------------

Connection::Connection(Port* port,
                       size_t index,
                       const Candidate& remote_candidate)
    : id_(rtc::CreateRandomId()),
      port_(port),
      local_candidate_index_(index),
      remote_candidate_(remote_candidate),
      recv_rate_tracker_(connection_internal::kConnectionRateBucketMs,
                         connection_internal::kConnectionRateBuckets),
      send_rate_tracker_(connection_internal::kConnectionRateBucketMs,
                         connection_internal::kConnectionRateBuckets),
      requests_(port->thread()),
      packet_loss_estimator_(connection_internal::kConnectionLossConsiderLostMs,
                             connection_internal::kConnectionLossForgetMs),
      time_created_ms_(rtc::TimeMillis()) {
  receiving_unchanged_since_ = time_created_ms_;
  requests_.SignalSendPacket.Connect(this, &Connection::OnSendStunPacket);
  CONN_LOG(LS_INFO) << "Connection created";
}

Connection::~Connection() {
  // Outstanding pings refer to this connection; drop them first.
  requests_.Clear();
}

const Candidate& Connection::local_candidate() const {
  return port_->Candidates()[local_candidate_index_];
}

int64_t Connection::last_received() const {
  return std::max(last_ping_received_,
                  std::max(last_data_received_, last_ping_response_received_));
}

int Connection::receiving_timeout() const {
  return receiving_timeout_.value_or(kConnectionReceivingTimeoutMs);
}

int Connection::unwritable_timeout() const {
  return unwritable_timeout_.value_or(kConnectionUnwritableTimeoutMs);
}

int Connection::unwritable_min_checks() const {
  return std::max(
      1, unwritable_min_checks_.value_or(kConnectionUnwritableMinChecks));
}

int Connection::inactive_timeout() const {
  return inactive_timeout_.value_or(kConnectionInactiveTimeoutMs);
}

int Connection::media_timeout() const {
  return media_timeout_.value_or(0);
}

void Connection::set_write_state(WriteState state) {
  WriteState old_state = write_state_;
  write_state_ = state;
  if (state != old_state) {
    CONN_LOG(LS_INFO) << "set_write_state from: " << old_state << " to "
                      << state;
    SignalStateChange(this);
  }
}

void Connection::set_state(IceCandidatePairState state) {
  IceCandidatePairState old_state = state_;
  state_ = state;
  if (state != old_state)
    CONN_LOG(LS_VERBOSE) << "set_state";
}

void Connection::set_connected(bool value) {
  bool old_value = connected_;
  connected_ = value;
  if (value != old_value) {
    CONN_LOG(LS_INFO) << "Change connected_ to " << value;
    SignalStateChange(this);
  }
}

uint32_t Connection::PingNomination() const {
  if (nomination_ != 0)
    return nomination_;
  return use_candidate_attr_ ? 1 : 0;
}

void Connection::Ping(int64_t now) {
  last_ping_sent_ = now;
  auto* request = new ConnectionRequest(this);
  const uint32_t nomination = PingNomination();
  pings_since_last_response_.push_back(
      SentPing{request->id(), now, nomination});
  packet_loss_estimator_.ExpectResponse(request->id(), now);
  const std::string hex_id = rtc::hex_encode(request->id());
  CONN_LOG(LS_VERBOSE) << "Sending STUN ping, id=" << hex_id
                       << ", nomination=" << nomination_;
  const bool use_cand = use_candidate_attr_;
  requests_.Send(request);
  state_ = IceCandidatePairState::IN_PROGRESS;
  if (num_pings_sent_ < 2) {
    ReportPingEvent(rtc::NET_EVENT_SEND_STUN_PING, hex_id, use_cand,
                    nomination);
  }
  ++num_pings_sent_;
}

void Connection::ReportPingEvent(int event,
                                 const std::string& packet_id,
                                 bool use_cand,
                                 uint32_t nomination) {
  if (!rtc::NetEventSink::Current())
    return;
  Json::Value body(Json::objectValue);
  body["local_addr"] = local_candidate().address().ToSensitiveString();
  body["remote_addr"] = remote_candidate_.address().ToString();
  body["protocol"] = local_candidate().protocol();
  body["lcand_type"] = local_candidate().type();
  body["packet_id"] = packet_id;
  body["use_cand"] = use_cand;
  body["nomination"] = nomination;
  rtc::NetEventSink::Report(event, body);
}

void Connection::OnSendStunPacket(const void* data,
                                  size_t size,
                                  StunRequest* req) {
  // A ping whose integrity could not be added would only be refused.
  if (!req->msg()->GetByteString(STUN_ATTR_MESSAGE_INTEGRITY)) {
    CONN_LOG(LS_ERROR) << "Dropping STUN ping without integrity, id="
                       << rtc::hex_encode(req->id());
    return;
  }
  rtc::PacketOptions options(port_->StunDscpValue());
  options.info_signaled_after_sent.packet_type =
      connection_internal::kConnectionPacketTypeCheck;
  port_->CopyPortInformationToPacketInfo(&options.info_signaled_after_sent);
  int result =
      port_->SendTo(data, size, remote_candidate_.address(), options, false);
  if (result < 0) {
    stun_send_error_ = port_->GetError();
    if (consecutive_send_failures_ % 10 == 0) {
      CONN_LOG(LS_WARNING) << "Failed to send STUN ping, err=" << result
                           << " id=" << rtc::hex_encode(req->id())
                           << ", total error pings sent="
                           << consecutive_send_failures_ + 1;
    }
    ++consecutive_send_failures_;
  } else {
    stun_send_error_ = 0;
    consecutive_send_failures_ = 0;
  }
}

void Connection::OnConnectionRequestSent(ConnectionRequest* request) {
  CONN_LOG(LS_VERBOSE) << "Sent STUN ping, id="
                       << rtc::hex_encode(request->id())
                       << ", use_candidate=" << use_candidate_attr_
                       << ", nomination=" << nomination_;
  ++stats_.sent_ping_requests_total;
  LogCandidatePairEvent(kIceCheckRequestSent,
                        request->msg()->reduced_transaction_id());
  if (stats_.recv_ping_responses == 0)
    ++stats_.sent_ping_requests_before_first_response;
}

void Connection::OnConnectionRequestResponse(ConnectionRequest* request,
                                             StunMessage* response) {
  const int rtt = request->Elapsed();
  if (connection_internal::VerboseOn()) {
    CONN_LOG(LS_VERBOSE) << "Received STUN ping response, id="
                         << rtc::hex_encode(request->id())
                         << ", code=0, rtt=" << rtt
                         << ", pings_since_last_response="
                         << connection_internal::PingIds(
                                pings_since_last_response_);
  }
  ReceivedPingResponse(rtt, request->id());
  const int64_t now = rtc::TimeMillis();
  packet_loss_estimator_.ReceivedResponse(request->id(), now);
  ++stats_.recv_ping_responses;
  LogCandidatePairEvent(kIceCheckResponseReceived,
                        response->reduced_transaction_id());
  MaybeUpdateLocalCandidate(request, response);
}

void Connection::ReceivedPingResponse(int rtt, const std::string& request_id) {
  for (const SentPing& ping : pings_since_last_response_) {
    if (ping.id == request_id) {
      if (ping.nomination > acked_nomination_)
        acked_nomination_ = ping.nomination;
      break;
    }
  }
  total_round_trip_time_ms_ += rtt;
  current_round_trip_time_ms_ = static_cast<uint32_t>(rtt);
  pings_since_last_response_.clear();
  const int64_t now = rtc::TimeMillis();
  last_ping_response_received_ = now;
  UpdateReceiving(now);
  set_write_state(STATE_WRITABLE);
  media_alive_armed_ = true;
  set_state(IceCandidatePairState::SUCCEEDED);
  if (rtt_samples_ == 0) {
    rtt_ = rtt;
  } else {
    rtt_ = static_cast<int>((3.0 * rtt_ + rtt) / 4.0);
  }
  ++rtt_samples_;
}

void Connection::MaybeUpdateLocalCandidate(ConnectionRequest* request,
                                           StunMessage* response) {
  const StunAddressAttribute* addr =
      response->GetAddress(STUN_ATTR_XOR_MAPPED_ADDRESS);
  if (!addr || addr->value_type() != STUN_VALUE_XOR_ADDRESS) {
    RTC_LOG_M(LM_WEBRTC, LS_WARNING)
        << "Connection::OnConnectionRequestResponse - No MAPPED-ADDRESS or "
           "XOR-MAPPED-ADDRESS found in the stun response message";
    return;
  }
  const rtc::SocketAddress& mapped = addr->GetAddress();
  const std::vector<Candidate>& candidates = port_->Candidates();
  for (size_t i = 0; i < candidates.size(); ++i) {
    if (candidates[i].address() == mapped) {
      if (i == local_candidate_index_)
        return;
      CONN_LOG(LS_INFO) << "Updating local candidate type to srflx.";
      local_candidate_index_ = i;
      if (selected_) {
        renomination_wanted_ = true;
        CONN_LOG(LS_INFO) << "Should renomination."
                          << ", new prflx candidate: "
                          << candidates[i].ToSensitiveString()
                          << ", selected: " << 1;
      }
      SignalStateChange(this);
      return;
    }
  }
  const StunUInt32Attribute* priority =
      request->msg()->GetUInt32(STUN_ATTR_PRIORITY);
  if (!priority) {
    RTC_LOG_M(LM_WEBRTC, LS_WARNING)
        << "Connection::OnConnectionRequestResponse - No STUN_ATTR_PRIORITY "
           "found in the stun response message";
    return;
  }
  const Candidate& local = local_candidate();
  Candidate prflx;
  prflx.set_id(rtc::CreateRandomString(8));
  prflx.set_component(local.component());
  prflx.set_type(PRFLX_PORT_TYPE);
  prflx.set_protocol(local.protocol());
  prflx.set_address(mapped);
  prflx.set_priority(priority->value());
  prflx.set_username(local.username());
  prflx.set_password(local.password());
  prflx.set_network_name(local.network_name());
  prflx.set_network_type(local.network_type());
  prflx.set_related_address(local.address());
  prflx.set_generation(local.generation());
  prflx.set_foundation(ComputeFoundation(PRFLX_PORT_TYPE, local.protocol(),
                                         local.relay_protocol(),
                                         local.address()));
  prflx.set_network_id(local.network_id());
  prflx.set_network_cost(local.network_cost());
  CONN_LOG(LS_INFO) << "Updating local candidate type to prflx.";
  if (selected_) {
    renomination_wanted_ = true;
    CONN_LOG(LS_INFO) << "Should renomination."
                      << ", current local candidate: "
                      << local.ToSensitiveString()
                      << ", new prflx candidate: " << prflx.ToSensitiveString();
  }
  local_candidate_index_ = port_->AddPrflxCandidate(prflx);
  SignalStateChange(this);
}

void Connection::OnConnectionRequestErrorResponse(ConnectionRequest* request,
                                                  StunMessage* response) {
  const int code = response->GetErrorCodeValue();
  CONN_LOG(LS_WARNING) << "Received STUN error response id="
                       << rtc::hex_encode(request->id()) << " code=" << code
                       << " rtt=" << request->Elapsed();
  if (code == STUN_ERROR_UNAUTHORIZED || code == 420 || code == 430 ||
      code == STUN_ERROR_SERVER_ERROR) {
    return;
  }
  if (code == STUN_ERROR_ROLE_CONFLICT) {
    port_->SignalRoleConflict(port_);
    return;
  }
  CONN_LOG(LS_ERROR) << "Received STUN error response, code=" << code
                     << "; killing connection";
  SignalStunErrorResponse(this, code);
  FailAndDestroy();
}

void Connection::OnConnectionRequestTimeout(ConnectionRequest* request) {
  CONN_LOG(LS_INFO) << "Timing-out STUN ping " << rtc::hex_encode(request->id())
                    << " after " << request->Elapsed() << " ms";
}

void Connection::OnReadPacket(const char* data,
                              size_t size,
                              int64_t packet_time_us) {
  std::unique_ptr<IceMessage> msg;
  std::string remote_ufrag;
  const rtc::SocketAddress& addr = remote_candidate_.address();
  if (!port_->GetStunMessage(data, size, addr, &msg, &remote_ufrag)) {
    // A data packet.
    ++stats_.recv_total_packets;
    const int32_t kind = stats_.recv_kinds.Classify(
        reinterpret_cast<const uint8_t*>(data), size);
    if (kind == kPacketKindRtp && !logged_first_rtp_[1]) {
      logged_first_rtp_[1] = true;
      CONN_LOG(LS_INFO) << "received first rtp packet, size: " << size;
    } else if (kind == kPacketKindRtcp && !logged_first_rtcp_[1]) {
      logged_first_rtcp_[1] = true;
      CONN_LOG(LS_INFO) << "received first rtcp packet, size: " << size;
    }
    const int64_t now = rtc::TimeMillis();
    last_data_received_ = now;
    UpdateReceiving(now);
    recv_rate_tracker_.AddSamples(size);
    SignalReadPacket(this, data, size, packet_time_us);
    if (!pruned_ && write_state_ == STATE_WRITE_TIMEOUT) {
      RTC_LOG_M(LM_WEBRTC, LS_WARNING)
          << "Received a data packet on a timed-out Connection. Resetting "
             "state to STATE_WRITE_INIT.";
      set_write_state(STATE_WRITE_INIT);
    }
    return;
  }
  if (!msg)
    return;
  switch (msg->type()) {
    case STUN_BINDING_REQUEST:
      CONN_LOG(LS_VERBOSE) << "Received STUN ping, id="
                           << rtc::hex_encode(msg->transaction_id());
      if (remote_ufrag == remote_candidate_.username()) {
        HandleBindingRequest(msg.get());
      } else {
        CONN_LOG(LS_ERROR) << "Received STUN request with bad remote username "
                           << remote_ufrag;
        port_->SendBindingErrorResponse(
            msg.get(), addr, STUN_ERROR_UNAUTHORIZED, "Unauthorized");
      }
      break;
    case STUN_BINDING_RESPONSE:
    case STUN_BINDING_ERROR_RESPONSE:
      if (StunMessage::ValidateMessageIntegrity(data, size,
                                                remote_candidate_.password())) {
        requests_.CheckResponse(msg.get());
      }
      break;
    case STUN_BINDING_INDICATION:
      ReceivedPing();
      break;
    default:
      break;
  }
}

void Connection::HandleBindingRequest(IceMessage* msg) {
  const int64_t now = rtc::TimeMillis();
  last_ping_received_ = now;
  UpdateReceiving(now);
  const rtc::SocketAddress& addr = remote_candidate_.address();
  if (!port_->MaybeIceRoleConflict(addr, msg, remote_candidate_.username())) {
    RTC_LOG_M(LM_WEBRTC, LS_INFO) << "Received conflicting role from the peer.";
    return;
  }
  ++stats_.recv_ping_requests;
  if (recv_ping_requests_reported_ < 2) {
    ++recv_ping_requests_reported_;
    ReportPingEvent(rtc::NET_EVENT_RECV_STUN_PING,
                    rtc::hex_encode(msg->transaction_id()), use_candidate_attr_,
                    acked_nomination_);
  }
  LogCandidatePairEvent(kIceCheckRequestReceived,
                        msg->reduced_transaction_id());
  port_->SendBindingResponse(msg, addr);
  if (!pruned_ && write_state_ == STATE_WRITE_TIMEOUT)
    set_write_state(STATE_WRITE_INIT);

  if (port_->GetIceRole() == ICEROLE_CONTROLLED) {
    uint32_t nomination = 0;
    bool valid = true;
    if (const StunUInt32Attribute* attr =
            msg->GetUInt32(STUN_ATTR_NOMINATION)) {
      nomination = attr->value();
      if (nomination == 0) {
        RTC_LOG_M(LM_WEBRTC, LS_ERROR) << "Invalid nomination: " << nomination;
        valid = false;
      }
    } else if (msg->GetByteString(STUN_ATTR_USE_CANDIDATE)) {
      nomination = 1;
    }
    if (valid && nomination > remote_nomination_) {
      RTC_LOG_M(LM_WEBRTC, LS_INFO)
          << "SignalNominated, set_remote_nomination from "
          << remote_nomination_ << " to " << nomination;
      remote_nomination_ = nomination;
      SignalNominated(this);
    }
  }
  if (const StunUInt32Attribute* info =
          msg->GetUInt32(STUN_ATTR_NETWORK_INFO)) {
    const uint16_t cost = static_cast<uint16_t>(info->value() & 0xFFFF);
    if (cost != remote_candidate_.network_cost()) {
      remote_candidate_.set_network_cost(cost);
      SignalStateChange(this);
    }
  }
}

void Connection::ReceivedPing() {
  const int64_t now = rtc::TimeMillis();
  last_ping_received_ = now;
  UpdateReceiving(now);
}

void Connection::UpdateReceiving(int64_t now) {
  bool receiving;
  if (last_ping_sent_ < last_ping_response_received_) {
    receiving = true;
  } else {
    receiving =
        last_received() > 0 && now <= last_received() + receiving_timeout();
  }
  if (receiving_ == receiving)
    return;
  CONN_LOG(LS_VERBOSE) << "set_receiving to " << receiving;
  receiving_ = receiving;
  receiving_unchanged_since_ = now;
  SignalStateChange(this);
}

void Connection::UpdateState(int64_t now) {
  const int rtt = std::min(
      std::max(2 * rtt_, connection_internal::kConnectionMinRttEstimateMs),
      connection_internal::kConnectionMaxRttEstimateMs);
  if (connection_internal::VerboseOn()) {
    CONN_LOG(LS_VERBOSE) << "UpdateState(), ms since last received response="
                         << now - last_ping_response_received_
                         << ", ms since last received data="
                         << now - last_data_received_ << ", rtt=" << rtt
                         << ", pings_since_last_response="
                         << connection_internal::PingIds(
                                pings_since_last_response_);
  }
  const size_t min_checks = static_cast<size_t>(unwritable_min_checks());
  if (write_state_ == STATE_WRITABLE &&
      pings_since_last_response_.size() >= min_checks &&
      pings_since_last_response_[min_checks - 1].sent_time + rtt < now &&
      pings_since_last_response_[0].sent_time + unwritable_timeout() < now) {
    CONN_LOG(LS_INFO) << "Unwritable after " << min_checks
                      << " ping failures and "
                      << now - pings_since_last_response_[0].sent_time
                      << " ms without a response, ms since last received ping="
                      << now - last_ping_received_
                      << " ms since last received data="
                      << now - last_data_received_ << " rtt=" << rtt;
    set_write_state(STATE_WRITE_UNRELIABLE);
  }
  if ((write_state_ == STATE_WRITE_UNRELIABLE ||
       write_state_ == STATE_WRITE_INIT) &&
      !pings_since_last_response_.empty() &&
      pings_since_last_response_[0].sent_time + inactive_timeout() < now) {
    if (write_state_ == STATE_WRITE_UNRELIABLE && media_timeout() > 0) {
      const int64_t last = last_received();
      if (last == 0 || now - last > media_timeout()) {
        CONN_LOG(LS_INFO) << "Media timed out, media_timeout: "
                          << media_timeout() << ", last_data_received: " << last
                          << ", elapse since last data received: "
                          << now - last;
        set_write_state(STATE_WRITE_TIMEOUT);
      } else if (media_alive_armed_) {
        media_alive_armed_ = false;
        SignalUnreliableWithMedia(this, 0, now - last_data_received_);
      }
    } else {
      CONN_LOG(LS_INFO) << "Timed out after "
                        << now - pings_since_last_response_[0].sent_time
                        << " ms without a response, rtt=" << rtt;
      set_write_state(STATE_WRITE_TIMEOUT);
    }
  }
  if (!connected_ && write_state_ == STATE_WRITE_INIT &&
      now - time_created_ms_ > inactive_timeout()) {
    CONN_LOG(LS_INFO) << "TCP Connection Timed out after "
                      << now - time_created_ms_ << " ms without connected";
    set_write_state(STATE_WRITE_TIMEOUT);
  }
  UpdateReceiving(now);
  if (dead(now))
    Destroy();
}

bool Connection::dead(int64_t now) const {
  if (last_received() > 0)
    return now > last_received() + kConnectionDeadTimeoutMs;
  return write_state_ == STATE_WRITE_TIMEOUT &&
         now > time_created_ms_ + kConnectionMinLifetimeMs;
}

bool Connection::missing_responses(int64_t now) const {
  if (pings_since_last_response_.empty())
    return false;
  return now - pings_since_last_response_[0].sent_time > 2 * rtt_;
}

bool Connection::stable(int64_t now) const {
  return rtt_converged() && !missing_responses(now);
}

void Connection::OnReadyToSend() {
  SignalReadyToSend(this);
}

void Connection::Prune() {
  if (pruned_ && write_state_ == STATE_WRITE_TIMEOUT)
    return;
  CONN_LOG(LS_INFO) << "Connection pruned";
  pruned_ = true;
  requests_.Clear();
  set_write_state(STATE_WRITE_TIMEOUT);
}

void Connection::FailAndPrune() {
  set_state(IceCandidatePairState::FAILED);
  Prune();
}

void Connection::FailAndDestroy() {
  set_state(IceCandidatePairState::FAILED);
  Destroy();
}

void Connection::Destroy() {
  CONN_LOG(LS_INFO) << "Connection destroyed";
  port_->thread()->Post(RTC_FROM_HERE, this, kConnectionMsgDelete);
  if (ice_event_log_) {
    ice_event_log_->LogCandidatePairConfig(kIceCandidatePairDestroyed, id_,
                                           ToLogDescription());
  }
}

void Connection::OnMessage(rtc::Message* msg) {
  if (msg->message_id != kConnectionMsgDelete)
    return;
  RTC_LOG_M(LM_WEBRTC, LS_INFO)
      << "Connection deleted with number of pings sent: " << num_pings_sent_;
  SignalDestroyed(this);
  delete this;
}

void Connection::MaybeSetRemoteIceParametersAndGeneration(
    const std::string& ufrag,
    const std::string& password,
    int generation) {
  if (remote_candidate_.username() == ufrag &&
      remote_candidate_.password().empty()) {
    remote_candidate_.set_password(password);
  }
  if (remote_candidate_.username() == ufrag &&
      remote_candidate_.password() == password &&
      remote_candidate_.generation() == 0) {
    remote_candidate_.set_generation(static_cast<uint32_t>(generation));
  }
}

void Connection::MaybeUpdatePeerReflexiveCandidate(
    const Candidate& new_candidate) {
  if (remote_candidate_.type() == PRFLX_PORT_TYPE &&
      new_candidate.type() != PRFLX_PORT_TYPE &&
      remote_candidate_.protocol() == new_candidate.protocol() &&
      remote_candidate_.address() == new_candidate.address() &&
      remote_candidate_.username() == new_candidate.username() &&
      remote_candidate_.password() == new_candidate.password() &&
      remote_candidate_.generation() == new_candidate.generation()) {
    remote_candidate_ = new_candidate;
  }
}

uint32_t Connection::ComputeNetworkCost() const {
  return static_cast<uint32_t>(port_->network_cost()) +
         remote_candidate_.network_cost();
}

uint64_t Connection::priority() const {
  const IceRole role = port_->GetIceRole();
  if (role == ICEROLE_UNKNOWN)
    return 0;
  uint64_t g = 0;
  uint64_t d = 0;
  if (role == ICEROLE_CONTROLLING) {
    g = local_candidate().priority();
    d = remote_candidate_.priority();
  } else {
    g = remote_candidate_.priority();
    d = local_candidate().priority();
  }
  const uint64_t low = (2 * std::max(g, d) + (g > d ? 1 : 0)) & 0xFFFFFFFFull;
  return (std::min(g, d) << 32) + low;
}

std::string Connection::ToString() const {
  const Candidate& local = local_candidate();
  const Candidate& remote = remote_candidate_;
  std::string text =
      "Conn[" + connection_internal::ConnHexId(this) + ":" +
      port_->content_name() + ":" + port_->Network()->ToString() + ":" +
      local.id() + ":" + std::to_string(local.component()) + ":" +
      std::to_string(local.generation()) + ":" + local.type() + ":" +
      local.protocol() + ":" + local.address().ToSensitiveString() + "->" +
      remote.id() + ":" + std::to_string(remote.component()) + ":" +
      std::to_string(remote.priority()) + ":" + remote.type() + ":" +
      remote.protocol() + ":" + remote.address().ToSensitiveString() + "|";
  text += connected_ ? "C" : "-";
  text += receiving_ ? "R" : "-";
  text += connection_internal::WriteStateLetter(write_state_);
  text += connection_internal::PairStateLetter(state_);
  text += "|";
  text += selected_ ? "S" : (standby_ ? "B" : "-");
  text += "|" + std::to_string(remote_nomination_) + "|" +
          std::to_string(nomination_) + "|" + std::to_string(priority()) + "|";
  text += rtt_ < 3000 ? std::to_string(rtt_) + "]" : "-]";
  text += " " + port_->ToString();
  return text;
}

void Connection::LogCandidatePairEvent(IceCandidatePairEventType type,
                                       uint32_t transaction_id) {
  if (ice_event_log_)
    ice_event_log_->LogCandidatePairEvent(type, id_, transaction_id);
}

void Connection::CountSentPacket(const void* data, size_t size) {
  ++stats_.sent_total_packets;
  const int32_t kind =
      stats_.sent_kinds.Classify(static_cast<const uint8_t*>(data), size);
  if (kind == kPacketKindRtp && !logged_first_rtp_[0]) {
    logged_first_rtp_[0] = true;
    CONN_LOG(LS_INFO) << "sent first rtp packet, size: " << size;
  } else if (kind == kPacketKindRtcp && !logged_first_rtcp_[0]) {
    logged_first_rtcp_[0] = true;
    CONN_LOG(LS_INFO) << "sent first rtcp packet, size: " << size;
  }
}

void Connection::OnDataSent(size_t size) {
  send_rate_tracker_.AddSamples(size);
}

void Connection::OnDataSendFailed(int error) {
  ++stats_.sent_discarded_packets;
  const int64_t now = rtc::TimeMillis();
  if (last_send_error_signal_ms_ == 0 ||
      now - last_send_error_signal_ms_ > kConnectionSendErrorIntervalMs) {
    last_send_error_signal_ms_ = now;
    SignalSendError(this, error);
  }
}

ConnectionInfo Connection::stats() {
  const int64_t now = rtc::TimeMillis();
  stats_.recv_octets_per_second =
      static_cast<uint64_t>(recv_rate_tracker_.ComputeRate() + 0.5);
  stats_.recv_total_octets = recv_rate_tracker_.TotalSampleCount();
  stats_.sent_octets_per_second =
      static_cast<uint64_t>(send_rate_tracker_.ComputeRate() + 0.5);
  stats_.sent_total_octets = send_rate_tracker_.TotalSampleCount();
  stats_.writable = writable();
  stats_.connected = connected_;
  stats_.receiving = receiving_;
  stats_.timeout = write_state_ == STATE_WRITE_TIMEOUT;
  stats_.rtt = static_cast<uint64_t>(rtt_);
  stats_.new_connection = !reported_;
  stats_.packet_loss = packet_loss(now);
  stats_.key = this;
  stats_.state = static_cast<int>(state_);
  stats_.priority = priority();
  stats_.nominated = acked_nomination_ != 0 || remote_nomination_ != 0;
  stats_.total_round_trip_time_ms = total_round_trip_time_ms_;
  stats_.current_round_trip_time_ms = current_round_trip_time_ms_;
  stats_.text = ToString();
  // The network layer has no mDNS responder, so local candidates are
  // copied plain.
  stats_.local_candidate = local_candidate();
  if (remote_candidate_.address().IsUnresolvedIP()) {
    stats_.remote_candidate = remote_candidate_.ToSanitizedCopy(
        remote_candidate_.type() == LOCAL_PORT_TYPE,
        remote_candidate_.type() == STUN_PORT_TYPE);
  } else {
    stats_.remote_candidate = remote_candidate_;
  }
  return stats_;
}

double Connection::packet_loss(int64_t now) {
  packet_loss_estimator_.UpdateResponseRate(now);
  return 1.0 - packet_loss_estimator_.get_response_rate();
}

const CandidatePairDescription& Connection::ToLogDescription() {
  if (log_description_)
    return *log_description_;
  const Candidate& local = local_candidate();
  CandidatePairDescription d;
  d.local_candidate_type = connection_internal::CandidateTypeCode(local.type());
  d.local_relay_protocol =
      connection_internal::ProtocolCode(local.relay_protocol());
  d.local_network_type =
      connection_internal::NetworkTypeCode(port_->Network()->type());
  d.local_address_family = connection_internal::FamilyCode(local.address());
  d.remote_candidate_type =
      connection_internal::CandidateTypeCode(remote_candidate_.type());
  d.remote_address_family =
      connection_internal::FamilyCode(remote_candidate_.address());
  d.candidate_pair_protocol =
      connection_internal::ProtocolCode(local.protocol());
  log_description_ = d;
  return *log_description_;
}

// ProxyConnection ------------------------------------------------------------

ProxyConnection::ProxyConnection(Port* port,
                                 size_t index,
                                 const Candidate& remote)
    : Connection(port, index, remote) {}

int ProxyConnection::Send(const void* data,
                          size_t size,
                          const rtc::PacketOptions& options) {
  CountSentPacket(data, size);
  int sent =
      port()->SendTo(data, size, remote_candidate().address(), options, true);
  if (sent > 0) {
    error_ = 0;
    OnDataSent(static_cast<size_t>(sent));
  } else {
    error_ = port()->GetError();
    OnDataSendFailed(error_);
  }
  return sent;
}

#undef CONN_LOG

}  // namespace vexo
