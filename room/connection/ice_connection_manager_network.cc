// The full ICE connection manager: its port allocator, the network-change
// handler, the network detectors, and the periodic statistics of its
// channels.

#include <sstream>
#include <utility>

#include "base/engine/engine_log.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "base/rtc/network.h"
#include "base/rtc/proxy_info.h"
#include "base/rtc/thread.h"
#include "pc/dtls_srtp/dtls_transport.h"
#include "pc/ice/connection_info.h"
#include "pc/ice/ice_transport_internal.h"
#include "pc/ports/basic_port_allocator.h"
#include "room/connection/ice_connection_manager.h"
#include "room/connection/ice_connection_manager_engine_info.h"
#include "room/connection/signaling_settings.h"
#include "room/kcp/kcp_data_channel.h"
#include "rtc/util/logsdk/rtc_proxy_info.h"
#include "rtc/util/logsdk/wlan_monitor.h"
#include "stats/traces/room_telemetry.h"

namespace vexo {
namespace ice_connection_manager_network {

constexpr char kFile[] = "ice_connection_manager";
constexpr char kTag[] = "Conn";
// IPv6 (0x40), shared socket (0x100) and IPv6 on Wi-Fi (0x4000).
constexpr uint32_t kAllocatorFlags = 0x4140;
constexpr int32_t kNetDetectTimeoutMs = 6000;

std::string FirstPublicIp(const AccessNode& node) {
  return node.publicIPs.empty() ? std::string() : node.publicIPs[0].ip;
}

const char* PairStateName(int state) {
  static const char* const kNames[] = {"WAITING", "IN_PROGRESS", "SUCCEEDED",
                                       "FAILED"};
  return state >= 0 && state < 4 ? kNames[state] : "";
}

const char* DtlsStateName(int32_t state) {
  static const char* const kNames[] = {"DTLS_NEW", "DTLS_CONNECTING",
                                       "DTLS_CONNECTED", "DTLS_CLOSED",
                                       "DTLS_FAILED"};
  return state >= 0 && state < 5 ? kNames[state] : "";
}

const char* AdapterTypeName(int type) {
  switch (type) {
    case 0:
      return "UNKNOWN";
    case 1:
      return "ETHERNET";
    case 2:
      return "WIFI";
    case 4:
      return "CELLULAR";
    case 8:
      return "VPN";
    case 16:
      return "LOOPBACK";
    case 32:
      return "ANY";
    default:
      return "";
  }
}

int32_t ProtocolCode(const std::string& protocol) {
  if (protocol == "tcp")
    return 0;
  if (protocol == "udp")
    return 1;
  if (protocol == "ssltcp")
    return 2;
  if (protocol == "tls")
    return 3;
  return 4;
}

// "a|b|c" of one kind of traffic.
std::string Triple(uint64_t a, uint64_t b, uint64_t c) {
  return std::to_string(a) + "|" + std::to_string(b) + "|" + std::to_string(c);
}

// The candidate record of `c` at position `index` of the transport's list.
CandidateArgs CandidateRecord(const Candidate& c, bool local, int32_t index) {
  CandidateArgs entry;
  entry.value_853 = MakeEventSlot<int32_t>(c.address().port());
  entry.protocol = MakeEventSlot<std::string>(c.protocol());
  entry.candidate_type = MakeEventSlot<std::string>(c.type());
  entry.value_856 = MakeEventSlot<int32_t>(static_cast<int32_t>(c.priority()));
  entry.candidate_ip =
      MakeEventSlot<std::string>(c.address().ipaddr().ToString());
  if (local) {
    entry.network_type = MakeEventSlot<std::string>(
        AdapterTypeName(static_cast<int>(c.network_type())));
    entry.network_name = MakeEventSlot<std::string>(c.network_name());
    entry.value_1334 = MakeEventSlot<int32_t>(index);
  } else {
    entry.value_1335 = MakeEventSlot<int32_t>(index);
  }
  return entry;
}

// The pair record of one connection whose candidates are listed at
// `local_index` and `remote_index`.
CandidatePairArgs PairRecord(const ConnectionInfo& info,
                             int32_t local_index,
                             int32_t remote_index) {
  CandidatePairArgs pair;
  pair.candidate_state = MakeEventSlot<std::string>(PairStateName(info.state));
  pair.value_842 = MakeEventSlot<bool>(info.best_connection);
  pair.value_843 = MakeEventSlot<bool>(info.writable);
  pair.value_844 = MakeEventSlot<int64_t>(info.sent_ping_requests_total);
  pair.value_847 = MakeEventSlot<int64_t>(info.sent_ping_responses);
  pair.value_848 = MakeEventSlot<int64_t>(info.recv_ping_requests);
  pair.value_849 = MakeEventSlot<int64_t>(info.recv_ping_responses);
  pair.value_1025 = MakeEventSlot<int64_t>(info.sent_total_octets);
  pair.value_1026 = MakeEventSlot<int64_t>(info.recv_total_octets);
  if (info.current_round_trip_time_ms)
    pair.value_1028 = MakeEventSlot<double>(*info.current_round_trip_time_ms);
  pair.value_1325 = MakeEventSlot<bool>(info.connected);
  pair.value_1326 = MakeEventSlot<bool>(info.receiving);
  const int64_t kinds[6] = {static_cast<int64_t>(info.sent_kinds.rtp_octets),
                            static_cast<int64_t>(info.sent_kinds.rtcp_octets),
                            static_cast<int64_t>(info.sent_kinds.kind3_octets),
                            static_cast<int64_t>(info.recv_kinds.rtp_octets),
                            static_cast<int64_t>(info.recv_kinds.rtcp_octets),
                            static_cast<int64_t>(info.recv_kinds.kind3_octets)};
  for (size_t k = 0; k < 6; ++k)
    pair.value_1327_to_1332[k] = MakeEventSlot<int64_t>(kinds[k]);
  pair.value_1333 = MakeEventSlot<double>(info.packet_loss);
  pair.value_1336 = MakeEventSlot<int32_t>(local_index);
  pair.value_1337 = MakeEventSlot<int32_t>(remote_index);
  pair.value_1438 = MakeEventSlot<bool>(info.standby_connection);
  return pair;
}

}  // namespace ice_connection_manager_network

#define NET_LOG(severity, function)                                    \
  EngineLogMessage(                                                    \
      (severity),                                                      \
      SourceLocation(ice_connection_manager_network::kFile, __LINE__), \
      (function), ice_connection_manager_network::kTag)

// Receives the network manager's signal on the network thread.
class ICEConnectionManager::NetworkSignalListener : public rtc::SignalReceiver {
 public:
  explicit NetworkSignalListener(ICEConnectionManager* manager)
      : manager_(manager) {}
  void OnNetworksChanged() { manager_->OnNetworksChanged2(); }

