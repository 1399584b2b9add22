#include "pc/data_channel/sctp_transport.h"

#include <arpa/inet.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <usrsctp.h>

#include <algorithm>
#include <mutex>
#include <utility>

#include "base/rtc/location.h"
#include "base/rtc/pc_log.h"
#include "base/rtc/thread.h"
#include "pc/dtls_srtp/dtls_transport_internal.h"
#include "pc/sdp/media_session.h"

#define SCTP_LOG(sev) PC_LOG("sctp_transport", sev)

namespace vexo {

namespace {

// Streams offered in each direction; stream ids above kMaxSid are refused.
constexpr uint16_t kSctpStreamCount = UsrsctpTransport::kMaxSid + 1;
// Room for the DTLS, UDP and IP headers below an SCTP packet.
constexpr uint32_t kSctpMtu = 1200;
// The largest message reassembled; a data channel holds no more than this
// of received data either.
constexpr size_t kSctpMaxMessageSize = 16 * 1024 * 1024;
static_assert(kSctpMaxMessageSize == kSctpMaxReceivedMessageSize,
              "the offered max-message-size is what is reassembled");
// The stack calls back when this much send buffer is free again.
constexpr uint32_t kSctpSendThreshold = 64 * 1024;

// The live transports by the number the stack knows them by. The stack's
// callbacks only read it; transports add and remove themselves.
std::mutex& SctpRegistryMutex() {
  static std::mutex* mutex = new std::mutex();
  return *mutex;
}
std::map<uintptr_t, UsrsctpTransport*>& SctpRegistry() {
  static auto* registry = new std::map<uintptr_t, UsrsctpTransport*>();
  return *registry;
}
std::map<uintptr_t, rtc::Thread*>& SctpRegistryThreads() {
  static auto* threads = new std::map<uintptr_t, rtc::Thread*>();
  return *threads;
}
uintptr_t g_sctp_next_id = 1;

// Runs `task` on the network thread of transport `id` with the transport,
// unless it is gone by then.
void PostToSctpTransport(uintptr_t id,
                         std::function<void(UsrsctpTransport*)> task) {
  rtc::Thread* thread = nullptr;
  {
    std::lock_guard<std::mutex> lock(SctpRegistryMutex());
    auto it = SctpRegistryThreads().find(id);
    if (it == SctpRegistryThreads().end())
      return;
    thread = it->second;
  }
  thread->PostTask(RTC_FROM_HERE, [id, task = std::move(task)] {
    UsrsctpTransport* transport = nullptr;
    {
      std::lock_guard<std::mutex> lock(SctpRegistryMutex());
      auto it = SctpRegistry().find(id);
      if (it != SctpRegistry().end())
        transport = it->second;
    }
    // Transports are destroyed on this thread: one found here stays alive
    // for the whole task.
    if (transport)
      task(transport);
  });
}

// The stack's packet output: `addr` is the connection address, the id.
int OnSctpOutboundPacket(void* addr,
                         void* data,
                         size_t length,
                         uint8_t /*tos*/,
                         uint8_t /*set_df*/) {
  const uintptr_t id = reinterpret_cast<uintptr_t>(addr);
  rtc::CopyOnWriteBuffer packet(static_cast<const uint8_t*>(data), length);
  PostToSctpTransport(id, [packet](UsrsctpTransport* transport) {
    transport->OnOutboundPacket_n(packet);
  });
  return 0;
}

int OnSctpInboundData(struct socket* /*sock*/,
                      union sctp_sockstore /*addr*/,
                      void* data,
                      size_t length,
                      struct sctp_rcvinfo rcv,
                      int flags,
                      void* ulp_info) {
  // A null `data` with a zero length means the association went away.
  if (!data)
    return 1;
  const uintptr_t id = reinterpret_cast<uintptr_t>(ulp_info);
  rtc::CopyOnWriteBuffer copy(static_cast<const uint8_t*>(data), length);
  free(data);
  const uint16_t sid = rcv.rcv_sid;
  const uint32_t ppid = ntohl(rcv.rcv_ppid);
  PostToSctpTransport(id, [sid, ppid, flags, copy](UsrsctpTransport* t) {
    t->OnInboundData_n(sid, ppid, flags, copy);
  });
  return 1;
}

int OnSctpSendSpace(struct socket* /*sock*/,
                    uint32_t /*sb_free*/,
                    void* ulp_info) {
  const uintptr_t id = reinterpret_cast<uintptr_t>(ulp_info);
  PostToSctpTransport(id, [](UsrsctpTransport* t) { t->OnSendSpace_n(); });
  return 0;
}

// The stack is started once per process and kept: stopping it while an
// association still winds down on its timer thread would fail anyway.
void EnsureUsrsctpStarted() {
  static std::once_flag once;
  std::call_once(once, [] {
    usrsctp_init(0, &OnSctpOutboundPacket, nullptr);
    // Explicit congestion notification is not negotiated by data channel
    // peers.
    usrsctp_sysctl_set_sctp_ecn_enable(0);
    // Each peer offers as many streams as it wants; accept theirs.
    usrsctp_sysctl_set_sctp_nr_outgoing_streams_default(kSctpStreamCount);
  });
}

uint32_t SctpPpidOf(DataMessageType type, bool empty) {
  switch (type) {
    case DataMessageType::kControl:
      return static_cast<uint32_t>(SctpPpid::kControl);
    case DataMessageType::kText:
      return static_cast<uint32_t>(empty ? SctpPpid::kTextEmpty
                                         : SctpPpid::kText);
    case DataMessageType::kBinary:
    case DataMessageType::kNone:
      return static_cast<uint32_t>(empty ? SctpPpid::kBinaryEmpty
                                         : SctpPpid::kBinary);
  }
  return static_cast<uint32_t>(SctpPpid::kBinary);
}

// The message type of a payload protocol id; false for an unknown one.
bool SctpMessageTypeOfPpid(uint32_t ppid, DataMessageType* type, bool* empty) {
  *empty = false;
  switch (static_cast<SctpPpid>(ppid)) {
    case SctpPpid::kControl:
      *type = DataMessageType::kControl;
      return true;
    case SctpPpid::kText:
      *type = DataMessageType::kText;
      return true;
    case SctpPpid::kTextEmpty:
      *type = DataMessageType::kText;
      *empty = true;
      return true;
    case SctpPpid::kBinary:
      *type = DataMessageType::kBinary;
      return true;
    case SctpPpid::kBinaryEmpty:
      *type = DataMessageType::kBinary;
      *empty = true;
      return true;
  }
  return false;
}

}  // namespace

UsrsctpTransport::UsrsctpTransport(rtc::Thread* network_thread,
                                   DtlsTransportInternal* dtls)
    : network_thread_(network_thread), id_([network_thread, this] {
        std::lock_guard<std::mutex> lock(SctpRegistryMutex());
        const uintptr_t id = g_sctp_next_id++;
        SctpRegistry()[id] = this;
        SctpRegistryThreads()[id] = network_thread;
        return id;
      }()) {
  EnsureUsrsctpStarted();
  usrsctp_register_address(reinterpret_cast<void*>(id_));
  SetDtlsTransport(dtls);
}

UsrsctpTransport::~UsrsctpTransport() {
  {
    std::lock_guard<std::mutex> lock(SctpRegistryMutex());
    SctpRegistry().erase(id_);
    SctpRegistryThreads().erase(id_);
  }
  CloseSocket();
  usrsctp_deregister_address(reinterpret_cast<void*>(id_));
  DisconnectDtlsSignals();
}

void UsrsctpTransport::SetDtlsTransport(DtlsTransportInternal* dtls) {
  DisconnectDtlsSignals();
  dtls_ = dtls;
  ConnectDtlsSignals();
  MaybeConnect();
}

void UsrsctpTransport::ConnectDtlsSignals() {
  if (!dtls_)
    return;
  dtls_->SignalWritableState.Connect(this,
                                     &UsrsctpTransport::OnDtlsWritableState);
  dtls_->SignalReadPacket.Connect(this, &UsrsctpTransport::OnDtlsReadPacket);
  dtls_->SignalDestroyed.Connect(this, &UsrsctpTransport::OnDtlsDestroyed);
}

void UsrsctpTransport::DisconnectDtlsSignals() {
  if (!dtls_)
    return;
  dtls_->SignalWritableState.Disconnect(this);
  dtls_->SignalReadPacket.Disconnect(this);
  dtls_->SignalDestroyed.Disconnect(this);
}

void UsrsctpTransport::OnDtlsDestroyed(DtlsTransportInternal* transport) {
  if (transport != dtls_)
    return;
  DisconnectDtlsSignals();
  dtls_ = nullptr;
}

bool UsrsctpTransport::Start(int local_port, int remote_port) {
  if (local_port < 1 || local_port > 0xFFFF || remote_port < 1 ||
      remote_port > 0xFFFF) {
    SCTP_LOG(LS_ERROR) << "Start: invalid ports " << local_port << ", "
                       << remote_port;
    return false;
  }
  if (started_) {
    if (local_port != local_port_ || remote_port != remote_port_) {
      SCTP_LOG(LS_ERROR) << "Start: the ports of a started association "
                            "cannot change";
      return false;
    }
    return true;
  }
  started_ = true;
  local_port_ = local_port;
  remote_port_ = remote_port;
  MaybeConnect();
  return true;
}

void UsrsctpTransport::OnDtlsWritableState(PacketTransport* /*transport*/) {
  MaybeConnect();
}

void UsrsctpTransport::MaybeConnect() {
  if (!started_ || sock_ || !dtls_ || !dtls_->writable())
    return;
  if (!OpenSocket())
    return;
  sockaddr_conn local = {};
  local.sconn_family = AF_CONN;
  local.sconn_port = htons(static_cast<uint16_t>(local_port_));
  local.sconn_addr = reinterpret_cast<void*>(id_);
  if (usrsctp_bind(sock_, reinterpret_cast<sockaddr*>(&local), sizeof(local)) <
      0) {
    SCTP_LOG(LS_ERROR) << "usrsctp_bind failed: " << errno;
    CloseSocket();
    return;
  }
  sockaddr_conn remote = local;
  remote.sconn_port = htons(static_cast<uint16_t>(remote_port_));
  // Both sides connect; the stack resolves the simultaneous open.
  if (usrsctp_connect(sock_, reinterpret_cast<sockaddr*>(&remote),
                      sizeof(remote)) < 0 &&
      errno != EINPROGRESS) {
    SCTP_LOG(LS_ERROR) << "usrsctp_connect failed: " << errno;
    CloseSocket();
    return;
  }
  // A fixed path MTU: the DTLS transport does no path MTU discovery.
  sctp_paddrparams params = {};
  memcpy(&params.spp_address, &remote, sizeof(remote));
  params.spp_flags = SPP_PMTUD_DISABLE;
  params.spp_pathmtu = kSctpMtu;
  if (usrsctp_setsockopt(sock_, IPPROTO_SCTP, SCTP_PEER_ADDR_PARAMS, &params,
                         sizeof(params)) < 0) {
    SCTP_LOG(LS_WARNING) << "Setting the SCTP path MTU failed: " << errno;
  }
  SCTP_LOG(LS_INFO) << "SCTP association starting, ports " << local_port_
                    << " -> " << remote_port_;
}

bool UsrsctpTransport::OpenSocket() {
  sock_ = usrsctp_socket(AF_CONN, SOCK_STREAM, IPPROTO_SCTP, &OnSctpInboundData,
                         &OnSctpSendSpace, kSctpSendThreshold,
                         reinterpret_cast<void*>(id_));
  if (!sock_) {
    SCTP_LOG(LS_ERROR) << "usrsctp_socket failed: " << errno;
    return false;
  }
  auto fail = [this](const char* what) {
    SCTP_LOG(LS_ERROR) << "Setting " << what << " failed: " << errno;
    CloseSocket();
    return false;
  };
  if (usrsctp_set_non_blocking(sock_, 1) < 0)
    return fail("non-blocking mode");
  // Closing aborts the association at once instead of lingering.
  linger linger_opt = {};
  linger_opt.l_onoff = 1;
  linger_opt.l_linger = 0;
  if (usrsctp_setsockopt(sock_, SOL_SOCKET, SO_LINGER, &linger_opt,
                         sizeof(linger_opt)) < 0)
    return fail("SO_LINGER");
  sctp_assoc_value reset = {};
  reset.assoc_id = SCTP_ALL_ASSOC;
  reset.assoc_value = SCTP_ENABLE_RESET_STREAM_REQ;
  if (usrsctp_setsockopt(sock_, IPPROTO_SCTP, SCTP_ENABLE_STREAM_RESET, &reset,
                         sizeof(reset)) < 0)
    return fail("SCTP_ENABLE_STREAM_RESET");
  const uint32_t nodelay = 1;
  if (usrsctp_setsockopt(sock_, IPPROTO_SCTP, SCTP_NODELAY, &nodelay,
                         sizeof(nodelay)) < 0)
    return fail("SCTP_NODELAY");
  sctp_initmsg init = {};
  init.sinit_num_ostreams = kSctpStreamCount;
  init.sinit_max_instreams = kSctpStreamCount;
  if (usrsctp_setsockopt(sock_, IPPROTO_SCTP, SCTP_INITMSG, &init,
                         sizeof(init)) < 0)
    return fail("SCTP_INITMSG");
  const uint16_t events[] = {SCTP_ASSOC_CHANGE, SCTP_SEND_FAILED_EVENT,
                             SCTP_SENDER_DRY_EVENT, SCTP_STREAM_RESET_EVENT};
  for (uint16_t type : events) {
    sctp_event event = {};
    event.se_assoc_id = SCTP_ALL_ASSOC;
    event.se_on = 1;
    event.se_type = type;
    if (usrsctp_setsockopt(sock_, IPPROTO_SCTP, SCTP_EVENT, &event,
                           sizeof(event)) < 0)
      return fail("SCTP_EVENT");
  }
  return true;
}

void UsrsctpTransport::CloseSocket() {
  if (!sock_)
    return;
  // No callback may name this socket once it is closed.
  usrsctp_close(sock_);
  sock_ = nullptr;
  association_up_ = false;
  ready_to_send_ = false;
}

bool UsrsctpTransport::OpenStream(int sid) {
  if (sid < 0 || sid > kMaxSid) {
    SCTP_LOG(LS_ERROR) << "OpenStream: stream id " << sid << " is out of range";
    return false;
  }
  auto it = streams_.find(sid);
  if (it != streams_.end() && it->second.outgoing_reset_requested) {
    SCTP_LOG(LS_WARNING) << "OpenStream: stream " << sid << " is closing";
    return false;
  }
  streams_.emplace(sid, StreamState());
  return true;
}

bool UsrsctpTransport::ResetStream(int sid) {
  auto it = streams_.find(sid);
  if (it == streams_.end()) {
    SCTP_LOG(LS_WARNING) << "ResetStream: stream " << sid << " is not open";
    return false;
  }
  if (it->second.outgoing_reset_requested)
    return true;
  it->second.outgoing_reset_requested = true;
  queued_resets_.insert(sid);
  SendQueuedStreamResets();
  return true;
}

void UsrsctpTransport::SendQueuedStreamResets() {
  if (!sock_ || !association_up_ || reset_in_flight_ || queued_resets_.empty())
    return;
  std::vector<uint8_t> storage(sizeof(sctp_reset_streams) +
                               queued_resets_.size() * sizeof(uint16_t));
  auto* request = reinterpret_cast<sctp_reset_streams*>(storage.data());
  request->srs_assoc_id = SCTP_ALL_ASSOC;
  request->srs_flags = SCTP_STREAM_RESET_OUTGOING;
  request->srs_number_streams = static_cast<uint16_t>(queued_resets_.size());
  size_t i = 0;
  for (int sid : queued_resets_)
    request->srs_stream_list[i++] = static_cast<uint16_t>(sid);
  if (usrsctp_setsockopt(sock_, IPPROTO_SCTP, SCTP_RESET_STREAMS, request,
                         static_cast<socklen_t>(storage.size())) < 0) {
    // EALREADY: a reset of the stack's own is in flight; retried on the
    // next stream reset event.
    if (errno != EALREADY)
      SCTP_LOG(LS_ERROR) << "Resetting SCTP streams failed: " << errno;
    return;
  }
  reset_in_flight_ = true;
  queued_resets_.clear();
}

bool UsrsctpTransport::SendData(const DataSendParams& params,
                                const rtc::CopyOnWriteBuffer& payload,
                                DataSendResult* result) {
  DataSendResult ignored;
  if (!result)
    result = &ignored;
  *result = DataSendResult::kError;
  if (!sock_ || !association_up_ || !ready_to_send_) {
    *result = DataSendResult::kBlocked;
    return false;
  }
  auto it = streams_.find(params.sid);
  if (it == streams_.end() || it->second.outgoing_reset_requested) {
    SCTP_LOG(LS_WARNING) << "SendData: stream " << params.sid << " is not open";
    return false;
  }
  const bool empty = payload.size() == 0;
  sctp_sendv_spa spa = {};
  spa.sendv_flags = SCTP_SEND_SNDINFO_VALID;
  spa.sendv_sndinfo.snd_sid = static_cast<uint16_t>(params.sid);
  spa.sendv_sndinfo.snd_ppid = htonl(SctpPpidOf(params.type, empty));
  if (!params.ordered)
    spa.sendv_sndinfo.snd_flags |= SCTP_UNORDERED;
  // Control messages (the channel's OPEN and ACK) always arrive; user data
  // follows the channel's retransmission limits, when it has any.
  if (params.type != DataMessageType::kControl && !params.reliable) {
    if (params.max_rtx_count >= 0) {
      spa.sendv_flags |= SCTP_SEND_PRINFO_VALID;
      spa.sendv_prinfo.pr_policy = SCTP_PR_SCTP_RTX;
      spa.sendv_prinfo.pr_value = static_cast<uint32_t>(params.max_rtx_count);
    } else if (params.max_rtx_ms >= 0) {
      spa.sendv_flags |= SCTP_SEND_PRINFO_VALID;
      spa.sendv_prinfo.pr_policy = SCTP_PR_SCTP_TTL;
      spa.sendv_prinfo.pr_value = static_cast<uint32_t>(params.max_rtx_ms);
    }
  }
  // An empty message travels as one zero octet under its "empty" id.
  const uint8_t zero = 0;
  const void* data = empty ? static_cast<const void*>(&zero)
                           : static_cast<const void*>(payload.data());
  const size_t size = empty ? 1 : payload.size();
  const ssize_t sent = usrsctp_sendv(sock_, data, size, nullptr, 0, &spa,
                                     sizeof(spa), SCTP_SENDV_SPA, 0);
  if (sent < 0) {
    if (errno == EWOULDBLOCK || errno == EAGAIN) {
      *result = DataSendResult::kBlocked;
      ready_to_send_ = false;
    } else {
      SCTP_LOG(LS_ERROR) << "usrsctp_sendv failed: " << errno;
    }
    return false;
  }
  *result = DataSendResult::kSuccess;
  return true;
}

void UsrsctpTransport::OnOutboundPacket_n(
    const rtc::CopyOnWriteBuffer& packet) {
  if (!dtls_ || !dtls_->writable())
    return;
  if (dtls_->SendPacket(reinterpret_cast<const char*>(packet.data()),
                        packet.size(), rtc::PacketOptions(), 0) < 0) {
    SCTP_LOG(LS_VERBOSE) << "SCTP packet of " << packet.size()
                         << " octets not sent";
  }
}

void UsrsctpTransport::OnDtlsReadPacket(PacketTransport* /*transport*/,
                                        const char* data,
                                        size_t size,
                                        int64_t /*packet_time_us*/,
                                        int flags) {
  // SRTP that bypassed DTLS belongs to the media sections.
  if (flags & kPacketFlagSrtpBypass)
    return;
  if (!sock_)
    return;
  usrsctp_conninput(reinterpret_cast<void*>(id_), data, size, 0);
}

void UsrsctpTransport::OnInboundData_n(uint16_t sid,
                                       uint32_t ppid,
                                       int flags,
                                       const rtc::CopyOnWriteBuffer& data) {
  if (flags & MSG_NOTIFICATION) {
    OnNotification(data);
    return;
  }
  // Pieces of one message arrive in order; the last carries MSG_EOR. A
  // message that grows past the limit is dropped whole, piece by piece.
  if (partial_dropping_) {
    if (flags & MSG_EOR)
      partial_dropping_ = false;
    return;
  }
  if (partial_message_.size() + data.size() > kSctpMaxMessageSize) {
    SCTP_LOG(LS_ERROR) << "Dropping a message of more than "
                       << kSctpMaxMessageSize << " octets on stream " << sid;
    partial_message_.Clear();
    partial_pending_ = false;
    partial_dropping_ = !(flags & MSG_EOR);
    return;
  }
  if (!(flags & MSG_EOR)) {
    partial_message_.AppendData(data);
    partial_pending_ = true;
    return;
  }
  rtc::CopyOnWriteBuffer message = data;
  if (partial_pending_) {
    partial_message_.AppendData(data);
    message = partial_message_;
    partial_message_.Clear();
    partial_pending_ = false;
  }
  DataReceiveParams params;
  params.sid = sid;
  bool empty = false;
  if (!SctpMessageTypeOfPpid(ppid, &params.type, &empty)) {
    SCTP_LOG(LS_WARNING) << "Dropping a message with the unknown payload "
                            "protocol id "
                         << ppid << " on stream " << sid;
    return;
  }
  if (empty)
    message.Clear();
  SignalDataReceived(params, message);
}

void UsrsctpTransport::OnNotification(const rtc::CopyOnWriteBuffer& data) {
  using SctpTlv = decltype(sctp_notification::sn_header);
  if (data.size() < sizeof(SctpTlv))
    return;
  SctpTlv header;
  memcpy(&header, data.data(), sizeof(header));
  if (header.sn_length > data.size())
    return;
  switch (header.sn_type) {
    case SCTP_ASSOC_CHANGE: {
      if (data.size() < sizeof(sctp_assoc_change))
        return;
      sctp_assoc_change change;
      memcpy(&change, data.data(), sizeof(change));
      if (change.sac_state == SCTP_COMM_UP) {
        SCTP_LOG(LS_INFO) << "SCTP association up";
        association_up_ = true;
        SetReadyToSend(true);
        SendQueuedStreamResets();
      } else if (change.sac_state == SCTP_COMM_LOST ||
                 change.sac_state == SCTP_SHUTDOWN_COMP ||
                 change.sac_state == SCTP_CANT_STR_ASSOC) {
        SCTP_LOG(LS_INFO) << "SCTP association ended, state "
                          << change.sac_state;
        association_up_ = false;
        ready_to_send_ = false;
      }
      break;
    }
    case SCTP_SENDER_DRY_EVENT:
      SetReadyToSend(true);
      break;
    case SCTP_SEND_FAILED_EVENT:
      SCTP_LOG(LS_WARNING) << "An SCTP message could not be sent";
      break;
    case SCTP_STREAM_RESET_EVENT:
      OnStreamResetEvent(data.data(), data.size());
      break;
    default:
      break;
  }
}

void UsrsctpTransport::OnStreamResetEvent(const uint8_t* event, size_t size) {
  if (size < sizeof(sctp_stream_reset_event))
    return;
  sctp_stream_reset_event header;
  memcpy(&header, event, sizeof(header));
  const size_t length = std::min<size_t>(header.strreset_length, size);
  if (length < sizeof(sctp_stream_reset_event))
    return;
  const size_t count =
      (length - sizeof(sctp_stream_reset_event)) / sizeof(uint16_t);
  std::vector<int> sids;
  for (size_t i = 0; i < count; ++i) {
    uint16_t sid;
    memcpy(&sid, event + sizeof(sctp_stream_reset_event) + i * sizeof(sid),
           sizeof(sid));
    sids.push_back(sid);
  }
  const bool failed = header.strreset_flags &
                      (SCTP_STREAM_RESET_DENIED | SCTP_STREAM_RESET_FAILED);
  if (header.strreset_flags & SCTP_STREAM_RESET_OUTGOING_SSN) {
    reset_in_flight_ = false;
    for (int sid : sids) {
      auto it = streams_.find(sid);
      if (it == streams_.end())
        continue;
      if (failed) {
        // Asked again with the next batch.
        queued_resets_.insert(sid);
        continue;
      }
      it->second.outgoing_reset_done = true;
      MaybeCompleteClose(sid);
    }
  }
  if ((header.strreset_flags & SCTP_STREAM_RESET_INCOMING_SSN) && !failed) {
    for (int sid : sids) {
      auto it = streams_.find(sid);
      if (it == streams_.end())
        continue;
      it->second.incoming_reset_done = true;
      if (!it->second.outgoing_reset_requested) {
        // The peer closes first: the channel answers with its own reset
        // (ResetStream) from inside this signal.
        SignalClosingProcedureStartedRemotely(sid);
        it = streams_.find(sid);
        if (it == streams_.end())
          continue;
      }
      MaybeCompleteClose(sid);
    }
  }
  SendQueuedStreamResets();
}

void UsrsctpTransport::MaybeCompleteClose(int sid) {
  auto it = streams_.find(sid);
  if (it == streams_.end() || !it->second.outgoing_reset_done ||
      !it->second.incoming_reset_done)
    return;
  streams_.erase(it);
  SignalClosingProcedureComplete(sid);
}

void UsrsctpTransport::OnSendSpace_n() {
  SetReadyToSend(true);
}

void UsrsctpTransport::SetReadyToSend(bool ready) {
  if (!association_up_ || ready_to_send_ == ready)
    return;
  ready_to_send_ = ready;
  if (ready)
    SignalReadyToSendData();
}

UsrsctpTransportFactory::UsrsctpTransportFactory(
    rtc::Thread* network_thread,
    std::function<DtlsTransportInternal*(const std::string& mid)> dtls_of_mid)
    : network_thread_(network_thread), dtls_of_mid_(std::move(dtls_of_mid)) {}

std::unique_ptr<SctpTransportInternal>
UsrsctpTransportFactory::CreateSctpTransport(const std::string& mid) {
  DtlsTransportInternal* dtls = dtls_of_mid_ ? dtls_of_mid_(mid) : nullptr;
  if (!dtls) {
    SCTP_LOG(LS_ERROR) << "No DTLS transport for the data section " << mid;
    return nullptr;
  }
  return std::make_unique<UsrsctpTransport>(network_thread_, dtls);
}

}  // namespace vexo

#undef SCTP_LOG
