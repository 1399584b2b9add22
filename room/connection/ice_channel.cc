#include "room/connection/ice_channel.h"

#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/engine/engine_clock.h"
#include "base/engine/engine_log.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "base/rtc/base64.h"
#include "base/rtc/helpers.h"
#include "base/rtc/location.h"
#include "base/rtc/network.h"
#include "base/rtc/rtc_certificate_generator.h"
#include "base/rtc/srtp_crypto_suites.h"
#include "base/rtc/ssl_fingerprint.h"
#include "base/rtc/ssl_identity.h"
#include "base/rtc/thread.h"
#include "base/rtc/time_utils.h"
#include "pc/ice/port.h"
#include "pc/ice/port_allocator.h"
#include "pc/ports/tcp_port.h"
#include "room/connection/ice_connection_manager_engine_info.h"
#include "room/kcp/kcp_data_channel.h"
#include "room/signaling/signaling_event.h"
#include "room/signaling/signaling_request.h"
#include "stats/traces/room_telemetry.h"

namespace vexo {
namespace ice_channel {

constexpr char kWellKnownNat64Prefix[] = "64:ff9b::";
// Networks numbered from the local-use NAT64 prefix (RFC 8215) also get it.
constexpr char kOperatorMatch[] = "64:ff9b:1:";
constexpr char kOperatorPrefix[] = "64:ff9b:1::";
constexpr uint32_t kDefaultCandidatePriority = 2130706431;

std::string Decode(const std::string& text) {
  std::string out;
  // Strict decoding; what decoded before a bad group stays.
  rtc::Base64::DecodeFromArray(text.data(), text.size(), rtc::Base64::DO_STRICT,
                               &out, nullptr);
  return out;
}

std::vector<uint8_t> Fit(const std::string& octets, size_t n) {
  std::vector<uint8_t> out(n, 0);
  std::memcpy(out.data(), octets.data(), std::min(n, octets.size()));
  return out;
}

void Append(std::vector<uint8_t>* out, const std::vector<uint8_t>& more) {
  out->insert(out->end(), more.begin(), more.end());
}

std::vector<uint8_t> ConnectionIdOctets(const AccessNode& node,
                                        int32_t data_channel_type,
                                        int32_t srtp_profile,
                                        bool message_multi_link,
                                        uint32_t nonce) {
  std::vector<uint8_t> out = {'P', 'R', 'E', 'C'};
  Append(&out, Fit(Decode(node.serverIceUfrag), 8));
  for (int i = 0; i < 4; ++i)
    out.push_back(static_cast<uint8_t>((nonce >> (8 * i)) & 0xff));
  if (node.sdes) {
    out.push_back(5);
    out.push_back(1);
  } else {
    out.push_back(0);
    out.push_back(node.srtp ? 1 : 0);
  }
  out.push_back(4);
  out.push_back(data_channel_type == 1 ? 1 : 0);
  if (message_multi_link) {
    out.push_back(3);
    out.push_back(1);
  }
  if (node.sdes && srtp_profile != 1) {
    out.push_back(6);
    out.push_back(static_cast<uint8_t>(srtp_profile));
  }
  return out;
}

PresetSrtpKeys ComputePresetSrtpKeys(const AccessNode& node,
                                     int32_t ice_role,
                                     int32_t srtp_profile) {
  PresetSrtpKeys keys;
  const std::string client_pwd = Decode(node.clientIcePwd);
  const std::string server_pwd = Decode(node.serverIcePwd);
  if (ice_role != kIceChannelRoleServer) {
    std::vector<uint8_t> a = Fit(client_pwd, 16);
    std::vector<uint8_t> b = Fit(server_pwd, 16);
    keys.profile = 1;
    keys.send_key = a;
    keys.send_key.insert(keys.send_key.end(), b.begin(), b.begin() + 14);
    keys.receive_key = b;
    keys.receive_key.insert(keys.receive_key.end(), a.begin(), a.begin() + 14);
    return keys;
  }
  if (srtp_profile == 7 || srtp_profile == 8) {
    size_t key_size = srtp_profile == 8 ? 32 : 16;
    keys.profile = srtp_profile;
    keys.send_key = Fit(client_pwd + server_pwd, key_size);
    Append(&keys.send_key, Fit(Decode(node.clientIceUfrag), 12));
    keys.receive_key = Fit(server_pwd + client_pwd, key_size);
    Append(&keys.receive_key, Fit(Decode(node.serverIceUfrag), 12));
  } else if (srtp_profile == 1) {
    const std::string connection_id = Decode(node.serverIceUfrag);
    keys.profile = 1;
    keys.send_key = Fit(client_pwd, 16);
    Append(&keys.send_key, Fit(connection_id, 14));
    keys.receive_key = Fit(server_pwd, 16);
    Append(&keys.receive_key, Fit(connection_id, 14));
  }
  return keys;
}

bool ParseFingerprint(const std::string& text, std::vector<uint8_t>* digest) {
  std::unique_ptr<rtc::SSLFingerprint> fingerprint =
      rtc::SSLFingerprint::CreateFromRfc4572("sha-256", text);
  if (!fingerprint || fingerprint->digest.size() == 0)
    return false;
  digest->assign(fingerprint->digest.data(),
                 fingerprint->digest.data() + fingerprint->digest.size());
  return true;
}

std::vector<NodeCandidate> BuildNodeCandidates(const AccessNode& node,
                                               bool probe,
                                               int32_t* candidate_count) {
  std::vector<NodeCandidate> out;
  auto add = [&](const PublicIp& ip, int32_t port, bool tcp) {
    NodeCandidate c;
    c.protocol = tcp ? "tcp" : "udp";
    c.ip = ip.ip;
    c.port = port;
    c.priority = ip.priority != 0 ? ip.priority : kDefaultCandidatePriority;
    if (tcp) {
      c.tcptype = "passive";
      c.priority -= 20;
    }
    c.generation = ip.generation;
    c.foundation = std::to_string((*candidate_count)++);
    out.push_back(c);
  };
  for (const PublicIp& ip : node.publicIPs) {
    bool udp = probe || !node.tcpOnly;
    bool tcp = probe ? node.transportTCP : (node.transportTCP || node.tcpOnly);
    if (udp) {
      for (int32_t port : ip.udpPorts)
        add(ip, port, false);
    }
    if (tcp) {
      for (int32_t port : ip.tcpPorts)
        add(ip, port, true);
    }
  }
  return out;
}

std::vector<std::string> Nat64Prefixes(bool engine_nat64_enabled,
                                       const std::string& engine_nat64_prefix,
                                       const ClientIceConfig& settings,
                                       const std::string& local_ipv6) {
  if (engine_nat64_enabled)
    return {engine_nat64_prefix};
  if (!settings.enable_nat64_prefix)
    return {};
  if (!settings.nat64_prefixes.empty())
    return settings.nat64_prefixes;
  std::vector<std::string> prefixes = {kWellKnownNat64Prefix};
  if (!local_ipv6.empty() && local_ipv6.rfind(kOperatorMatch, 0) == 0)
    prefixes.push_back(kOperatorPrefix);
  return prefixes;
}

std::optional<rtc::IPAddress> Nat64Address(const std::string& prefix,
                                           const std::string& ipv4) {
  rtc::IPAddress address;
  if (!rtc::IPFromString(prefix + ipv4, &address))
    return std::nullopt;
  return address;
}

const char* MultiLinkStatusName(int status) {
  switch (status) {
    case 1:
      return "CONNECTED";
    case 2:
      return "DISCONNECTED";
    case 3:
      return "PAIR_CHANGED";
    default:
      return "UNKNONW";
  }
}

Candidate ToRemoteCandidate(const NodeCandidate& node_candidate,
                            const std::string& username,
                            const std::string& password) {
  rtc::IPAddress ip;
  rtc::SocketAddress address(node_candidate.ip, node_candidate.port);
  if (rtc::IPFromString(node_candidate.ip, &ip))
    address = rtc::SocketAddress(ip, node_candidate.port);
  Candidate c(1, node_candidate.protocol, address, node_candidate.priority,
              username, password, LOCAL_PORT_TYPE,
              static_cast<uint32_t>(node_candidate.generation),
              node_candidate.foundation, 0, 0);
  if (!node_candidate.tcptype.empty())
    c.set_tcptype(node_candidate.tcptype);
  return c;
}

Candidate Nat64Candidate(const Candidate& c, const rtc::IPAddress& address) {
  Candidate out = c;
  out.set_address(rtc::SocketAddress(address, c.address().port()));
  out.set_priority(c.priority() - 10);
  return out;
}

rtc::Location Step(const char* name) {
  return rtc::Location(name, "ice_channel", 0);
}

}  // namespace ice_channel

std::unique_ptr<P2PTransportChannel>
ChannelTransportFactory::CreateIceTransport(const std::string& transport_name,
                                            int component,
                                            PortAllocator* allocator) {
  return std::make_unique<P2PTransportChannel>(transport_name, component,
                                               allocator);
}

std::shared_ptr<DtlsTransport> ChannelTransportFactory::CreateDtlsTransport(
    std::unique_ptr<P2PTransportChannel> ice_transport) {
  return std::make_shared<DtlsTransport>(std::move(ice_transport));
}

std::unique_ptr<KcpDataChannel> ChannelTransportFactory::CreateKcpDataChannel(
    KcpSession* kcp_session,
    rtc::Thread* network_thread,
    DtlsTransport* dtls_transport,
    int32_t skip_wait,
    int32_t max_transmit) {
  return std::make_unique<KcpDataChannel>(
      kcp_session, network_thread, dtls_transport, skip_wait, max_transmit);
}

ICEChannel::ICEChannel(PortAllocator* port_allocator,
                       rtc::Thread* network_thread,
                       std::shared_ptr<TaskQueue> signaling_queue,
                       KcpSession* kcp_session,
                       const AccessNode& node,
                       int32_t data_channel_type,
                       int32_t srtp_profile,
                       bool message_multi_link,
                       std::unique_ptr<ChannelTransportFactory> factory)
    : port_allocator_(port_allocator),
      network_thread_(network_thread),
      signaling_queue_(std::move(signaling_queue)),
      kcp_session_(kcp_session),
      node_(node),
      data_channel_type_(data_channel_type),
      srtp_profile_(srtp_profile),
      factory_(factory ? std::move(factory)
                       : std::make_unique<ChannelTransportFactory>()) {
  uint32_t nonce =
      static_cast<uint32_t>(SteadyNowUs() & 0xffffffff) ^ rtc::CreateRandomId();
  std::vector<uint8_t> octets = ice_channel::ConnectionIdOctets(
      node_, data_channel_type_, srtp_profile_, message_multi_link, nonce);
  rtc::Base64::EncodeFromArray(octets.data(), octets.size(), &connection_id_);
  node_.serverIceUfrag = connection_id_;
  auto segment_out = [this](std::vector<char> segment, int32_t kind) {
    if (segment_out_)
      segment_out_(std::move(segment), kind);
  };
  segmenter_1_ = std::make_unique<MessageSegmenter>(kMessageSegmenterOrdered,
                                                    segment_out, false, true);
  segmenter_2_ = std::make_unique<MessageSegmenter>(kMessageSegmenterUnordered,
                                                    segment_out, false, false);
}

ICEChannel::~ICEChannel() {
  Stop();
  // Closures posted to the signaling queue find the channel gone.
  Invalidate();
  for (const rtc::scoped_refptr<DataChannel>& channel : sctp_data_channels_)
    channel->SignalClosed.Disconnect(this);
}

int32_t ICEChannel::Start() {
  if (started_)
    return 0;
  if (!network_thread_) {
    VEXO_ENGINE_LOG(kEngineLogError, "Conn")
        << "ICEChannel start failed, no network thread, connection_id: "
        << connection_id_;
    return -1;
  }
  started_ = true;
  network_thread_->Invoke<void>(ice_channel::Step("CreateTransport"),
                                [this] { CreateTransport(); });
  if (!dtls_transport_ || !ice_transport_) {
    VEXO_ENGINE_LOG(kEngineLogError, "Conn")
        << "ICEChannel start failed, no transport could be built, "
           "connection_id: "
        << connection_id_;
    started_ = false;
    network_thread_->Invoke<void>(ice_channel::Step("DestroyTransport"),
                                  [this] { DestroyTransport(); });
    return -1;
  }
  network_thread_->Invoke<void>(ice_channel::Step("SetLocalParameter"),
                                [this] { SetLocalParameter(); });
  InitDatachannel();
  return 0;
}

int32_t ICEChannel::Stop() {
  if (!started_)
    return 0;
  started_ = false;
  UninitDatachannel();
  network_thread_->Invoke<void>(ice_channel::Step("DestroyTransport"),
                                [this] { DestroyTransport(); });
  return 0;
}

void ICEChannel::SetIceConfig(const ClientIceConfig& settings, bool apply) {
  ice_settings_ = settings;
  if (apply && network_thread_ && ice_transport_) {
    network_thread_->Invoke<void>(ice_channel::Step("SetIceConfig"), [this] {
      if (ice_transport_)
        ice_transport_->SetIceConfig(BuildIceConfig());
    });
  }
}

void ICEChannel::SetDataChannelTimeouts(int32_t kcp_rcv_timeout,
                                        int32_t message_rcv_timeout,
                                        int32_t kcp_snd_max_trans) {
  kcp_rcv_timeout_ = kcp_rcv_timeout;
  message_rcv_timeout_ = message_rcv_timeout;
  kcp_snd_max_trans_ = kcp_snd_max_trans;
}

IceConfig ICEChannel::BuildIceConfig() const {
  const ClientIceConfig& s = ice_settings_;
  IceConfig config;
  if (s.ice_timeout > 0)
    config.receiving_timeout = s.ice_timeout;
  if (s.media_timeout > 0)
    config.ice_media_timeout = s.media_timeout;
  config.unreliable_as_writable = s.unreliable_as_writable;
  if (s.socket_recv_buffer_size > 0)
    config.socket_recv_buffer_size = s.socket_recv_buffer_size;
  if (s.socket_send_buffer_size > 0)
    config.socket_send_buffer_size = s.socket_send_buffer_size;
  int32_t stable = s.use_robust_ping ? s.robust_stable_ping_interval
                                     : s.stable_ping_interval;
  int32_t stabilizing = s.use_robust_ping ? s.robust_stablizing_ping_internval
                                          : s.stabilizing_ping_interval;
  if (stable > 0)
    config.stable_writable_connection_ping_interval = stable;
  if (stabilizing > 0)
    config.weak_or_stabilizing_writable_connection_ping_interval = stabilizing;
  if (s.continual_gathering_policy == 0 || s.continual_gathering_policy == 1)
    config.continual_gathering_policy = s.continual_gathering_policy;
  if (s.renominate_when_prflx_change == 0 ||
      s.renominate_when_prflx_change == 1)
    config.renominate_when_prflx_change = s.renominate_when_prflx_change == 1;
  config.ice_switch_fast_when_net_changed = s.ice_switch_fast_when_net_changed;
  return config;
}

void ICEChannel::CreateTransport() {
  std::unique_ptr<P2PTransportChannel> ice =
      factory_->CreateIceTransport("audio", 1, port_allocator_);
  if (!ice)
    return;
  ice->SetIceConfig(BuildIceConfig());
  P2PTransportChannel* raw = ice.get();
  dtls_transport_ = factory_->CreateDtlsTransport(std::move(ice));
  if (!dtls_transport_)
    return;
  ice_transport_ = raw;
  dtls_transport_->SignalWritableState.Connect(
      this, &ICEChannel::OnDtlsWritableState);
  dtls_transport_->SignalReceivingState.Connect(
      this, &ICEChannel::OnDtlsReceivingState);
  dtls_transport_->SignalDtlsState.Connect(this, &ICEChannel::OnDtlsState);
  dtls_transport_->SignalDtlsHandshakeError.Connect(
      this, &ICEChannel::OnDtlsHandshakeError);
  raw->SignalGatheringState.Connect(this, &ICEChannel::OnIceGatheringState);
  raw->SignalStateChanged.Connect(this, &ICEChannel::OnIceStateChanged);
  raw->SignalStandardizedStateChanged.Connect(this,
                                              &ICEChannel::OnIceStateChanged);
  raw->SignalCandidateGathered.Connect(this, &ICEChannel::OnCandidateGathered);
  raw->SignalStunError.Connect(this, &ICEChannel::OnStunError);
  raw->SignalSocketSendError.Connect(this, &ICEChannel::OnSocketSendError);
  raw->SignalMultiLinkConfigChanged.Connect(
      this, &ICEChannel::OnMultiLinkConfigChanged);
  raw->SignalMultiLinkStatusChanged.Connect(
      this, &ICEChannel::OnMultiLinkStatusChanged);
}

void ICEChannel::SetLocalParameter() {
  if (!ice_transport_)
    return;
  ice_transport_->SetIceRole(ice_role_ == 1 ? kIceRoleControlled
                                            : kIceRoleControlling);
  ice_transport_->SetIceTiebreaker(rtc::CreateRandomId64());
  ice_transport_->SetIceParameters(node_.clientIceUfrag, node_.clientIcePwd,
                                   true);
  if (!node_.sdes && node_.srtp) {
    rtc::scoped_refptr<rtc::RTCCertificate> certificate =
        rtc::RTCCertificateGenerator::GenerateCertificate(
            rtc::KeyParams::ECDSA(), std::nullopt);
    dtls_transport_->SetDtlsRole(rtc::SSL_SERVER);
    if (!certificate || !dtls_transport_->SetLocalCertificate(certificate)) {
      VEXO_ENGINE_LOG(kEngineLogError, "Conn")
          << "ICEChannel certificate failed, connection_id: " << connection_id_;
    }
  }
  ice_transport_->MaybeStartGathering();
}

void ICEChannel::SetMessageCallbacks(SegmentOutFunction segment_out,
                                     MessageInFunction message_in) {
  segment_out_ = std::move(segment_out);
  message_in_ = std::move(message_in);
}

void ICEChannel::SendMessage(const std::shared_ptr<P2pRequest>& message) {
  if (!message)
    return;
  if (message->message_config == kMessageSegmenterOrdered)
    segmenter_1_->Send(message);
  else if (message->message_config == kMessageSegmenterUnordered)
    segmenter_2_->Send(message);
}

void ICEChannel::OnSegmentReceived(const uint8_t* data, size_t size) {
  // The flags octet is octet 4; a shorter buffer holds no frame.
  if (!data || size < 5)
    return;
  const PeerMessageFrameFlags flags = DecodeFrameFlags(data[4]);
  if (flags.foreign)
    return;
  MessageSegmenter* segmenter =
      flags.ordered ? segmenter_1_.get() : segmenter_2_.get();
  segmenter->Receive(data, size);
  while (segmenter->NextMessageSize() >= 0) {
    auto message = std::make_shared<P2pEvent>();
    PeerMessageFrameInfo info;
    segmenter->Pop(message.get(), &info);
    message->frameVersion = info.version;
    message->mode = info.mode;
    if (message_in_)
      message_in_(std::move(message));
  }
}

void ICEChannel::InitDatachannel() {
  segmenter_1_->SetWaitMs(message_rcv_timeout_);
  segmenter_2_->SetWaitMs(message_rcv_timeout_);
  if (data_channel_type_ == 1) {
    network_thread_->Invoke<void>(ice_channel::Step("InitDatachannel"), [this] {
      kcp_data_channel_.reset();
      kcp_data_channel_ = factory_->CreateKcpDataChannel(
          kcp_session_, network_thread_, dtls_transport_.get(),
          kcp_rcv_timeout_, kcp_snd_max_trans_);
      if (!kcp_data_channel_)
        return;
      kcp_data_channel_->SetMessageCallback(
          [this](const char* data, size_t len) {
            auto buffer = std::make_shared<std::vector<char>>(data, data + len);
            if (observer_)
              observer_->OnMessage(connection_id_, buffer);
          });
    });
    return;
  }
  // No SCTP transport is built in this system: the negotiated signaling
  // data channel exists but stays connecting.
  DataChannelInit config;
  config.reliable = true;
  config.ordered = true;
  config.negotiated = true;
  config.id = 1;
  config.open_role = OpenRole::kNoHandshake;
  rtc::scoped_refptr<DataChannel> created =
      DataChannel::Create(this, DataChannelKind::kSctp, "DataChannel", config);
  if (created) {
    sctp_data_channels_.push_back(created);
    created->SignalClosed.Connect(this, &ICEChannel::OnSctpDataChannelClosed);
  }
  data_channel_ = created;
  if (data_channel_) {
    data_channel_->RegisterObserver(this);
    for (const rtc::scoped_refptr<DataChannel>& channel : sctp_data_channels_)
      channel->OnTransportCreated();
  }
}

void ICEChannel::UninitDatachannel() {
  if (data_channel_type_ == 1 && network_thread_) {
    network_thread_->Invoke<void>(ice_channel::Step("UninitDatachannel"),
                                  [this] { kcp_data_channel_.reset(); });
    return;
  }
  if (data_channel_) {
    data_channel_->UnregisterObserver();
    data_channel_->Close();
    data_channel_ = nullptr;
  }
  ready_to_send_ = false;
}

bool ICEChannel::SendData(const DataSendParams& params,
                          const rtc::CopyOnWriteBuffer& payload,
                          DataSendResult* result) {
  (void)params;
  (void)payload;
  if (result)
    *result = DataSendResult::kError;
  VEXO_ENGINE_LOG(kEngineLogError, "Conn")
      << "ICEChannel send data failed, sctp transport is null"
      << ", connection_id: " << connection_id_;
  return false;
}

bool ICEChannel::ConnectDataChannel(DataChannel* channel) {
  (void)channel;
  return false;
}

void ICEChannel::DisconnectDataChannel(DataChannel* channel) {
  (void)channel;
  VEXO_ENGINE_LOG(kEngineLogError, "Conn")
      << "Disconnect data channel failed, sctp transport is null"
      << ", connection_id: " << connection_id_;
}

void ICEChannel::AddSctpDataStream(int sid) {
  (void)sid;
  VEXO_ENGINE_LOG(kEngineLogError, "Conn")
      << "Add sctp data stream failed, sctp transport is null"
      << ", connection_id: " << connection_id_;
}

void ICEChannel::RemoveSctpDataStream(int sid) {
  (void)sid;
}

void ICEChannel::OnStateChanged() {
  if (started_ && observer_ && data_channel_)
    observer_->OnDataChannelState(connection_id_, data_channel_->state());
}

void ICEChannel::OnMessageReceived(const DataBuffer& buffer) {
  if (!observer_)
    return;
  if (!buffer.binary) {
    VEXO_ENGINE_LOG(kEngineLogError, "Conn") << "Receive none binary message"
                                             << ", id: " << connection_id_;
    return;
  }
  const char* octets = buffer.data.cdata<char>();
  observer_->OnMessage(connection_id_, std::make_shared<std::vector<char>>(
                                           octets, octets + buffer.size()));
}

void ICEChannel::OnBufferedAmountChanged(uint64_t previous_amount) {
  (void)previous_amount;
}

void ICEChannel::OnSctpDataChannelClosed(DataChannel* channel) {
  auto it = std::find_if(sctp_data_channels_.begin(), sctp_data_channels_.end(),
                         [channel](const rtc::scoped_refptr<DataChannel>& c) {
                           return c.get() == channel;
                         });
  if (it == sctp_data_channels_.end())
    return;
  channel->SignalClosed.Disconnect(this);
  data_channels_to_free_.push_back(*it);
  sctp_data_channels_.erase(it);
  if (!signaling_queue_)
    return;
  signaling_queue_->PostTask(SourceLocation("ice_channel", __LINE__),
                             Wrap([this] { data_channels_to_free_.clear(); }));
}

void ICEChannel::DestroyTransport() {
  kcp_data_channel_.reset();
  // Only the transport events: the data channels' events belong to the
  // signaling queue.
  if (ice_transport_) {
    ice_transport_->SignalGatheringState.Disconnect(this);
    ice_transport_->SignalStateChanged.Disconnect(this);
    ice_transport_->SignalStandardizedStateChanged.Disconnect(this);
    ice_transport_->SignalCandidateGathered.Disconnect(this);
    ice_transport_->SignalStunError.Disconnect(this);
    ice_transport_->SignalSocketSendError.Disconnect(this);
    ice_transport_->SignalMultiLinkConfigChanged.Disconnect(this);
    ice_transport_->SignalMultiLinkStatusChanged.Disconnect(this);
    // A peer connection that rides this channel may still hold the
    // transports: the channel's connection attempt ends here all the same,
    // or its checks, under credentials the node no longer serves, would go
    // on and reconnect on every network change beside the next channel.
    ice_transport_->StopConnecting();
  }
  if (dtls_transport_) {
    dtls_transport_->SignalWritableState.Disconnect(this);
    dtls_transport_->SignalReceivingState.Disconnect(this);
    dtls_transport_->SignalDtlsState.Disconnect(this);
    dtls_transport_->SignalDtlsHandshakeError.Disconnect(this);
  }
  ice_transport_ = nullptr;
  dtls_transport_.reset();
}

void ICEChannel::SendPacket(std::vector<char> data,
                            int32_t packet_type,
                            KcpSession::CompletionFunction completion) {
  if (!started_)
    return;
  if (data_channel_type_ == 1) {
    if (kcp_data_channel_)
      kcp_data_channel_->Send(std::move(data), packet_type,
                              std::move(completion));
    return;
  }
  if (data_channel_) {
    DataBuffer buffer;
    buffer.data.SetData(data.data(), data.size());
    buffer.binary = true;
    data_channel_->Send(buffer);
  }
}

int32_t ICEChannel::GetSecurityMode() const {
  if (node_.sdes)
    return 2;
  return node_.srtp ? 1 : 0;
}

std::string ICEChannel::GetMessageKey() const {
  if (srtp_profile_ == 8 && !node_.msgKey256.empty())
    return node_.msgKey256;
  return node_.msgKey;
}

void ICEChannel::SetConnectParameter() {
  if (!started_)
    return;
  network_thread_->Invoke<void>(ice_channel::Step("SetConnectParameter"),
                                [this] { ConnectParameter(false); });
}

void ICEChannel::SetProbeConnectParameter() {
  if (!started_)
    return;
  network_thread_->Invoke<void>(ice_channel::Step("SetProbeConnectParameter"),
                                [this] { ConnectParameter(true); });
}

void ICEChannel::FailSecurity(const char* reason) {
  VEXO_ENGINE_LOG(kEngineLogError, "Conn")
      << "ICEChannel " << reason
      << ", the node asks for DTLS-SRTP: connection refused, connection_id: "
      << connection_id_;
  if (started_ && observer_)
    observer_->OnDtlsHandshakeState(connection_id_, kDtlsFailed);
  SetConnectionState(kIceChannelFailed);
}

void ICEChannel::ConnectParameter(bool probe) {
  if (!dtls_transport_)
    return;
  SetConnectionState(kIceChannelChecking);
  if (ice_transport_) {
    ice_transport_->SetRemoteIceParameters(node_.serverIceUfrag,
                                           node_.serverIcePwd, true);
  }
  if (node_.sdes) {
    PresetSrtpKeys keys =
        ice_channel::ComputePresetSrtpKeys(node_, ice_role_, srtp_profile_);
    dtls_transport_->UsePresetSrtpKeys();
    dtls_transport_->SetSrtpPresetKeys(keys.profile, keys.send_key,
                                       keys.receive_key);
  } else if (node_.srtp) {
    std::vector<uint8_t> digest;
    if (!ice_channel::ParseFingerprint(node_.certFingerprint, &digest)) {
      // Never fall back to a path without DTLS.
      FailSecurity(node_.certFingerprint.empty()
                       ? "certificate fingerprint missing"
                       : "certificate fingerprint unreadable");
      return;
    }
    dtls_transport_->SetRemoteFingerprint("sha-256", digest.data(),
                                          digest.size());
  }
  if (!ice_transport_)
    return;
  std::vector<NodeCandidate> candidates =
      ice_channel::BuildNodeCandidates(node_, probe, &candidate_count_);
  for (const NodeCandidate& candidate : candidates) {
    AddNodeCandidate(ice_channel::ToRemoteCandidate(
        candidate, node_.serverIceUfrag, node_.serverIcePwd));
  }
}

void ICEChannel::AddNodeCandidate(const Candidate& candidate) {
  remote_candidates_.push_back(candidate);
  ice_transport_->AddRemoteCandidate(candidate);
  if (candidate.address().ipaddr().family() == AF_INET)
    AddNat64CandidatesByIPv4Candidate(candidate);
}

void ICEChannel::AddRemoteCandidate(const Candidate& candidate) {
  if (!network_thread_ || !dtls_transport_)
    return;
  network_thread_->Invoke<void>(
      ice_channel::Step("AddRemoteCandidate"), [this, candidate] {
        if (ice_transport_)
          ice_transport_->AddRemoteCandidate(candidate);
      });
}

void ICEChannel::AddNat64CandidatesByIPv4Candidate(const Candidate& c) {
  std::vector<Candidate> by_prefix = GetNat64CandidatesByPrefix(c);
  for (const Candidate& candidate : by_prefix) {
    remote_candidates_.push_back(candidate);
    ice_transport_->AddRemoteCandidate(candidate);
  }
  for (const Candidate& resolved : GetNat64CandidatesByResolve(c)) {
    bool same = std::any_of(
        by_prefix.begin(), by_prefix.end(),
        [&](const Candidate& p) { return p.address() == resolved.address(); });
    if (same) {
      VEXO_ENGINE_LOG(kEngineLogWarning, "Conn")
          << "Nat64 add resolved candidate failed, same as prefix candidate: "
          << resolved.ToString();
      continue;
    }
    remote_candidates_.push_back(resolved);
    ice_transport_->AddRemoteCandidate(resolved);
  }
}

std::vector<Candidate> ICEChannel::GetNat64CandidatesByPrefix(
    const Candidate& c) {
  std::string local_ipv6;
  if (port_allocator_ && port_allocator_->network_manager()) {
    rtc::IPAddress ip;
    if (port_allocator_->network_manager()->GetDefaultLocalAddress(AF_INET6,
                                                                   &ip))
      local_ipv6 = ip.ToString();
  }
  std::vector<Candidate> out;
  const std::string ipv4 = c.address().ipaddr().ToString();
  // The engine's "rtc.nat64" prefix, when enabled, replaces the configured
  // ones.
  IceConnectionEngineInfo engine_info;
  if (engine_)
    engine_info = ReadIceConnectionEngineInfo(*engine_);
  for (const std::string& prefix : ice_channel::Nat64Prefixes(
           engine_info.nat64_enable, engine_info.nat64_prefix, ice_settings_,
           local_ipv6)) {
    std::optional<rtc::IPAddress> synthesized =
        ice_channel::Nat64Address(prefix, ipv4);
    if (!synthesized) {
      VEXO_ENGINE_LOG(kEngineLogError, "Conn")
          << "Nat64 get candidate by prefix failed, prefix: " << prefix
          << ", connection_id: " << connection_id_;
      continue;
    }
    out.push_back(ice_channel::Nat64Candidate(c, *synthesized));
    VEXO_ENGINE_LOG(kEngineLogInfo, "Conn")
        << "Nat64 get candidate by prefix: " << out.back().ToString()
        << ", prefix: " << prefix << ", connection_id: " << connection_id_;
  }
  return out;
}

std::vector<Candidate> ICEChannel::GetNat64CandidatesByResolve(
    const Candidate& c) {
  std::vector<Candidate> out;
  // Only an installed hook resolves: this platform names no system
  // resolver for it.
  if (!ice_settings_.enable_nat64_resolve || !nat64_resolve_)
    return out;
  addrinfo hints;
  std::memset(&hints, 0, sizeof(hints));
  hints.ai_socktype = SOCK_STREAM;
  const std::string host = c.address().ipaddr().ToString();
  const std::string service = std::to_string(c.address().port());
  addrinfo* result = nullptr;
  const int64_t start = rtc::TimeMillis();
  const int status =
      nat64_resolve_(host.c_str(), service.c_str(), &hints, &result);
  const int64_t elapsed = rtc::TimeMillis() - start;
  if (elapsed > 100 && engine_) {
    ReportRtcInvokeStatus(
        *engine_, std::string(), "Nat64HostResolve take too much time", 0,
        "Nat64HostResolve", std::string(), static_cast<int32_t>(elapsed));
  }
  if (status != 0) {
    VEXO_ENGINE_LOG(kEngineLogError, "Conn")
        << "Nat64 get candidate by resolve failed, error: " << status
        << ", candidate: " << c.ToString() << ", elapse: " << elapsed
        << ", connection_id: " << connection_id_;
    if (result && nat64_free_)
      nat64_free_(result);
    return out;
  }
  for (const addrinfo* entry = result; entry; entry = entry->ai_next) {
    if (entry->ai_family != AF_INET6 || !entry->ai_addr ||
        entry->ai_addrlen < sizeof(sockaddr_in6))
      continue;
    const sockaddr_in6* v6 =
        reinterpret_cast<const sockaddr_in6*>(entry->ai_addr);
    out.push_back(
        ice_channel::Nat64Candidate(c, rtc::IPAddress(v6->sin6_addr)));
    VEXO_ENGINE_LOG(kEngineLogInfo, "Conn")
        << "Nat64 get candidate by resolve: " << out.back().ToString()
        << ", elapse: " << elapsed << ", connection_id: " << connection_id_;
  }
  if (result && nat64_free_)
    nat64_free_(result);
  return out;
}

void ICEChannel::OnCandidateGathered(IceTransportInternal*,
                                     const Candidate& candidate) {
  if (candidate.type() == PRFLX_PORT_TYPE || !observer_)
    return;
  observer_->OnCandidateGathered(connection_id_, candidate);
}

void ICEChannel::SetConnectionState(int32_t state) {
  if (state == connection_state_)
    return;
  connection_state_ = state;
  if (started_ && observer_)
    observer_->OnIceConnectionChange(connection_id_, state);
}

void ICEChannel::RecomputeTransportState() {
  if (!dtls_transport_ || !ice_transport_)
    return;
  bool failed = ice_transport_->state() == kIceTransportFailed ||
                dtls_transport_->dtls_state() == kDtlsFailed;
  bool writable = dtls_transport_->writable();
  bool completed = writable &&
                   ice_transport_->state() == kIceTransportCompleted &&
                   ice_transport_->GetIceRole() == kIceRoleControlling &&
                   ice_transport_->gathering_state() == 2;
  int32_t state = failed ? 1 : completed ? 3 : writable ? 2 : 0;
  if (state == transport_state_)
    return;
  transport_state_ = state;
  switch (state) {
    case 1:
      SetConnectionState(kIceChannelFailed);
      break;
    case 2:
      SetConnectionState(kIceChannelConnected);
      break;
    case 3:
      if (connection_state_ != kIceChannelConnected)
        SetConnectionState(kIceChannelConnected);
      SetConnectionState(kIceChannelCompleted);
      break;
    default:
      if (connection_state_ == kIceChannelConnected ||
          connection_state_ == kIceChannelCompleted)
        SetConnectionState(kIceChannelDisconnected);
      break;
  }
}

void ICEChannel::OnDtlsWritableState(PacketTransport*) {
  RecomputeTransportState();
}

void ICEChannel::OnDtlsReceivingState(PacketTransport*) {
  RecomputeTransportState();
}

void ICEChannel::OnDtlsState(DtlsTransportInternal*, int32_t state) {
  if (started_ && observer_ && state >= kDtlsNew && state <= kDtlsFailed)
    observer_->OnDtlsHandshakeState(connection_id_, state);
}

void ICEChannel::OnDtlsHandshakeError(int error) {
  if (!started_ || !observer_)
    return;
  std::string text = error == 0   ? "unknown"
                     : error == 1 ? "incompatible_ciphersuite"
                                  : std::to_string(error);
  observer_->OnDtlsHandshakeError(connection_id_, text);
}

void ICEChannel::OnIceGatheringState(IceTransportInternal*) {
  RecomputeTransportState();
}

void ICEChannel::OnIceStateChanged(IceTransportInternal*) {
  RecomputeTransportState();
}

void ICEChannel::OnStunError(int code) {
  VEXO_ENGINE_LOG(kEngineLogWarning, "Conn")
      << "stun error: " << code << ", connection_id: " << connection_id_;
  if (engine_)
    ReportRtcError(*engine_, std::string(),
                   "stun error: " + std::to_string(code), 10007);
}

void ICEChannel::OnSocketSendError(int code) {
  VEXO_ENGINE_LOG(kEngineLogWarning, "Conn")
      << "socket send error: " << code << ", connection_id: " << connection_id_;
  if (engine_)
    ReportRtcError(*engine_, std::string(),
                   "socket send error: " + std::to_string(code), 10008);
}

void ICEChannel::OnMultiLinkConfigChanged(
    const CellularEnhancementConfig& config) {
  std::string server_ip =
      node_.publicIPs.empty() ? std::string() : node_.publicIPs[0].ip;
  VEXO_ENGINE_LOG(kEngineLogInfo, "Conn")
      << "Multi link config changed, conn_id:" << connection_id_
      << ", server_ip: " << server_ip << ", config: " << config.ToString();
  if (observer_)
    observer_->OnMultiLinkConfigChanged(connection_id_, config);
}

void ICEChannel::OnMultiLinkStatusChanged(int status,
                                          const std::string& message) {
  if (observer_)
    observer_->OnMultiLinkStatusChanged(connection_id_, status, message);
  if (engine_)
    ReportRtcMultiLinkState(*engine_, message, status, connection_id_);
  VEXO_ENGINE_LOG(kEngineLogInfo, "Conn")
      << "Multi link status changed, conn_id: " << connection_id_
      << ", status: " << ice_channel::MultiLinkStatusName(status)
      << ", msg: " << message;
}

int32_t ICEChannel::GetRttEstimate() {
  if (!network_thread_)
    return 0;
  return network_thread_->Invoke<int32_t>(
      ice_channel::Step("GetRttEstimate"), [this]() -> int32_t {
        if (!ice_transport_)
          return 0;
        return ice_transport_->GetRttEstimate().value_or(0);
      });
}

void ICEChannel::OnNetworkChangeDetected(int32_t network_type) {
  if (!network_thread_ || !ice_transport_)
    return;
  network_thread_->Invoke<void>(
      ice_channel::Step("OnNetworkChangeDetected"), [this, network_type] {
        if (ice_transport_)
          ice_transport_->OnNetworkChangeDetected(network_type);
      });
}

void ICEChannel::SetCellularEnhancement(
    const CellularEnhancementConfig& config) {
  VEXO_ENGINE_LOG(kEngineLogInfo, "Conn")
      << "SetCellularEnhancement, config: " << config.ToString();
  if (!network_thread_ || !ice_transport_)
    return;
  network_thread_->Invoke<void>(
      ice_channel::Step("SetCellularEnhancement"), [this, config] {
        if (ice_transport_)
          ice_transport_->SetCellularEnhancement(config);
      });
}

CellularEnhancementConfig ICEChannel::GetCellularEnhancement() {
  if (!network_thread_ || !ice_transport_)
    return CellularEnhancementConfig();
  return network_thread_->Invoke<CellularEnhancementConfig>(
      ice_channel::Step("GetCellularEnhancement"), [this] {
        return ice_transport_ ? ice_transport_->GetCellularEnhancement()
                              : CellularEnhancementConfig();
      });
}

std::unique_ptr<ICEChannel> ICEChannelFactory::Create(
    PortAllocator* port_allocator,
    rtc::Thread* network_thread,
    std::shared_ptr<TaskQueue> signaling_queue,
    KcpSession* kcp_session,
    const AccessNode& node,
    int32_t data_channel_type,
    int32_t srtp_profile,
    bool message_multi_link) {
  return std::make_unique<ICEChannel>(
      port_allocator, network_thread, std::move(signaling_queue), kcp_session,
      node, data_channel_type, srtp_profile, message_multi_link);
}

}  // namespace vexo
