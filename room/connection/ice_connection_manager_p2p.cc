// The ICE connection manager's side of the direct peer path: making the P2P
// session, routing messages to it, the session's observer operations and
// the peer-mode reports. Everything runs on the signaling queue.
#include <json/json.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "base/engine/engine_log.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "base/rtc/thread.h"
#include "pc/dtls_srtp/dtls_transport.h"
#include "room/connection/channel_transport_holder.h"
#include "room/connection/ice_connection_manager.h"
#include "room/connection/ice_connection_manager_engine_info.h"
#include "room/connection/signaling_settings.h"
#include "room/p2p/p2p_session.h"
#include "room/signaling/signaling_event.h"
#include "stats/nat_probe/basic_nat_prober.h"
#include "stats/traces/room_telemetry.h"

namespace vexo {
namespace ice_connection_manager_p2p {

constexpr char kFile[] = "ice_connection_manager";
// Reasons of the P2P session's stop table that the manager gives.
constexpr int32_t kP2PStopReasonUserCancel = 0;
constexpr int32_t kP2PStopReasonPeerLeave = 4;
// Stop reasons after which the session does not come back by itself and the
// connection is tried again: a failed or timed-out direct path, a bad or
// changed network. A stop that the user, the server or the peer asked for
// (user_cancel, start_p2p, stop_p2p, peer_leave) is no reason to reconnect.
bool StopWantsRetry(int32_t reason) {
  return reason == 3 || reason == 5 || reason == 6 || reason == 7 ||
         reason == 8 || reason == 9 || reason == 10 || reason == 11;
}

bool ParseP2PObject(const std::string& text, Json::Value* root) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  if (!reader->parse(text.data(), text.data() + text.size(), root, &errors))
    return false;
  return root->isObject();
}

// The path value of the server ("sfu"); 1, the peer's, is the P2P
// session's to raise.
constexpr int32_t kServerPath = 2;
// How long a caller off the signaling queue waits for the P2P session's
// transport.
constexpr int64_t kTransportWaitMs = 1000;

// The answer of the signaling queue to a caller on another thread. The
// queue's task holds the mutex while it takes the transport, so a caller
// that gave up can never leave a taken transport unused.
struct TransportAnswer {
  std::mutex mutex;
  std::condition_variable done;
  bool ready = false;
  bool abandoned = false;
  std::shared_ptr<DtlsTransportInternal> transport;
};

// Packet type of an RTM segment by its delivery kind.
int32_t RtmPacketType(int32_t kind) {
  return kind == 2 ? 2 : (kind == 1 ? 1 : 0);
}

}  // namespace ice_connection_manager_p2p

#define P2P_LOG(severity, function)                                            \
  EngineLogMessage(                                                            \
      (severity), SourceLocation(ice_connection_manager_p2p::kFile, __LINE__), \
      (function), "Conn")

void ICEConnectionManager::InitP2PSession() {
  if (!deps_->p2p_session_factory) {
    // Only a manager made without the built-in factory lacks one.
    P2P_LOG(kEngineLogError, "InitP2PSession")
        << "InitP2PSession failed: no p2p session factory";
    return;
  }
  P2PSessionArgs args;
  args.engine = engine_;
  args.channel_factory = deps_->channel_factory.get();
  args.network_manager = deps_->network_manager;
  args.signaling_queue = queue_;
  args.network_thread = deps_->network_thread;
  args.kcp_session = deps_->kcp_session;
  args.frame_codec = codec_.get();
  const ClientTransportConfig config = Config();
  args.p2p_switch_config = config.p2pSwitchConfig;
  args.kcp = config.kcp;
  args.ice = config.ice;
  if (access_cache_) {
    for (const StunServer& server : access_cache_->GetStunServers().stunServers)
      args.stun_servers[server.host] = server.port;
    const AccessNodeList& nodes = access_cache_->GetNodes();
    if (!nodes.nodes.empty())
      args.node_secure = nodes.nodes[0].srtp || nodes.nodes[0].sdes;
  }
  const IceConnectionEngineInfo info = ReadIceConnectionEngineInfo(engine_);
  if (info.has_local_port_range) {
    args.start_port = info.local_start_port;
    args.end_port = info.local_end_port;
    P2P_LOG(kEngineLogInfo, "InitP2PSession")
        << "Ice connection start port: " << info.local_start_port
        << " end port: " << info.local_end_port;
  }
  args.host_candidates_only = info.require_p2p;
  if (deps_->settings)
    args.app_id = deps_->settings->GetAppId();
  args.steady_ms = deps_->steady_ms;
  args.wall_ms = deps_->wall_ms;
  args.post_delayed = deps_->post_delayed;
  args.cancel_delayed = deps_->cancel_delayed;
  std::unique_ptr<P2PSessionInterface> session =
      deps_->p2p_session_factory(args);
  p2p_session_ = std::move(session);
  if (!p2p_session_) {
    P2P_LOG(kEngineLogWarning, "InitP2PSession")
        << "InitP2PSession, no p2p session";
    return;
  }
  p2p_session_->SetObserver(this);
  P2P_LOG(kEngineLogInfo, "InitP2PSession") << "InitP2PSession";
}

