#include "room/p2p/p2p_session.h"

#include <json/json.h>
#include <sys/socket.h>

#include <algorithm>
#include <utility>

#include "base/engine/engine_clock.h"
#include "base/engine/engine_log.h"
#include "base/engine/engine_utils.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "base/rtc/basic_packet_socket_factory.h"
#include "base/rtc/location.h"
#include "base/rtc/message_digest.h"
#include "base/rtc/network.h"
#include "base/rtc/thread.h"
#include "pc/dtls_srtp/dtls_transport.h"
#include "pc/ice/connection.h"
#include "pc/ice/ice_transport_internal.h"
#include "pc/ice/port.h"
#include "pc/ports/basic_port_allocator.h"
#include "room/signaling/signaling_event.h"
#include "room/signaling/signaling_message.h"
#include "stats/traces/p2p_telemetry.h"

namespace vexo {
namespace p2p_session_core {

constexpr uint32_t kFlagSharedSocket = 0x100;
constexpr uint32_t kFlagsIpv6 = 0x4140;
constexpr uint32_t kFlagsIpv6NoCellular = 0x24140;
constexpr uint32_t kCandidateFilterHostOnly = 1;
constexpr int32_t kDefaultSocketBufferSize = 0x80000;

rtc::Location Step(const char* name) {
  return rtc::Location(name, "p2p_session", 0);
}

std::string Sha256Hex(const std::string& input) {
  return rtc::ComputeDigest("sha-256", input);
}

int32_t StopReasonOfRestart(int32_t reason) {
  switch (reason) {
    case kP2PRestartIceFailed:
      return kP2PStopIceFailed;
    case kP2PRestartNetworkChanged:
      return kP2PStopNetworkChanged;
    case kP2PRestartSelectTimeout:
      return kP2PStopSelectTimeout;
    case kP2PRestartPeerRequest:
      return kP2PStopPeerRestart;
    case kP2PRestartStartFailed:
      return kP2PStopStartFailed;
    default:
      return kP2PStopUnknown;
  }
}

// The body as compact text with every candidate in its log form.
std::string MessageTextForLog(const Json::Value& body) {
  if (!body.isObject() || !body.isMember("candidate") ||
      !body["candidate"].isArray())
    return JsonToText(body);
  Json::Value copy = body;
  for (Json::Value& entry : copy["candidate"]) {
    if (entry.isString())
      entry = P2PCandidateTextForLog(entry.asString());
  }
  return JsonToText(copy);
}

}  // namespace p2p_session_core

const char kP2PDefaultCredentialSuffix[] = "vx9p2q";

const char* P2PConnectionStateText(int32_t state) {
  static const char* const kTexts[] = {"new",    "checking",  "connected",
                                       "failed", "selected",  "closing",
                                       "closed", "unselected"};
  if (state < 1 || state > 8)
    return "unknown";
  return kTexts[state - 1];
}

const char* P2PStopReasonText(int32_t reason) {
  static const char* const kTexts[] = {
      "user_cancel",     "start_p2p",        "stop_p2p",       "ice_failed",
      "peer_leave",      "wrong_encryption", "select_timeout", "bad_network",
      "network_changed", "start_failed",     "peer_restart",   "unknown"};
  if (reason < 0 || reason > 11)
    return "unknown";
  return kTexts[reason];
}

const char* P2PRestartReasonText(int32_t reason) {
  static const char* const kTexts[] = {"unknown",         "ice_failed",
                                       "network_changed", "select_timeout",
                                       "peer_request",    "start_failed"};
  if (reason < 0 || reason > 5)
    return "unknown";
  return kTexts[reason];
}

P2PIceCredentials DeriveP2PIceCredentials(const std::string& connection_id,
                                          const std::string& own_user_id,
                                          const std::string& peer_user_id,
                                          bool controlled,
                                          const std::string& suffix) {
  const std::string own =
      p2p_session_core::Sha256Hex(connection_id + own_user_id + suffix);
  P2PIceCredentials out;
  out.ufrag = own.substr(0, 8);
  out.password = own.substr(0, 24);
  out.message_key =
      controlled
          ? p2p_session_core::Sha256Hex(connection_id + peer_user_id + suffix)
                .substr(0, 24)
          : out.password;
  return out;
}

std::string P2PRestartConnectionId(const std::string& session_id,
                                   uint32_t restart_count) {
  return p2p_session_core::Sha256Hex(session_id +
                                     std::to_string(restart_count));
}

int32_t P2PIceRoleOf(const std::string& own_user_id,
                     const std::string& peer_user_id) {
  // std::string compares char_traits<char>, which orders as unsigned octets.
  return peer_user_id.compare(own_user_id) < 0 ? kP2PIceRoleControlling
                                               : kP2PIceRoleControlled;
}

P2PSession::P2PSession(P2PSessionParams params, const P2PSessionConfig& config)
    : params_(std::move(params)),
      config_(config),
      local_smooth_switch_(config.switch_config.P2PEnableSmoothSwitch),
      local_switch_p2p_by_quality_(
          config.switch_config.SwitchP2PByNetworkQuality),
      local_switch_sfu_by_quality_(
          config.switch_config.SwitchSFUByNetworkQuality),
      restart_task_id_(TaskQueue::NextTaskId()),
      select_timer_task_id_(TaskQueue::NextTaskId()),
      sfu_to_p2p_task_id_(TaskQueue::NextTaskId()),
      p2p_to_sfu_task_id_(TaskQueue::NextTaskId()) {
  local_sfu_ = {1000, 1.0, 11};
  peer_sfu_ = {1000, 1.0, 11};
  nat_prober_ = std::move(params_.nat_prober);
  if (!params_.network_thread)
    return;
  params_.network_thread->Invoke<void>(
      p2p_session_core::Step("InitPortAllocator"), [this] {
        socket_factory_ =
            std::make_unique<BasicPacketSocketFactory>(params_.network_thread);
        InitPortAllocator(config_.probe_servers);
        network_list_key_ = NetworkListKey();
        if (params_.network_manager) {
          params_.network_manager->SignalNetworksChanged.Connect(
              this, &P2PSession::OnNetworksChangedSignal);
        }
      });
}

P2PSession::~P2PSession() {
  CancelDelayed(restart_task_id_);
  Stop(kP2PStopUserCancel);
  sfu_transport_.reset();
  if (nat_prober_)
    nat_prober_->Stop();
  // Tasks still queued find the session gone.
  Invalidate();
  nat_prober_.reset();
  if (params_.network_thread) {
    params_.network_thread->Invoke<void>(p2p_session_core::Step("~P2PSession"),
                                         [this] {
                                           DisconnectAll();
                                           port_allocator_.reset();
                                           socket_factory_.reset();
                                         });
  }
}

void P2PSession::Post(std::function<void()> task) {
  if (params_.task_queue) {
    params_.task_queue->PostTask(SourceLocation("p2p_session", __LINE__),
                                 GuardTask(std::move(task)));
  }
}

void P2PSession::PostDelayed(int64_t delay_ms,
                             int64_t task_id,
                             std::function<void()> task) {
  std::function<void()> guarded = GuardTask(std::move(task));
  if (params_.post_delayed) {
    params_.post_delayed(delay_ms, task_id, std::move(guarded));
    return;
  }
  if (params_.task_queue) {
    params_.task_queue->PostDelayedTask(SourceLocation("p2p_session", __LINE__),
                                        delay_ms * 1000000, std::move(guarded),
                                        task_id);
  }
}

void P2PSession::CancelDelayed(int64_t task_id) {
  if (params_.cancel_delayed) {
    params_.cancel_delayed(task_id);
    return;
  }
  if (params_.task_queue)
    params_.task_queue->CancelTask(task_id);
}

int64_t P2PSession::WallMs() const {
  return params_.wall_ms ? params_.wall_ms() : WallClockNowMs();
}

int64_t P2PSession::SteadyMs() const {
  return params_.steady_ms ? params_.steady_ms() : SteadyNowMs();
}

std::string P2PSession::Prefix() const {
  return "[P2PSession(" + p2p_session_id_ + ":" + p2p_connection_id_ + ")] ";
}

bool P2PSession::IsSmoothSwitchNegotiated() const {
  return BothVersionsAbove1() && local_smooth_switch_ && peer_smooth_switch_;
}

void P2PSession::InitPortAllocator(
    const std::set<rtc::SocketAddress>& stun_servers) {
  port_allocator_.reset();
  auto allocator = std::make_unique<BasicPortAllocator>(
      params_.network_manager, socket_factory_.get(), stun_servers);
  allocator->Initialize();
  const P2PSwitchConfig& sw = config_.switch_config;
  uint32_t flags = p2p_session_core::kFlagSharedSocket;
  if (sw.P2PEnableIpv6) {
    flags = sw.P2PEnableCellularIpv6 ? p2p_session_core::kFlagsIpv6
                                     : p2p_session_core::kFlagsIpv6NoCellular;
  }
  allocator->set_flags(flags);
  if (config_.host_candidates_only)
    allocator->set_candidate_filter(p2p_session_core::kCandidateFilterHostOnly);
  if (config_.start_port != 0 && config_.end_port >= config_.start_port) {
    allocator->SetPortRange(config_.start_port, config_.end_port);
    VEXO_ENGINE_LOG(kEngineLogInfo, "Conn")
        << "P2P connection start port: " << config_.start_port
        << " end port: " << config_.end_port;
  }
  port_allocator_ = std::move(allocator);
}

std::string P2PSession::NetworkListKey() const {
  if (!params_.network_manager)
    return std::string();
  rtc::NetworkManager::NetworkList networks;
  params_.network_manager->GetNetworks(&networks);
  std::vector<std::string> keys;
  for (const rtc::Network* network : networks) {
    std::string key = network->key() + "|" + std::to_string(network->type());
    for (const rtc::InterfaceAddress& address : network->GetAddresses())
      key += "|" + address.ToString();
    keys.push_back(std::move(key));
  }
  std::sort(keys.begin(), keys.end());
  std::string out;
  for (const std::string& key : keys)
    out += key + ";";
  return out;
}

void P2PSession::OnNetworksChangedSignal() {
  // The network manager replays its unchanged list to every gathering
  // session that starts; only a list that differs is a network change
  // (otherwise each restart would cause the next one).
  std::string key = NetworkListKey();
  if (key == network_list_key_)
    return;
  network_list_key_ = std::move(key);
  Post([this] { OnNetworksChanged(); });
}

void P2PSession::Start(const std::string& p2p_session_id,
                       const std::string& p2p_connection_id,
                       const std::string& room_id,
                       const std::string& user_id,
                       const std::string& peer_user_id,
                       const std::string& rtc_session_id) {
  if (!IsClosed())
    return;
  user_cancelled_ = false;
  start_time_ms_ = WallMs();
  stop_reason_ = kP2PStopUnknown;
  ice_role_ = P2PIceRoleOf(user_id, peer_user_id);
  p2p_session_id_ = p2p_session_id;
  p2p_connection_id_ = p2p_connection_id;
  room_id_ = room_id;
  user_id_ = user_id;
  peer_user_id_ = peer_user_id;
  rtc_session_id_ = rtc_session_id;
  StartNatProbe();
  if (wait_nat_probe_)
    return;
  ContinueStart();
}

void P2PSession::ContinueStart() {
  SetState(kP2PStateNew);
  CreateIceChannel();
  ApplyCachedRemoteCandidates();
  ArmSelectTimer(std::max<int64_t>(config_.switch_config.P2PNegotiationTimeout,
                                   config_.ice.ice_timeout));
}

void P2PSession::CreateIceChannel() {
  VEXO_ENGINE_LOG(kEngineLogInfo, "Conn")
      << Prefix()
      << "enable P2P smoothly switching: " << (local_smooth_switch_ ? 1 : 0)
      << " switch_p2p_by_network_quality: "
      << (local_switch_p2p_by_quality_ ? 1 : 0)
      << " switch_sfu_by_network_quality: "
      << (local_switch_sfu_by_quality_ ? 1 : 0)
      << " this: " << static_cast<const void*>(this);
  credentials_ = DeriveP2PIceCredentials(
      p2p_connection_id_, user_id_, peer_user_id_,
      ice_role_ == kP2PIceRoleControlled, config_.credential_suffix);
  // Without a network thread no channel can gather: the session stays
  // without one and its select timer ends it.
  if (!params_.network_thread) {
    VEXO_ENGINE_LOG(kEngineLogError, "Conn")
        << Prefix() << "CreateIceChannel failed: no network thread";
    return;
  }
  // A session made without a channel factory uses the built-in one, as the
  // connection manager does.
  if (!params_.channel_factory) {
    if (!own_channel_factory_)
      own_channel_factory_ = std::make_unique<ICEChannelFactory>();
    params_.channel_factory = own_channel_factory_.get();
  }
  AccessNode node;
  node.clientIceUfrag = credentials_.ufrag;
  node.clientIcePwd = credentials_.password;
  node.sdes = config_.encryption_enabled;
  node.msgKey = credentials_.message_key;
  std::unique_ptr<ICEChannel> created = params_.channel_factory->Create(
      port_allocator_.get(), params_.network_thread, params_.task_queue,
      params_.kcp_session, node, 1, 1, false);
  if (!created)
    return;
  ice_channel_ = std::shared_ptr<ICEChannel>(std::move(created));
  ice_channel_->SetChannelObserver(this);
  ClientIceConfig ice = config_.ice;
  if (ice.p2p_socket_recv_buffer_size != 0)
    ice.socket_recv_buffer_size = ice.p2p_socket_recv_buffer_size;
  if (ice.p2p_socket_send_buffer_size != 0)
    ice.socket_send_buffer_size = ice.p2p_socket_send_buffer_size;
  if (ice.socket_recv_buffer_size == 0)
    ice.socket_recv_buffer_size = p2p_session_core::kDefaultSocketBufferSize;
  if (ice.socket_send_buffer_size == 0)
    ice.socket_send_buffer_size = p2p_session_core::kDefaultSocketBufferSize;
  ice_channel_->SetIceConfig(ice, false);
  ice_channel_->SetIceRole(ice_role_);
  ice_channel_->SetDataChannelTimeouts(
      static_cast<int32_t>(config_.kcp.p2p_kcp_rcv_timeout),
      config_.kcp.p2p_rtm_rcv_timeout, config_.kcp.kcp_snd_max_trans);
  if (observer_)
    observer_->OnIceChannelCreated(ice_channel_);
  ice_channel_->Start();
  std::shared_ptr<ICEChannel> channel = ice_channel_;
  params_.network_thread->Invoke<void>(
      p2p_session_core::Step("CreateIceChannel"), [this, channel] {
        if (route_transport_)
          route_transport_->SignalRouteChange.Disconnect(this);
        route_transport_ = GetIceTransport(channel.get());
        if (route_transport_) {
          route_transport_->SignalRouteChange.Connect(
              this, &P2PSession::OnNetworkRouteChanged);
        }
      });
}

IceTransportInternal* P2PSession::GetIceTransport(ICEChannel* channel) const {
  if (!channel)
    return nullptr;
  std::shared_ptr<DtlsTransport> dtls = channel->GetDtlsTransport();
  return dtls ? dtls->ice_transport() : nullptr;
}

const Connection* P2PSession::GetSelectedIceConnection(
    ICEChannel* channel) const {
  IceTransportInternal* transport = GetIceTransport(channel);
  return transport ? transport->selected_connection() : nullptr;
}

void P2PSession::Stop(int32_t reason) {
  if (reason == kP2PStopPeerLeave) {
    peer_smooth_switch_ = false;
    peer_switch_p2p_by_quality_ = false;
    peer_switch_sfu_by_quality_ = false;
  }
  if (reason == kP2PStopUserCancel) {
    CancelDelayed(restart_task_id_);
    user_cancelled_ = true;
  }
  if (IsClosed())
    return;
  ReportStop(reason);
  if (reason == kP2PStopBadNetwork && IsSelected() &&
      IsSmoothSwitchNegotiated())
    SendControlMessage(kP2PControlChangeToSfu, {});
  if (BothVersionsAbove1())
    SetTransportProbe(false, 0);
  if (!(filter_done_ && mapping_done_) && nat_prober_)
    nat_prober_->Stop();
  stop_reason_ = reason;
  if (!((reason == kP2PStopStartP2P || reason == kP2PStopPeerRestart) &&
        !IsSelected()))
    LogP2PConnectClosed(ever_selected_);
  if (observer_)
    observer_->OnP2PStopped(reason);
  Close();
  SetTelemetryP2pSessionId(params_.engine, std::string());
}

void P2PSession::Close() {
  if (state_ == kP2PStateClosed)
    return;
  CancelDelayed(select_timer_task_id_);
  CancelDelayed(sfu_to_p2p_task_id_);
  CancelDelayed(p2p_to_sfu_task_id_);
  SetState(kP2PStateClosing);
  if (ice_channel_) {
    if (params_.network_thread) {
      params_.network_thread->Invoke<void>(
          p2p_session_core::Step("Close"), [this] {
            if (route_transport_)
              route_transport_->SignalRouteChange.Disconnect(this);
            route_transport_ = nullptr;
          });
    }
    ice_channel_->Stop();
    ice_channel_->SetChannelObserver(nullptr);
    ice_channel_.reset();
  }
  SetState(kP2PStateClosed);
  remote_ice_params_pending_ = true;
  no_candidate_sent_ = true;
  peer_p2p_ = P2PLinkStats();
  peer_sfu_ = {1000, 1.0, 11};
  switch_requested_ = false;
  pong_pending_ = false;
  remote_candidate_type_.clear();
  ever_selected_ = false;
  notify_change_while_selected_ = false;
  total_selected_ms_ = 0;
  selected_since_ms_ = 0;
  support_ipv6_ = false;
  ipv6_connection_ = false;
  ipv4_connection_ = false;
  wait_nat_probe_ = false;
  smooth_on_network_change_ = false;
}

void P2PSession::OnRestartP2P(int32_t reason) {
  if (user_cancelled_)
    return;
  if (!IsClosed())
    Stop(p2p_session_core::StopReasonOfRestart(reason));
  const bool allowed =
      reason == kP2PRestartNetworkChanged ||
      restart_count_ <= config_.switch_config.P2PMaxRestartTimes;
  if (!allowed) {
    VEXO_ENGINE_LOG(kEngineLogWarning, "Conn")
        << Prefix() << "P2P Restart bails out, reason: reach max restart times";
    return;
  }
  VEXO_ENGINE_LOG(kEngineLogWarning, "Conn")
      << Prefix()
      << "P2P Restart connecting, reason: " << P2PRestartReasonText(reason);
  if (reason == kP2PRestartPeerRequest) {
    MakeNewConnectionId(reason);
    LogP2PConnectionSignaling(43, 0, std::string(), 0, 1);
    Start(p2p_session_id_, p2p_connection_id_, room_id_, user_id_,
          peer_user_id_, rtc_session_id_);
    return;
  }
  const std::string session_id = p2p_session_id_;
  const std::string connection_id = p2p_connection_id_;
  PostDelayed(restart_delay_ms_, restart_task_id_,
              [this, session_id, connection_id, reason] {
                if (session_id != p2p_session_id_ ||
                    connection_id != p2p_connection_id_)
                  return;
                RestartNow(reason);
              });
}

void P2PSession::RestartNow(int32_t reason) {
  if (restart_delay_ms_ <= 1999)
    restart_delay_ms_ *= 2;
  MakeNewConnectionId(reason);
  SendControlMessage(kP2PControlTryRestart, {});
  LogP2PConnectionSignaling(43, 0, std::string(), 0, 1);
  Start(p2p_session_id_, p2p_connection_id_, room_id_, user_id_, peer_user_id_,
        rtc_session_id_);
}

void P2PSession::MakeNewConnectionId(int32_t reason) {
  ++restart_count_;
  restart_reason_ = reason;
  p2p_connection_id_ = P2PRestartConnectionId(p2p_session_id_, restart_count_);
  SetTelemetryP2pSessionId(params_.engine, p2p_connection_id_);
}

void P2PSession::ArmSelectTimer(int64_t base_ms) {
  CancelDelayed(select_timer_task_id_);
  const std::string connection_id = p2p_connection_id_;
  const int64_t delay =
      base_ms + config_.switch_config.SFU2P2PProbeNetworkPeriod + 1000;
  PostDelayed(delay, select_timer_task_id_,
              [this, connection_id] { OnSelectTimer(connection_id); });
}

void P2PSession::OnSelectTimer(const std::string& connection_id) {
  if (connection_id != p2p_connection_id_ || IsSelected())
    return;
  if (IsSmoothSwitchNegotiated())
    OnRestartP2P(kP2PRestartSelectTimeout);
  else
    Stop(kP2PStopSelectTimeout);
}

void P2PSession::OnNetworksChanged() {
  if (user_cancelled_)
    return;
  reprobe_wanted_ = true;
  if (!IsSmoothSwitchNegotiated()) {
    if (state_ == kP2PStateNew || state_ == kP2PStateChecking)
      return;
    if (CheckP2PNetworkFailed())
      Stop(kP2PStopNetworkChanged);
    return;
  }
  if (IsClosed() || !smooth_on_network_change_) {
    OnRestartP2P(kP2PRestartNetworkChanged);
    return;
  }
  StartNatProbe();
  if (state_ == kP2PStateNew || state_ == kP2PStateChecking)
    return;
  if (!CheckP2PNetworkFailed())
    return;
  if (!IsSelected()) {
    if (P2PByQualityNegotiated())
      OnRestartP2P(kP2PRestartNetworkChanged);
    return;
  }
  SendControlMessage(kP2PControlChangeToSfu, {});
  FallBackToSfu();
}

bool P2PSession::CheckP2PNetworkFailed() {
  if (!params_.network_thread)
    return true;
  std::shared_ptr<ICEChannel> channel = ice_channel_;
  return params_.network_thread->Invoke<bool>(
      p2p_session_core::Step("CheckP2PNetworkFailed"), [this, channel] {
        const Connection* connection = GetSelectedIceConnection(channel.get());
        if (!connection || !connection->port())
          return true;
        if (!params_.network_manager)
          return false;
        rtc::Network* network = connection->port()->Network();
        rtc::NetworkManager::NetworkList networks;
        params_.network_manager->GetNetworks(&networks);
        return std::find(networks.begin(), networks.end(), network) ==
               networks.end();
      });
}

void P2PSession::OnChannelMessage(const std::string& channel_id,
                                  std::shared_ptr<std::vector<char>> data) {
  Post([this, channel_id, data] { HandleChannelMessage(channel_id, data); });
}

void P2PSession::OnChannelStateChange(const std::string& channel_id,
                                      int32_t state) {
  Post([this, channel_id, state] {
    HandleChannelStateChange(channel_id, state);
  });
}

void P2PSession::OnCandidateGathered(const std::string& channel_id,
                                     const Candidate& candidate) {
  Post([this, channel_id, candidate] {
    HandleCandidateGathered(channel_id, candidate);
  });
}

void P2PSession::HandleChannelStateChange(const std::string& channel_id,
                                          int32_t state) {
  if (IsClosed())
    return;
  if (!ice_channel_ || channel_id != ice_channel_->GetConnectionId()) {
    VEXO_ENGINE_LOG(kEngineLogWarning, "Conn")
        << Prefix()
        << "Received connection state change from non-current ice "
           "connection, ignore it!";
    return;
  }
  if (state == kIceChannelFailed) {
    LogP2PConnectionStatus(kP2PStateFailed);
    Stop(kP2PStopIceFailed);
    if (IsSmoothSwitchNegotiated())
      OnRestartP2P(kP2PRestartIceFailed);
    return;
  }
  if (state == kIceChannelConnected) {
    OnIceConnected();
    return;
  }
  VEXO_ENGINE_LOG(kEngineLogWarning, "Conn")
      << Prefix() << "unintersting ice state change: " << state
      << ", conn: " << channel_id;
}

void P2PSession::OnIceConnected() {
  VEXO_ENGINE_LOG(kEngineLogInfo, "Conn")
      << Prefix() << "P2P channel recv ice connected";
  if (IsSelected() || state_ == kP2PStateConnected)
    return;
  if (state_ == kP2PStateUnselected && ever_selected_) {
    VEXO_ENGINE_LOG(kEngineLogInfo, "Conn")
        << Prefix() << "P2P ice connected after unselected!";
    StartSfuToP2PProbe();
    if (!P2PByQualityNegotiated())
      AskSwitchToP2P();
    remote_candidate_type_ = GatherRemoteCandidateType();
    return;
  }
  remote_candidate_type_ = GatherRemoteCandidateType();
  SetState(kP2PStateConnected);
  if (ice_role_ == kP2PIceRoleControlling) {
    SendDirectMessage(kP2PDirectPing);
  } else if (pong_pending_) {
    StartSfuToP2PProbe();
    SendDirectMessage(kP2PDirectPong);
    pong_pending_ = false;
  }
}

void P2PSession::AskSwitchToP2P() {
  const bool allowed =
      (state_ == kP2PStateConnected && ice_role_ == kP2PIceRoleControlling) ||
      (state_ == kP2PStateUnselected && ever_selected_);
  if (!allowed)
    return;
  switch_requested_ = true;
  SendDirectMessage(kP2PDirectNotifyChange);
  if (observer_)
    observer_->RequestSwitchToP2P();
}

std::string P2PSession::GatherRemoteCandidateType() {
  if (!params_.network_thread)
    return std::string();
  std::shared_ptr<ICEChannel> channel = ice_channel_;
  return params_.network_thread->Invoke<std::string>(
      p2p_session_core::Step("GatherRemoteCandidateType"), [this, channel] {
        const Connection* connection = GetSelectedIceConnection(channel.get());
        return connection ? connection->remote_candidate().type()
                          : std::string();
      });
}

void P2PSession::OnNetworkRouteChanged(IceTransportInternal* transport,
                                       const Candidate& candidate) {
  const Connection* connection =
      transport ? transport->selected_connection() : nullptr;
  VEXO_ENGINE_LOG(kEngineLogInfo, "Conn")
      << "P2P network route changed. new remote candidate: "
      << WriteP2PCandidateLogText(candidate, true)
      << ", new selected connection: "
      << (connection ? connection->ToString() : std::string());
  Post([this] {
    if (IsSelected()) {
      VEXO_ENGINE_LOG(kEngineLogInfo, "Conn")
          << Prefix() << "Not switch transport because p2p has been selected";
      return;
    }
    if (ever_selected_ && state_ == kP2PStateUnselected) {
      VEXO_ENGINE_LOG(kEngineLogInfo, "Conn")
          << Prefix()
          << "Try to switch to P2P transport because p2p is connected "
             "butnot selected yet";
      StartSfuToP2PProbe();
      if (!P2PByQualityNegotiated())
        AskSwitchToP2P();
      return;
    }
    VEXO_ENGINE_LOG(kEngineLogInfo, "Conn")
        << Prefix() << "Not switch transport because p2p is connecting";
  });
}

void P2PSession::HandleCandidateGathered(const std::string& channel_id,
                                         const Candidate& candidate) {
  if (IsClosed())
    return;
  if (!ice_channel_ || channel_id != ice_channel_->GetConnectionId()) {
    VEXO_ENGINE_LOG(kEngineLogWarning, "Conn")
        << Prefix()
        << "Gather p2p candidate from previous ice connection, ignore it!";
    return;
  }
  const bool ipv6 = candidate.address().ipaddr().family() == AF_INET6;
  if (ipv6)
    support_ipv6_ = true;
  if (no_candidate_sent_ && ipv6) {
    // The first IPv6 candidate goes out once more with its address hidden.
    Candidate hidden = candidate;
    rtc::IPAddress any;
    rtc::IPFromString("0.0.0.0", &any);
    hidden.set_address(rtc::SocketAddress(any, candidate.address().port()));
    SendControlMessage(kP2PControlIceParameters,
                       {WriteP2PCandidateText(hidden)});
  }
  SendControlMessage(kP2PControlIceParameters,
                     {WriteP2PCandidateText(candidate)});
  no_candidate_sent_ = false;
}

void P2PSession::HandleControlCandidates(
    const InternalCustomMessageEvent& message,
    const std::string& text) {
  (void)text;
  const P2pParams& p2p = message.p2p;
  const bool matches =
      p2p.p2pConnectionId == p2p_connection_id_ ||
      (p2p.p2pConnectionId.empty() && p2p.p2pSessionId == p2p_session_id_);
  if (!matches) {
    VEXO_ENGINE_LOG(kEngineLogInfo, "Conn")
        << Prefix() << "Receive remote p2p candidate from wrong connection: "
        << p2p.p2pConnectionId << ", current: " << p2p_connection_id_;
    return;
  }
  ApplyRemoteCandidates(p2p.candidate);
}

void P2PSession::ApplyRemoteCandidates(
    const std::vector<std::string>& candidates) {
  if (candidates.empty())
    return;
  if (state_ == kP2PStateNew)
    SetState(kP2PStateChecking);
  if (remote_ice_params_pending_ && ice_channel_) {
    const std::string& first_text = candidates.front();
    Candidate first =
        ParseP2PCandidateText(first_text.data(), first_text.size());
    if (first.protocol().empty())
      return;
    AccessNode& node = ice_channel_->GetNode();
    node.serverIceUfrag = first.username();
    node.serverIcePwd = first.password();
    node.msgKey = ice_role_ == kP2PIceRoleControlled ? first.password()
                                                     : credentials_.password;
    ice_channel_->SetConnectParameter();
    remote_ice_params_pending_ = false;
  }
  if (!ice_channel_)
    return;
  for (const std::string& text : candidates) {
    Candidate candidate = ParseP2PCandidateText(text.data(), text.size());
    if (!candidate.protocol().empty())
      ice_channel_->AddRemoteCandidate(candidate);
  }
}

void P2PSession::ApplyCachedRemoteCandidates() {
  auto it = candidate_cache_.find(p2p_connection_id_ + "_candidate_cache");
  if (it == candidate_cache_.end())
    it = candidate_cache_.find(p2p_session_id_);
  if (it == candidate_cache_.end()) {
    VEXO_ENGINE_LOG(kEngineLogWarning, "Conn")
        << Prefix() << "Cached remote candidates for p2p connection "
        << p2p_connection_id_ << " not found";
    return;
  }
  std::vector<std::string> candidates;
  for (const auto& message : it->second) {
    candidates.insert(candidates.end(), message->p2p.candidate.begin(),
                      message->p2p.candidate.end());
    remote_p2p_version_ = message->p2p.p2pVersion;
  }
  candidate_cache_.erase(it);
  ApplyRemoteCandidates(candidates);
}

void P2PSession::FallBackToSfu() {
  CancelDelayed(sfu_to_p2p_task_id_);
  CancelDelayed(p2p_to_sfu_task_id_);
  ClearQualitySamples();
  bad_rounds_.clear();
  weak_network_ = false;
  if (observer_)
    observer_->RequestSwitchToSfu();
  ArmSelectTimer(config_.switch_config.P2PNegotiationTimeout);
}

void P2PSession::OnSignalingMessage(const std::string& name,
                                    const Json::Value& body) {
  if (name == "connectionControlMessage")
    OnConnectionControlMessage(body);
  else if (name == "onInternalCustomMessage")
    OnInternalCustomMessage(body);
}

void P2PSession::OnConnectionControlMessage(const Json::Value& body) {
  ConnectionControlMessageEvent message;
  message.Parse(body);
  const std::string text = JsonToText(body);
  if (message.action == 1) {
    if (observer_)
      observer_->OnServerStartP2P(body);
    if (message.p2pSessionId == p2p_session_id_) {
      LogP2PConnectionSignaling(43, 0, text, 10004, 1);
      return;
    }
    if (!IsClosed())
      Stop(kP2PStopStartP2P);
    restart_count_ = 0;
    restart_delay_ms_ = 300;
    restart_reason_ = kP2PRestartUnknown;
    SetTelemetryP2pSessionId(params_.engine, message.p2pSessionId);
    LogP2PConnectionSignaling(43, 0, text, 0, 1);
    Start(message.p2pSessionId, message.p2pSessionId, message.roomId,
          message.userId, message.peerUserId, message.sessionId);
    return;
  }
  if (message.action == 2) {
    user_cancelled_ = true;
    if (observer_)
      observer_->OnServerStopP2P();
    if (message.userId == user_id_ && message.peerUserId == peer_user_id_) {
      LogP2PConnectionSignaling(43, 1, text, 0, 1);
      Stop(kP2PStopStopP2P);
    } else {
      LogP2PConnectionSignaling(44, 1, text, 10000, 1);
    }
  }
}

void P2PSession::OnInternalCustomMessage(const Json::Value& body) {
  auto message = std::make_shared<InternalCustomMessageEvent>();
  message->Parse(body);
  const int32_t type = message->messageType;
  if (type < kP2PControlIceParameters || type > kP2PControlTryRestart)
    return;
  static const int32_t kReceiveTypes[] = {3, 5, 7};
  const P2pParams& p2p = message->p2p;
  const bool current = p2p.p2pSessionId == p2p_session_id_;
  LogP2PConnectionSignaling(44, kReceiveTypes[type],
                            p2p_session_core::MessageTextForLog(body),
                            current ? 0 : 10000, 1);
  if (!current)
    return;
  if (p2p.EnableSmoothOnNetworkChange)
    smooth_on_network_change_ =
        config_.switch_config.EnableSmoothOnNetworkChange;
  remote_p2p_version_ = p2p.p2pVersion;
  if (p2p.p2pEnableSmoothSwitch)
    peer_smooth_switch_ = true;
  if (p2p.switchP2pByNetworkQuality)
    peer_switch_p2p_by_quality_ = true;
  if (p2p.switchSfuByNetworkQuality)
    peer_switch_sfu_by_quality_ = true;
  switch (type) {
    case kP2PControlTryRestart:
      OnRestartP2P(kP2PRestartPeerRequest);
      break;
    case kP2PControlChangeToSfu:
      if (!IsSelected() || notify_change_while_selected_)
        notify_change_while_selected_ = false;
      else
        FallBackToSfu();
      break;
    default:
      if (IsClosed()) {
        const std::string key = p2p.p2pConnectionId.empty()
                                    ? p2p.p2pSessionId
                                    : p2p.p2pConnectionId + "_candidate_cache";
        candidate_cache_[key].push_back(message);
      } else {
        HandleControlCandidates(*message, std::string());
      }
      break;
  }
}

std::unique_ptr<P2PSessionInterface> P2PSessionFactory::Create(
    P2PSessionParams params,
    const P2PSessionConfig& config) {
  return std::make_unique<P2PSession>(std::move(params), config);
}

}  // namespace vexo