 private:
  ICEConnectionManager* manager_;
};

namespace ice_connection_manager_network {

// Runs `task` on `thread` and waits; without a thread (channels that never
// connect) it runs here.
template <typename F>
void OnNetwork(rtc::Thread* thread, F&& task) {
  if (thread)
    thread->Invoke<void>(RTC_FROM_HERE, std::forward<F>(task));
  else
    task();
}

}  // namespace ice_connection_manager_network

void ICEConnectionManager::InitPortAllocator() {
  if (deps_->port_allocator) {
    port_allocator_ = deps_->port_allocator;
    return;
  }
  if (!deps_->network_thread || !deps_->network_manager) {
    NET_LOG(kEngineLogWarning, "InitPortAllocator")
        << "Init port-allocator skipped: no network thread or network manager";
    return;
  }
  IceConnectionEngineInfo info = ReadIceConnectionEngineInfo(engine_);
  std::shared_ptr<const RtcProxyInfo> socks5;
  if (deps_->settings)
    socks5 = deps_->settings->GetProxyInfo(2);
  deps_->network_thread->Invoke<void>(RTC_FROM_HERE, [this, &info, &socks5] {
    owned_port_allocator_.reset();
    owned_port_allocator_ = std::make_unique<BasicPortAllocator>(
        deps_->network_manager, deps_->socket_factory, nullptr, nullptr);
    PortAllocator* allocator = owned_port_allocator_.get();
    if (socks5) {
      rtc::ProxyInfo proxy;
      proxy.type = rtc::PROXY_SOCKS5;
      proxy.address = rtc::SocketAddress(socks5->host, socks5->port);
      proxy.username = socks5->user_name;
      proxy.password =
          rtc::CryptString(rtc::PlainCryptStringImpl(socks5->password));
      // The description's dual-proxy value is not carried over.
      allocator->SetProxy("proxy", proxy);
      NET_LOG(kEngineLogInfo, "operator()")
          << "Init port-allocator, proxy_host: " << socks5->host
          << ", port: " << static_cast<uint32_t>(socks5->port)
          << ", user_name: " << socks5->user_name
          << ", enable_dual_proxy: " << (socks5->enable_dual_proxy ? 1 : 0);
    }
    allocator->Initialize();
    allocator->set_flags(ice_connection_manager_network::kAllocatorFlags);
    if (info.has_p2s_port_range) {
      if (info.p2s_start_port <= info.p2s_end_port)
        allocator->SetPortRange(info.p2s_start_port, info.p2s_end_port);
      NET_LOG(kEngineLogInfo, "operator()")
          << "Ice connection p2s start port: " << info.p2s_start_port
          << " end port: " << info.p2s_end_port;
    }
  });
  port_allocator_ = owned_port_allocator_.get();
}

void ICEConnectionManager::CreateDetectors() {
  if (!deps_->detector_factory)
    deps_->detector_factory = std::make_unique<NetworkDetectorFactory>();
  const ClientTransportConfig config = Config();
  if (config.netDetectInfo.enable_net_detect) {
    https_detector_ = deps_->detector_factory->CreateHttpsDetector(
        engine_, queue_, deps_->http_client_factory, deps_->http_client_context,
        config.netDetectInfo.net_detect_interval);
  }
  const AccessNodeList& nodes =
      access_cache_ ? access_cache_->GetNodes() : AccessNodeList();
  if (config.lanNetDetectInfo.enable_net_detect && !nodes.nodes.empty()) {
    LanDetectSettings lan;
    lan.send_packets = config.lanNetDetectInfo.net_detect_send_packets;
    lan.max_ttl = config.lanNetDetectInfo.net_detect_max_ttl;
    lan.qos_threshold = config.lanNetDetectInfo.net_detect_qos_threshold;
    lan_detector_ = deps_->detector_factory->CreateLanDetector(
        engine_, lan,
        ice_connection_manager_network::FirstPublicIp(nodes.nodes[0]));
  }
}

void ICEConnectionManager::ConnectNetworkSignal() {
  if (!deps_->network_manager)
    return;
  auto listener = std::make_shared<NetworkSignalListener>(this);
  rtc::NetworkManager* manager = deps_->network_manager;
  ice_connection_manager_network::OnNetwork(
      deps_->network_thread, [manager, &listener] {
        manager->SignalNetworksChanged.Connect(
            listener.get(), &NetworkSignalListener::OnNetworksChanged);
      });
  network_listener_ = std::move(listener);
}

void ICEConnectionManager::DisconnectNetworkSignal() {
  if (!network_listener_)
    return;
  std::shared_ptr<NetworkSignalListener> listener =
      std::move(network_listener_);
  // Disconnected where the signal fires, so no call is under way.
  ice_connection_manager_network::OnNetwork(
      deps_->network_thread, [&listener] { listener->DisconnectAll(); });
}

void ICEConnectionManager::OnNetworksChanged2() {
  rtc::NetworkManager::NetworkList networks;
  if (deps_->network_manager)
    deps_->network_manager->GetNetworks(&networks);
  std::string text;
  for (const rtc::Network* network : networks) {
    if (!text.empty())
      text += ", ";
    text += network->ToString();
  }
  ReportRtcInvokeStatus(engine_, ReadIceConnectionEngineInfo(engine_).room_key,
                        text, 0, "NetworksChanged", std::string(), 0);
  NET_LOG(kEngineLogInfo, "OnNetworksChanged2") << "Network changed";
  PrintNetworkStats();
  // The peer path decides on the signaling queue.
  PostTask([this] {
    if (!p2p_session_ || p2p_session_->IsSmoothSwitchNegotiated())
      return;
    if (p2p_session_->IsClosed() && !p2p_channel_lost_)
      PostP2PRetry("Retry p2p when network changed");
  });
}

void ICEConnectionManager::PrintNetworkStats() {
  rtc::NetworkManager::NetworkList networks;
  if (deps_ && deps_->network_manager)
    deps_->network_manager->GetNetworks(&networks);
  NET_LOG(kEngineLogInfo, "PrintNetworkStats") << "Networks: ";
  for (const rtc::Network* network : networks)
    NET_LOG(kEngineLogInfo, "PrintNetworkStats") << network->ToString();
}

void ICEConnectionManager::MaybeStartNetDetect() {
  if (lan_detector_)
    lan_detector_->Start();
  if (!https_detector_)
    return;
  const ClientTransportConfig config = Config();
  std::vector<std::string> urls = config.netDetectInfo.net_detect_hosts;
  std::string host;
  if (access_cache_ && access_cache_->HasDomains())
    host = access_cache_->GetDomains().domains[0].host;
  else if (deps_->settings && !deps_->settings->GetAccessHosts().empty())
    host = deps_->settings->GetAccessHosts()[0];
  if (!host.empty())
    urls.push_back("https://" + host + "/dispatch/v1/Ping");
  std::shared_ptr<const RtcProxyInfo> proxy;
  if (deps_->settings) {
    proxy = deps_->settings->GetProxyInfo(3);
    if (!proxy)
      proxy = deps_->settings->GetProxyInfo(1);
  }
  if (!https_detector_->Start(
          ice_connection_manager_network::kNetDetectTimeoutMs, urls, proxy)) {
    NET_LOG(kEngineLogWarning, "MaybeStartNetDetect")
        << "Net detect start failed.";
  }
}

void ICEConnectionManager::WriteAllTransportStats() {
  std::shared_ptr<ICEChannel> current = current_channel();
  if (current)
    LogChannelTransportStats(current.get());
  // The direct path's channel, after its connections' IP families are noted.
  std::shared_ptr<ICEChannel> peer =
      p2p_session_ ? p2p_session_->GetIceChannel() : nullptr;
  if (peer) {
    p2p_session_->OnConnectionCompositionChanged();
    LogChannelTransportStats(peer.get());
  }
  for (const std::shared_ptr<ICEChannel>& channel : channels_) {
    if (channel != current)
      LogChannelTransportStats(channel.get());
  }
}

void ICEConnectionManager::LogTransportStats() {
  state_change_valid_ = false;
  if (transport_stats_started_)
    return;
  transport_stats_interval_ms_ =
      Config().transportStatsFreq.transport_stats_freq_high;
  transport_stats_started_ = true;
  CancelDelayed(transport_stats_task_id_);
  ice_connection_manager_network::OnNetwork(
      deps_->network_thread, [this] { WriteAllTransportStats(); });
  PostDelayed(transport_stats_interval_ms_, transport_stats_task_id_,
              [this] { TransportStatsTask(); });
}

void ICEConnectionManager::TransportStatsTask() {
  ice_connection_manager_network::OnNetwork(
      deps_->network_thread, [this] { WriteAllTransportStats(); });
  if (state_change_valid_ && SteadyMs() - last_state_change_ms_ > 4999) {
    transport_stats_interval_ms_ =
        Config().transportStatsFreq.transport_stats_freq_low;
    transport_stats_started_ = false;
  }
  PostDelayed(transport_stats_interval_ms_, transport_stats_task_id_,
              [this] { TransportStatsTask(); });
}

void ICEConnectionManager::PrintStatsTask() {
  ice_connection_manager_network::OnNetwork(deps_->network_thread, [this] {
    std::shared_ptr<ICEChannel> current = current_channel();
    if (current) {
      NET_LOG(kEngineLogInfo, "operator()")
          << "Current p2s channel info "
          << ice_connection_manager_network::FirstPublicIp(current->GetNode())
          << ": ";
      PrintChannelStats(current.get());
    }
    std::shared_ptr<ICEChannel> peer =
        p2p_session_ ? p2p_session_->GetIceChannel() : nullptr;
    if (peer) {
      NET_LOG(kEngineLogInfo, "operator()")
          << "Current p2p channel info: "
          << ice_connection_manager_network::FirstPublicIp(peer->GetNode())
          << ": ";
      PrintChannelStats(peer.get());
    }
    for (const std::shared_ptr<ICEChannel>& channel : channels_) {
      if (channel == current)
        continue;
      NET_LOG(kEngineLogInfo, "operator()")
          << "Connecting channel info "
          << ice_connection_manager_network::FirstPublicIp(channel->GetNode())
          << ": ";
      PrintChannelStats(channel.get());
    }
  });
  PostDelayed(print_stats_interval_ms_, -1, [this] { PrintStatsTask(); });
}

void ICEConnectionManager::PrintChannelStats(ICEChannel* channel) {
  if (KcpDataChannel* kcp = channel->GetKcpDataChannel()) {
    const KcpDataChannel::Stats stats = kcp->GetStats();
    NET_LOG(kEngineLogInfo, "operator()")
        << "kcp datachannel stats, snd_una: " << stats.snd_una
        << ", snd_next: " << stats.snd_next << ", rcv_next: " << stats.rcv_next;
  }
  std::shared_ptr<DtlsTransport> dtls = channel->GetDtlsTransport();
  if (!dtls) {
    NET_LOG(kEngineLogInfo, "operator()") << "No dtls transport";
    return;
  }
  IceTransportInternal* ice = dtls->ice_transport();
  if (!ice) {
    NET_LOG(kEngineLogInfo, "operator()") << "No ice transport";
    return;
  }
  std::vector<CandidateStats> candidates;
  std::vector<ConnectionInfo> infos;
  ice->GetStats(&candidates, &infos);
  if (infos.empty()) {
    NET_LOG(kEngineLogInfo, "operator()") << "No connections";
    return;
  }
  using ice_connection_manager_network::Triple;
  for (const ConnectionInfo& info : infos) {
    const PacketKindCounters& s = info.sent_kinds;
    const PacketKindCounters& r = info.recv_kinds;
    NET_LOG(kEngineLogInfo, "operator()")
        << info.text << ": "
        << ", rtt: " << info.rtt
        << ", s_ping: " << info.sent_ping_requests_total << "|"
        << info.recv_ping_responses << "|"
        << info.sent_ping_requests_before_first_response
        << ", r_ping: " << info.recv_ping_requests << "|"
        << info.sent_ping_responses << ", s_total: " << info.sent_total_packets
        << "|" << info.sent_total_octets << "|" << info.sent_octets_per_second
        << "|" << info.sent_discarded_packets
        << ", s_rtp: " << Triple(s.rtp_packets, s.rtp_octets, s.rtp_prefixed)
        << ", s_rtcp: "
        << Triple(s.rtcp_packets, s.rtcp_octets, s.rtcp_prefixed) << ", s_kcp: "
        << Triple(s.kind3_packets, s.kind3_octets, s.kind3_prefixed)
        << ", s_sctp: "
        << Triple(s.kind2_packets, s.kind2_octets, s.kind2_prefixed)
        << ", s_dtls: "
        << Triple(s.dtls_packets, s.dtls_octets, s.dtls_prefixed)
        << ", s_max_packet: " << s.largest_packet_size << "|"
        << s.largest_packet_kind << ", r_total: " << info.recv_total_packets
        << "|" << info.recv_total_octets << "|" << info.recv_octets_per_second
        << ", r_rtp: " << Triple(r.rtp_packets, r.rtp_octets, r.rtp_prefixed)
        << ", r_rtcp: "
        << Triple(r.rtcp_packets, r.rtcp_octets, r.rtcp_prefixed) << ", r_kcp: "
        << Triple(r.kind3_packets, r.kind3_octets, r.kind3_prefixed)
        << ", r_sctp: "
        << Triple(r.kind2_packets, r.kind2_octets, r.kind2_prefixed)
        << ", r_dtls: "
        << Triple(r.dtls_packets, r.dtls_octets, r.dtls_prefixed)
        << ", r_max_packet: " << r.largest_packet_size << "|"
        << r.largest_packet_kind;
  }
  if (channel->GetNode().srtp) {
    NET_LOG(kEngineLogInfo, "operator()")
        << "Dtls state: " << (dtls->IsDtlsActive() ? 1 : 0) << "|"
        << dtls->dtls_state() << "|" << dtls->client_hello_count() << "|"
        << dtls->server_hello_count() << "|"
        << dtls->client_key_exchange_count() << "|"
        << dtls->server_key_exchange_count();
  }
}

void ICEConnectionManager::LogChannelTransportStats(ICEChannel* channel) {
  std::shared_ptr<DtlsTransport> dtls = channel->GetDtlsTransport();
  IceTransportInternal* ice = dtls ? dtls->ice_transport() : nullptr;
  if (!ice)
    return;
  std::vector<CandidateStats> candidate_stats;
  std::vector<ConnectionInfo> infos;
  ice->GetStats(&candidate_stats, &infos);
  if (infos.empty())
    return;
  namespace net = ice_connection_manager_network;
  TransportEventArgs transport;
  const int32_t dtls_values[5] = {
      dtls->IsDtlsActive() ? 1 : 0, static_cast<int32_t>(dtls->dtls_state()),
      static_cast<int32_t>(dtls->client_hello_count()),
      static_cast<int32_t>(dtls->server_hello_count()),
      static_cast<int32_t>(dtls->session_ticket_count())};
  for (size_t k = 0; k < 5; ++k)
    transport.value_62_to_66[k] = MakeEventSlot<int32_t>(dtls_values[k]);
  transport.dtls_state =
      MakeEventSlot<std::string>(net::DtlsStateName(dtls->dtls_state()));
  if (WlanMonitor* wlan = GetWlanMonitor(engine_.engine_id())) {
    const int signal = wlan->GetSignalQuality();
    if (signal != 0)
      transport.value_1402 = MakeEventSlot<int32_t>(signal);
  }
  std::vector<Candidate> listed;
  std::vector<CandidateArgs> candidates;
  std::vector<CandidatePairArgs> pairs;
  auto index_of = [&listed, &candidates](const Candidate& c, bool local) {
    for (size_t i = 0; i < listed.size(); ++i) {
      if (listed[i] == c)
        return static_cast<int32_t>(i);
    }
    const int32_t index = static_cast<int32_t>(listed.size());
    listed.push_back(c);
    candidates.push_back(net::CandidateRecord(c, local, index));
    return index;
  };
  int32_t best_protocol = -1;
  for (const ConnectionInfo& info : infos) {
    const int32_t local = index_of(info.local_candidate, true);
    const int32_t remote = index_of(info.remote_candidate, false);
    pairs.push_back(net::PairRecord(info, local, remote));
    if (info.best_connection)
      best_protocol = net::ProtocolCode(info.local_candidate.protocol());
  }
  transport.candidate_pairs =
      MakeEventSlot<std::vector<CandidatePairArgs>>(std::move(pairs));
  transport.candidates =
      MakeEventSlot<std::vector<CandidateArgs>>(std::move(candidates));
  if (best_protocol >= 0)
    SetTelemetryIceProtocol(engine_, best_protocol);
  ReportRtcTransportStatistics(
      engine_, transport, ReadIceConnectionEngineInfo(engine_).media_server_ip);
}

void ICEConnectionManager::OnCandidateGathered(const std::string&,
                                               const Candidate&) {}

#undef NET_LOG

}  // namespace vexo