bool ICEConnectionManager::PeerReady() const {
  return p2p_session_ && p2p_session_->IsSelected();
}

void ICEConnectionManager::DetachP2PSession() {
  if (!p2p_session_)
    return;
  p2p_session_->Stop(ice_connection_manager_p2p::kP2PStopReasonUserCancel);
  p2p_session_->SetSfuTransport(nullptr);
  p2p_channel_lost_ = true;
}

void ICEConnectionManager::SendToPeer(const std::string& name,
                                      const std::string& body,
                                      int32_t packet_type) {
  if (!p2p_session_)
    return;
  P2PMessageOptions options;
  options.category = CategoryOf(name);
  options.compress = IsCompressed(name);
  // The peer channel's node decides encryption as a server node's does.
  std::shared_ptr<ICEChannel> peer = p2p_session_->GetIceChannel();
  const bool node_encrypts =
      peer && (peer->GetNode().sdes || !peer->GetNode().srtp);
  options.encrypt = IsEncryptable(name) && node_encrypts;
  p2p_session_->SendP2PMessage(body, name, packet_type, &options);
}

std::shared_ptr<DtlsTransportInternal>
ICEConnectionManager::TakeP2PTransport() {
  if (!p2p_session_)
    return nullptr;
  std::shared_ptr<TransportHolder> holder =
      p2p_session_->TakeTransportForSwitch();
  if (!holder)
    return nullptr;
  ReportPeerMode(true);
  return holder->GetDtlsTransport();
}

std::shared_ptr<DtlsTransportInternal>
ICEConnectionManager::GetSignalingTransport(const std::string& connection_id) {
  std::shared_ptr<DtlsTransportInternal> p2p;
  if (!queue_ || queue_->IsCurrent()) {
    p2p = TakeP2PTransport();
  } else {
    auto answer =
        std::make_shared<ice_connection_manager_p2p::TransportAnswer>();
    PostTask([this, answer] {
      std::lock_guard<std::mutex> lock(answer->mutex);
      if (answer->abandoned)
        return;
      answer->transport = TakeP2PTransport();
      answer->ready = true;
      answer->done.notify_all();
    });
    std::unique_lock<std::mutex> lock(answer->mutex);
    if (answer->done.wait_for(lock,
                              std::chrono::milliseconds(
                                  ice_connection_manager_p2p::kTransportWaitMs),
                              [&answer] { return answer->ready; })) {
      p2p = answer->transport;
    } else {
      answer->abandoned = true;
      P2P_LOG(kEngineLogWarning, "GetSignalingTransport")
          << "GetSignalingTransport p2p timeout";
    }
  }
  if (p2p)
    return p2p;
  std::shared_ptr<ICEChannel> channel = current_channel();
  if (!channel || channel->GetConnectionId() != connection_id)
    return nullptr;
  std::shared_ptr<DtlsTransport> dtls = channel->GetDtlsTransport();
  if (!dtls)
    return nullptr;
  // A media controller already running on this transport hears that its
  // path is the server's again.
  rtc::Thread* network = deps_->network_thread;
  PostTask([network, dtls] {
    auto notify = [dtls] {
      if (dtls->in_use())
        dtls->NotifyRtpTransportSwitched(
            ice_connection_manager_p2p::kServerPath);
    };
    if (network)
      network->Invoke<void>(RTC_FROM_HERE, notify);
    else
      notify();
  });
  return dtls;
}

void ICEConnectionManager::ReportPeerMode(bool on) {
  P2P_LOG(kEngineLogInfo, "ReportPeerMode")
      << "Peer mode: " << (on ? "p2p" : "p2s");
  SetTelemetryPeerMode(engine_, on);
  PostTask([this, on] {
    if (!connection_observer_)
      return;
    if (!on) {
      connection_observer_->OnP2PStopped();
      return;
    }
    ClientIceConfig ice = Config().ice;
    if (ice.robust_stable_ping_interval == 0)
      ice.robust_stable_ping_interval = 480;
    if (ice.robust_stablizing_ping_internval == 0)
      ice.robust_stablizing_ping_internval = 48;
    ice.use_robust_ping = true;
    if (std::shared_ptr<ICEChannel> channel = current_channel())
      channel->SetIceConfig(ice, true);
    connection_observer_->OnP2PStarted();
  });
}

void ICEConnectionManager::PostP2PRetry(const std::string& message) {
  PostTask([this, message] {
    if (connection_observer_)
      connection_observer_->OnConnectionInterrupted(2);
    Retry(kReasonReconnecting, message, false);
  });
}

void ICEConnectionManager::OnP2PStopped(int32_t reason) {
  ReportPeerMode(false);
  if (!PeerReady())
    return;
  if (p2p_session_->IsSmoothSwitchNegotiated()) {
    p2p_session_->SwitchTransport(2);
    return;
  }
  if (!ice_connection_manager_p2p::StopWantsRetry(reason))
    return;
  PostP2PRetry("Retry when p2p stopped");
}

void ICEConnectionManager::OnP2PSwitchedToPeer() {
  if (p2p_session_ && p2p_session_->SwitchTransport(1))
    ReportPeerMode(true);
}

void ICEConnectionManager::OnP2PSwitchedToServer() {
  if (p2p_session_ && p2p_session_->SwitchTransport(2))
    ReportPeerMode(false);
}

void ICEConnectionManager::OnRtmEndpointReady(
    std::shared_ptr<ICEChannel> channel) {
  if (!channel)
    return;
  // Segments of the peer's messaging go over the P2P session; reassembled
  // messages reach the observer.
  channel->SetMessageCallbacks(
      [this](std::vector<char> segment, int32_t kind) {
        PostTask([this, segment = std::move(segment), kind] {
          SendToPeer("rtm", std::string(segment.begin(), segment.end()),
                     ice_connection_manager_p2p::RtmPacketType(kind));
        });
      },
      [this](std::shared_ptr<P2pEvent> message) {
        PostTask([this, message] {
          if (connection_observer_)
            connection_observer_->OnPushMessage(message);
        });
      });
}

void ICEConnectionManager::SendSignalingForP2P(
    const std::string& name,
    const std::string& body,
    std::function<void(int32_t)> completion) {
  if (queue_ && !queue_->IsCurrent()) {
    PostTask([this, name, body, completion] {
      SendSignalingForP2P(name, body, completion);
    });
    return;
  }
  AckCallback on_ack;
  if (completion) {
    on_ack = [completion](const std::string& body) {
      Json::Value root;
      int32_t code = 0;
      if (ice_connection_manager_p2p::ParseP2PObject(body, &root) &&
          root["code"].isInt())
        code = root["code"].asInt();
      completion(code);
    };
  }
  SendSignalingMsg(name, body, std::move(on_ack), 0, nullptr);
}

void ICEConnectionManager::OnP2PMessage(const P2PChannelMessage& message) {
  if (message.name == "rtm") {
    std::shared_ptr<ICEChannel> peer =
        p2p_session_ ? p2p_session_->GetIceChannel() : nullptr;
    if (peer) {
      peer->OnSegmentReceived(
          reinterpret_cast<const uint8_t*>(message.body.data()),
          message.body.size());
    }
    return;
  }
  Json::Value root;
  if (!ice_connection_manager_p2p::ParseP2PObject(message.body, &root)) {
    LogSignalingMsgError(11, message.body);
    return;
  }
  if (connection_observer_)
    connection_observer_->OnSignalingMessage(message.name, message.body, 1);
  if (PeerReady() && message.name == "userDisconnection")
    p2p_session_->Stop(ice_connection_manager_p2p::kP2PStopReasonPeerLeave);
}

void ICEConnectionManager::OnP2PPathLost() {
  p2p_channel_lost_ = true;
  if (connection_observer_)
    connection_observer_->OnP2PStopNotice(0);
}

void ICEConnectionManager::OnP2PPathRestored(const Json::Value& value) {
  (void)value;
  p2p_channel_lost_ = false;
  if (p2p_session_)
    p2p_session_->SetSfuTransport(current_channel());
}

P2PSessionFactoryFunction MakeDefaultP2PSessionFactory() {
  std::shared_ptr<NatProberFactory> probers = CreateNatProberFactory();
  return [probers](const P2PSessionArgs& args)
             -> std::unique_ptr<P2PSessionInterface> {
    P2PSessionParams params;
    params.engine = args.engine;
    params.network_thread = args.network_thread;
    params.task_queue = args.signaling_queue;
    params.network_manager = args.network_manager;
    params.channel_factory = args.channel_factory;
    params.nat_prober_factory = probers;
    params.kcp_session = args.kcp_session;
    params.frame_codec = args.frame_codec;
    params.transport_holder = [](const std::shared_ptr<ICEChannel>& channel) {
      return MakeChannelTransportHolder(channel);
    };
    params.steady_ms = args.steady_ms;
    params.wall_ms = args.wall_ms;
    params.post_delayed = args.post_delayed;
    params.cancel_delayed = args.cancel_delayed;
    P2PSessionConfig config;
    config.switch_config = args.p2p_switch_config;
    config.kcp = args.kcp;
    config.ice = args.ice;
    for (const auto& server : args.stun_servers)
      config.probe_servers.insert(
          rtc::SocketAddress(server.first, server.second));
    config.encryption_enabled = args.node_secure;
    config.host_candidates_only = args.host_candidates_only;
    config.start_port = args.start_port;
    config.end_port = args.end_port;
    config.app_id = args.app_id;
    P2PSessionFactory factory;
    return factory.Create(std::move(params), config);
  };
}

#undef P2P_LOG

}  // namespace vexo
